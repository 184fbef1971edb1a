#pragma once
#include "history.h"
#include "screen.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class StatusLine;

// 借阅历史: the ended loans, filtered by reader number, book number and a
// range of 借书日期 (any combination), newest loan first, with their count;
// the rows shown are exported as CSV. Both rights may look.
class frmhistory : public Screen {
    Q_OBJECT
public:
    frmhistory();
    void opening() override;

    // The most rows shown at once; the count says how many there are.
    static constexpr int kShown = 10000;

private:
    void query();
    void exportRows();

    std::vector<history::Row> rows_;
    QLineEdit* Text1; // 读者编号
    QLineEdit* Text2; // 书籍编号
    QLineEdit* Text3; // 借书日期 from
    QLineEdit* Text4; // 借书日期 to
    QPushButton* Command1; // 查询
    QPushButton* Command2; // 导出…
    QPushButton* Command3; // 关闭
    QTableWidget* DataGrid1;
    StatusLine* Label5;
};
