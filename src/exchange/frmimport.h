#pragma once
#include "exchange.h"
#include "screen.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// Reads a CSV file into one of the category, book and reader tables:
// first a preview of the rows as they will be stored, or the list of
// refused rows; then, after asking, every row in one transaction.
class frmimport : public Screen {
    Q_OBJECT
public:
    frmimport();

    // How many rows the preview shows.
    static constexpr int kPreviewRows = 50;

private:
    void browse();
    void preview();
    void importRows();
    void saveProblems();
    void forget(); // the table or the file changed: the preview no longer holds
    void showPlan();

    QByteArray bytes_; // the file as previewed; the import writes exactly this
    std::optional<exchange::Plan> plan_;

    QComboBox* Combo1;
    QLineEdit* Text1;
    QPushButton* Command1; // 预览
    QPushButton* Command2; // 导入
    QPushButton* Command3; // 浏览…
    QPushButton* Command4; // 保存问题列表…
    QPushButton* Command5; // 关闭
    QLabel* Label3;
    QTableWidget* DataGrid1;
    QListWidget* List1;
};
