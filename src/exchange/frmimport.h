#pragma once
#include "exchange.h"
#include "screen.h"

#include <QHash>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// Reads a CSV file into one of the category, book and reader tables:
// first a preview of the rows as they will be stored, or the list of
// refused rows; then, after asking, every row in one transaction, or the
// rows that pass, with the refused ones written beside the file. A file
// from another system has its columns mapped onto the table's first (the
// mapping is remembered for files with the same header).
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
    void skipRefused();
    // The mapping grid for this header, each column set from `map`, the
    // table's own column of that name or the one proposed.
    void showMapping(const QStringList& header, const QHash<QString, QString>& map);
    QHash<QString, QString> gridMap() const;
    void forget(); // the table or the file changed: the preview no longer holds
    void showPlan();

    QByteArray bytes_; // the file as previewed; the import writes exactly this
    std::optional<exchange::Plan> plan_;
    QString source_;   // the file previewed
    // The header and table the mapping grid was made for.
    QStringList mappedHeader_;
    QString mappedTable_;

    QComboBox* Combo1;
    QLineEdit* Text1;
    QPushButton* Command1; // 预览
    QPushButton* Command2; // 导入
    QPushButton* Command3; // 浏览…
    QPushButton* Command4; // 保存问题列表…
    QPushButton* Command5; // 关闭
    QPushButton* Command6; // 跳过不合格的 N 行并导入其余
    QLabel* Label3;
    QTableWidget* DataGrid1;
    QTableWidget* DataGrid2; // 列对应: the file's columns and the table's column each fills
    QWidget* Frame3;
    QListWidget* List1;
};
