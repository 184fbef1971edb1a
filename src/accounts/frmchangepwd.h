#pragma once
#include "screen.h"

class QLineEdit;
class QPushButton;

// Sets a new password for the account that is logged in.
class frmchangepwd : public Screen {
    Q_OBJECT
public:
    explicit frmchangepwd(QWidget* parent = nullptr);

private:
    void change();
    void clearPasswords();

    QLineEdit* Text1;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
};
