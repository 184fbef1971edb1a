#include "frmadduser.h"
#include "records.h"
#include "messages.h"
#include "module1.h"
#include "password.h"
#include "recordset.h"
#include "rowrules.h"
#include "values.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmadduser::frmadduser(QWidget* parent) : Screen(u"frmadduser"_qs, u"增加用户"_qs, parent)
{
    setDesign(5430, 3255, Placement::Centred, false);

    Text1 = textBox(u"Text1"_qs);
    Text2 = textBox(u"Text2"_qs, true);
    Text3 = textBox(u"Text3"_qs, true);
    // A typed right is checked on 确定, never added to the list, and never
    // completed: a typed "sys" must be refused, not turned into "system".
    Combo1 = typedList(u"Combo1"_qs);
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);
    layoutForm({{u"Label1"_qs, u"输入用户名"_qs, Text1},
                {u"Label2"_qs, u"输入密码"_qs, Text2},
                {u"Label3"_qs, u"确认密码"_qs, Text3},
                {u"Label4"_qs, u"选择权限"_qs, Combo1}},
               Command1, Command2);
    onClick(Command1, [this] { add(); });
}

void frmadduser::opening()
{
    Combo1->clear();
    Combo1->addItem(u"system"_qs);
    Combo1->addItem(u"guest"_qs);
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Command1->setEnabled(Module1::may(rights::Action::AddAccount));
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
    records::all(rs, u"系统管理"_qs);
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

    // The name is stored as typed: control characters and lone bidi
    // controls would reach every list and terminal that shows it.
    if (const QString why = rowrules::refusal(u"系统管理"_qs, u"用户名"_qs, Text1->text()); !why.isEmpty()) {
        msg::warning(why);
        Text1->setFocus();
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
