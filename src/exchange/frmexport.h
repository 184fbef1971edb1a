#pragma once
#include "screen.h"

class QComboBox;
class QPushButton;

// Writes one table of the library as a CSV file.
class frmexport : public Screen {
    Q_OBJECT
public:
    frmexport();

private:
    void exportTable();

    QComboBox* Combo1;
    QComboBox* Combo2;
    QPushButton* Command1;
    QPushButton* Command2;
};
