#pragma once
#include "screen.h"
#include "withdrawals.h"

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTableWidget;
class StatusLine;

// 注销图书: withdraws one book (遗失, 损坏 or 剔除, with a note) or takes a
// withdrawal back, through the same transactions as lendra-admin withdraw,
// and lists every withdrawn book with its reason and date. A scanner may
// type into the number box: its Enter only looks the book up (inline, no
// question) and keeps the focus; writing takes the button. Only the right
// "system" may withdraw or restore; every right may look.
class frmwithdrawbook : public Screen {
    Q_OBJECT
public:
    frmwithdrawbook();
    void opening() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void lookUp();
    void withdrawNow();
    void undoNow();
    void reload();
    // Runs a write; a refusal of the library is said inline.
    void attempt(const std::function<void()>& step);

    std::vector<withdrawals::Listed> rows_;
    QLineEdit* Text1;      // 图书编号
    QComboBox* Combo1;     // 原因
    QLineEdit* Text2;      // 备注
    QLabel* Label4;        // the book looked up
    QPushButton* Command1; // 注销
    QPushButton* Command2; // 撤销注销
    QPushButton* Command3; // 关闭
    StatusLine* lblstatus;
    QTableWidget* DataGrid1; // the withdrawn books
    StatusLine* Label5;      // their count
};
