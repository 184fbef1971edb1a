#pragma once
#include "screen.h"

class QComboBox;
class QPushButton;
class RecordGrid;

// Lists loans by reader name or by book number and takes back the book of
// the loan that is current in the grid.
class frmbackbookinfo : public Screen {
    Q_OBJECT
public:
    frmbackbookinfo();
    void opening() override;

private:
    enum class Kind { ByReader, ByBook };
    void query(Kind kind);
    void giveBack();

    QComboBox* Combo1; // reader numbers
    QComboBox* Combo2; // reader names
    QComboBox* Combo3; // book numbers of the loans
    QComboBox* Combo4; // titles of the loans
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    RecordGrid* DataGrid1;
    Kind last_ = Kind::ByReader; // a return repeats the last query
};
