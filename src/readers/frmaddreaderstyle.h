#pragma once
#include "screen.h"

class QLineEdit;
class QPushButton;

// Adds one reader category: a unique name, the loan quota, the loan period
// in weeks and the validity period.
class frmaddreaderstyle : public Screen {
    Q_OBJECT
public:
    explicit frmaddreaderstyle(QWidget* parent = nullptr);

private:
    void add();

    QLineEdit* Text1; // name
    QLineEdit* Text2; // loan quota
    QLineEdit* Text3; // loan period, weeks
    QLineEdit* Text4; // validity period
    QPushButton* Command1;
    QPushButton* Command2;
};

// The factory the screen registry uses.
