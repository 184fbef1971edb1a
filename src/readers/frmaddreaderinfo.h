#pragma once
#include "screen.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Registers one new reader, in a listed category, under a unique number.
class frmaddreaderinfo : public Screen {
    Q_OBJECT
public:
    explicit frmaddreaderinfo(QWidget* parent = nullptr);
    // Fills the sex list and the category list.
    void opening() override;

private:
    void add();

    QComboBox* Combo1; // category
    QLineEdit* Text6;  // registration date
    QLineEdit* Text1;  // name
    QComboBox* Combo2; // sex
    QLineEdit* Text2;  // reader number
    QLineEdit* Text5;  // phone
    QLineEdit* Text3;  // work unit
    QLineEdit* Text4;  // home address
    QPushButton* Command1;
    QPushButton* Command2;
};

// The factory the screen registry uses.
