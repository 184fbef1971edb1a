#pragma once
#include "screen.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class RecordGrid;

// Finds readers by number, name and category (each an exact match, the
// ticked ones joined by AND) and shows them read-only.
class frmfindreader : public Screen {
    Q_OBJECT
public:
    explicit frmfindreader(QWidget* parent = nullptr);
    // Fills the category list; the first category is picked.
    void opening() override;

private:
    void find();
    // Asks for a PIN twice and stores it for the reader of the current row.
    void setPin();

    QCheckBox* Check1;
    QLineEdit* Text1; // reader number
    QCheckBox* Check2;
    QLineEdit* Text2; // reader name
    QCheckBox* Check3;
    QComboBox* Combo1; // reader category
    QPushButton* Command1;
    QPushButton* Command2;
    RecordGrid* DataGrid1;
    QPushButton* cmdcards; // 打印读者证… for the readers found
    QPushButton* cmdpin;   // 设置读者密码…: "system" only
};

// The factory the screen registry uses.
