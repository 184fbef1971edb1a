#pragma once
#include "screen.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordGrid;

// Finds books by up to five exact criteria and hands the current book
// over to lending.
class frmfindbook : public Screen {
    Q_OBJECT
public:
    frmfindbook();
    void opening() override;

    // The on-loan flag of the row that was last current in the grid. Like
    // borrow_book_no it outlives the screen, so both describe one row.
    static const QString& currentLentFlag();

private:
    void runSearch();
    void readCurrentRow();
    void borrowThisBook();

    QCheckBox* Check1; // 书名
    QCheckBox* Check2; // 图书类别
    QCheckBox* Check3; // 作者
    QCheckBox* Check4; // 出版社
    QCheckBox* Check5; // 编号
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QComboBox* Combo1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    RecordGrid* DataGrid1;
    QLabel* Label9; // the current book's details
};
