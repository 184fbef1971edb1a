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
#include "datatext.h"

using namespace Qt::StringLiterals;

frmadduser::frmadduser(QWidget* parent) : Screen(u"frmadduser"_s, tr("增加用户"), parent)
{
    setDesign(5430, 3255, Placement::Centred, false);

    Text1 = textBox(u"Text1"_s);
    Text2 = textBox(u"Text2"_s, true);
    Text3 = textBox(u"Text3"_s, true);
    // A typed right is checked on 确定, never added to the list, and never
    // completed: a typed "sys" must be refused, not turned into "system".
    Combo1 = typedList(u"Combo1"_s);
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    layoutForm({{u"Label1"_s, tr("输入用户名"), Text1},
                {u"Label2"_s, tr("输入密码"), Text2},
                {u"Label3"_s, tr("确认密码"), Text3},
                {u"Label4"_s, tr("选择权限"), Combo1}},
               Command1, Command2);
    onClick(Command1, [this] { add(); });
}

void frmadduser::opening()
{
    Combo1->clear();
    Combo1->addItem(u"system"_s);
    Combo1->addItem(u"guest"_s);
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
        msg::warning(tr("用户名不能为空"));
        return;
    }

    Recordset rs(Module1::db_conn);
    records::all(rs, u"系统管理"_data);
    for (; !rs.eof(); rs.moveNext()) {
        if (values::trimSpaces(rs.text(0)) == name) {
            msg::warning(tr("已有这个用户"));
            Text1->setFocus();
            Text1->setText(QString());
            clearPasswords();
            Combo1->setEditText(QString());
            return;
        }
    }

    if (values::trimSpaces(Text2->text()) != values::trimSpaces(Text3->text())) {
        msg::warning(tr("两次密码不一致"));
        Text2->setFocus();
        clearPasswords();
        return;
    }

    // A refused right keeps the typed passwords: emptied boxes would let the
    // next press add the account with an empty password unnoticed.
    const QString right = values::trimSpaces(Combo1->currentText());
    if (right != u"system"_s && right != u"guest"_s) {
        msg::warning(tr("请选择正确的用户权限"));
        Combo1->setFocus();
        Combo1->setEditText(QString());
        return;
    }

    // The name is stored as typed: control characters and lone bidi
    // controls would reach every list and terminal that shows it.
    if (const QString why = rowrules::refusal(u"系统管理"_data, u"用户名"_data, Text1->text()); !why.isEmpty()) {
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

    msg::warning(tr("添加用户成功"));
    close();
}
