#pragma once
#include "screen.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Adds an account: a name, the password typed twice and a right.
class frmadduser : public Screen {
    Q_OBJECT
public:
    explicit frmadduser(QWidget* parent = nullptr);
    void opening() override;

private:
    void add();
    void clearPasswords();

    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QComboBox* Combo1;
    QPushButton* Command1;
    QPushButton* Command2;
};
