#pragma once
#include "marcimport.h"
#include "screen.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

// 工具 → 导入 MARC: reads a MARC file (ISO 2709 or MARCXML) as books of one
// category: a preview first, then, after asking, every book in one
// transaction, as lendra-admin import-marc does. Records that cannot be
// books are listed; the import then gives records without a year the year
// chosen, or skips the refused records and writes them, as they were read,
// to a file beside the source.
class frmimportmarc : public Screen {
    Q_OBJECT
public:
    frmimportmarc();
    void opening() override;

    static constexpr int kPreviewRows = 50;

private:
    void browse();
    void preview();
    void importBooks();
    void skipRefused();
    void giveYear();
    void changed(); // a choice or the file changed: a year chosen no longer holds
    void forget();
    void showPlan();
    marcimport::Options options() const;

    QByteArray bytes_;
    std::optional<marcimport::Plan> plan_;
    QString source_;
    int undatedYear_ = 0; // given to records without a year, once chosen

    QLineEdit* Text1;  // file
    QComboBox* Combo1; // category
    QComboBox* Combo2; // format
    QComboBox* Combo3; // flavour
    QComboBox* Combo4; // encoding
    QLineEdit* Text2;  // number prefix
    QPushButton* Command1; // 预览
    QPushButton* Command2; // 导入
    QPushButton* Command3; // 浏览…
    QPushButton* Command5; // 关闭
    QPushButton* Command6; // 跳过不合格的 N 行并导入其余
    QPushButton* Command7; // 没有出版年的记录用这一年
    QSpinBox* Spin1;       // that year
    QLabel* Label3;
    QTableWidget* DataGrid1;
    QListWidget* List1;
};
