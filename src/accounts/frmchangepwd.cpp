#include "frmchangepwd.h"
#include "messages.h"
#include "module1.h"
#include "password.h"
#include "recordset.h"
#include "values.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmchangepwd::frmchangepwd(QWidget* parent) : Screen(u"frmchangepwd"_qs, u"修改密码"_qs, parent)
{
    setDesign(4680, 3195, Placement::Centred, false);

    Text1 = new QLineEdit;
    Text1->setObjectName(u"Text1"_qs);
    Text1->setEchoMode(QLineEdit::Password);
    Text2 = new QLineEdit;
    Text2->setObjectName(u"Text2"_qs);
    Text2->setEchoMode(QLineEdit::Password);
    Command1 = new QPushButton(u"确定"_qs);
    Command1->setObjectName(u"Command1"_qs);
    Command1->setDefault(true);
    Command2 = new QPushButton(u"取消"_qs);
    Command2->setObjectName(u"Command2"_qs);

    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(u"Label1"_qs, u"输入新密码"_qs, Text1), 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(buddyLabel(u"Label2"_qs, u"确认新密码"_qs, Text2), 1, 0);
    grid->addWidget(Text2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addLayout(grid);
    outer->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Command2);
    Text1->setFocus();
    setCancelButton(Command2);

    onClick(Command1, [this] { change(); });
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
}

void frmchangepwd::clearPasswords()
{
    // setText, unlike clear(), also drops the box's undo history.
    Text1->setText(QString());
    Text2->setText(QString());
}

void frmchangepwd::change()
{
    // Whatever the outcome, the typed passwords do not stay in the boxes.
    struct Wipe {
        frmchangepwd* self;
        ~Wipe() { self->clearPasswords(); }
    } wipe{this};

    if (values::trimSpaces(Text1->text()) != values::trimSpaces(Text2->text())) {
        msg::warning(u"密码不一致！"_qs);
        Text1->setFocus();
        return;
    }

    // The same lookup as the login's, so it is the account that logged in.
    Recordset rs(Module1::db_conn);
    rs.open(u"select * from 系统管理 where 用户名 = ?"_qs, {Module1::login_user});
    if (rs.eof()) {
        msg::warning(u"找不到当前登录的用户，密码未修改"_qs);
        Text1->setFocus();
        return;
    }
    // The hash is of the trimmed entry: the next login accepts the new
    // password with or without the spaces around it.
    rs.setValue(1, password::hash(Text1->text()));
    rs.update();
    rs.close();

    msg::warning(u"密码修改成功"_qs);
    close();
}
