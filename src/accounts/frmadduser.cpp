#include "frmadduser.h"
#include "messages.h"
#include "module1.h"
#include "password.h"
#include "recordset.h"
#include "values.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmadduser::frmadduser(QWidget* parent) : Screen(u"frmadduser"_qs, u"增加用户"_qs, parent)
{
    setDesign(5430, 3255, Placement::Centred, false);

    Text1 = new QLineEdit;
    Text1->setObjectName(u"Text1"_qs);
    Text2 = new QLineEdit;
    Text2->setObjectName(u"Text2"_qs);
    Text2->setEchoMode(QLineEdit::Password);
    Text3 = new QLineEdit;
    Text3->setObjectName(u"Text3"_qs);
    Text3->setEchoMode(QLineEdit::Password);
    Combo1 = new QComboBox;
    Combo1->setObjectName(u"Combo1"_qs);
    Combo1->setEditable(true);
    // A typed right is checked on 确定, never added to the list.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    // Completing "S" to "System" would offer a right that is refused.
    Combo1->completer()->setCaseSensitivity(Qt::CaseSensitive);
    Command1 = new QPushButton(u"确定"_qs);
    Command1->setObjectName(u"Command1"_qs);
    Command1->setDefault(true);
    Command2 = new QPushButton(u"取消"_qs);
    Command2->setObjectName(u"Command2"_qs);

    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(u"Label1"_qs, u"输入用户名"_qs, Text1), 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(buddyLabel(u"Label2"_qs, u"输入密码"_qs, Text2), 1, 0);
    grid->addWidget(Text2, 1, 1);
    grid->addWidget(buddyLabel(u"Label3"_qs, u"确认密码"_qs, Text3), 2, 0);
    grid->addWidget(Text3, 2, 1);
    grid->addWidget(buddyLabel(u"Label4"_qs, u"选择权限"_qs, Combo1), 3, 0);
    grid->addWidget(Combo1, 3, 1);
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
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Combo1);
    setTabOrder(Combo1, Command1);
    setTabOrder(Command1, Command2);
    Text1->setFocus();
    setCancelButton(Command2);

    onClick(Command1, [this] { add(); });
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
}

void frmadduser::opening()
{
    Combo1->clear();
    Combo1->addItem(u"system"_qs);
    Combo1->addItem(u"guest"_qs);
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Command1->setEnabled(!Module1::isGuest());
}

void frmadduser::clearPasswords()
{
    // setText, unlike clear(), also drops the box's undo history.
    Text2->setText(QString());
    Text3->setText(QString());
}

void frmadduser::add()
{
    const QString name = values::trimSpaces(Text1->text());
    if (name.isEmpty()) {
        msg::warning(u"用户名不能为空"_qs);
        return;
    }

    Recordset rs(Module1::db_conn);
    rs.open(u"select * from 系统管理"_qs);
    for (; !rs.eof(); rs.moveNext()) {
        if (values::trimSpaces(rs.text(0)) == name) {
            msg::warning(u"已有这个用户"_qs);
            Text1->setFocus();
            Text1->setText(QString());
            clearPasswords();
            Combo1->setEditText(QString());
            return;
        }
    }

    if (values::trimSpaces(Text2->text()) != values::trimSpaces(Text3->text())) {
        msg::warning(u"两次密码不一致"_qs);
        Text2->setFocus();
        clearPasswords();
        return;
    }

    // A refused right keeps the typed passwords: emptied boxes would let the
    // next press add the account with an empty password unnoticed.
    const QString right = values::trimSpaces(Combo1->currentText());
    if (right != u"system"_qs && right != u"guest"_qs) {
        msg::warning(u"请选择正确的用户权限"_qs);
        Combo1->setFocus();
        Combo1->setEditText(QString());
        return;
    }

    // Only the hash is kept; login compares trimmed texts, and the hash is
    // of the trimmed entry, so the entry as typed still logs in.
    rs.addNew();
    rs.setValue(0, Text1->text());
    rs.setValue(1, password::hash(Text2->text()));
    rs.setValue(2, right);
    rs.update();
    rs.close();
    clearPasswords();

    msg::warning(u"添加用户成功"_qs);
    close();
}
