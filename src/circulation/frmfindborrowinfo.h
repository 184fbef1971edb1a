#pragma once
#include "screen.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RecordGrid;

// Lists the books lent out, the books on the shelf, or one reader name's loans.
class frmfindborrowinfo : public Screen {
    Q_OBJECT
public:
    frmfindborrowinfo();

private:
    void runQuery();

    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
    QButtonGroup* options_;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
    RecordGrid* DataGrid1;
};
