#pragma once
#include "screen.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Registers one new book, on the shelf, under a unique book number.
class frmaddbookinfo : public Screen {
    Q_OBJECT
public:
    explicit frmaddbookinfo(QWidget* parent = nullptr);
    // Fills the category list from the book categories.
    void opening() override;

private:
    void add();

    QLineEdit* Text1; // book number
    QLineEdit* Text2; // title
    QComboBox* Combo1; // category: picked or typed
    QLineEdit* Text3; // author
    QLineEdit* Text4; // publisher
    QLineEdit* Text5; // publication date
    QLineEdit* Text6; // registration date
    QPushButton* Command1;
    QPushButton* Command2;
};

// The factory the screen registry uses.
