#pragma once
#include "screen.h"

class QLineEdit;
class QPushButton;

// Adds one book category: a unique name and a number kept as typed.
class frmaddbookstyle : public Screen {
    Q_OBJECT
public:
    explicit frmaddbookstyle(QWidget* parent = nullptr);

private:
    void add();

    QLineEdit* Text1;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
};

// The factory the screen registry uses.
