#pragma once
#include "screen.h"

class QComboBox;
class QLabel;
class QPushButton;

// Lends the book handed over by the book search to one reader.
class frmborrowbook : public Screen {
    Q_OBJECT
public:
    frmborrowbook();
    void opening() override;

private:
    void lend();

    QLabel* Label8;  // 书籍编号
    QLabel* Label9;  // 书名
    QLabel* Label10; // 类别
    QLabel* Label11; // 作者
    QLabel* Label12; // 出版社
    QLabel* Label13; // 出版日期
    QLabel* Label14; // 登记日期
    QComboBox* Combo1; // reader numbers
    QComboBox* Combo2; // reader names, same positions
    QPushButton* Command1;
    QPushButton* Command2;
    QString bookNo_; // the book this screen lends, fixed when it loads
};
