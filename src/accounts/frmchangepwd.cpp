#include "frmchangepwd.h"
#include "records.h"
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
#include "datatext.h"

using namespace Qt::StringLiterals;

frmchangepwd::frmchangepwd(QWidget* parent) : Screen(u"frmchangepwd"_s, tr("修改密码"), parent)
{
    setDesign(4680, 3195, Placement::Centred, false);

    Text1 = textBox(u"Text1"_s, true);
    Text2 = textBox(u"Text2"_s, true);
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    layoutForm({{u"Label1"_s, tr("输入新密码"), Text1}, {u"Label2"_s, tr("确认新密码"), Text2}}, Command1, Command2);
    onClick(Command1, [this] { change(); });
}

void frmchangepwd::clearPasswords()
{
    // setText, unlike clear(), also drops the box's undo history.
    Text1->setText(QString());
    Text2->setText(QString());
}

void frmchangepwd::change()
{
    if (values::trimSpaces(Text1->text()) != values::trimSpaces(Text2->text())) {
        msg::warning(tr("密码不一致！"));
        Text1->setFocus();
        clearPasswords();
        return;
    }

    // The same lookup as the login's, so it is the account that logged in.
    Recordset rs(Module1::db_conn);
    records::byKey(rs, u"系统管理"_data, Module1::login_user);
    if (rs.eof()) {
        msg::warning(tr("找不到当前登录的用户，密码未修改"));
        Text1->setFocus();
        clearPasswords();
        return;
    }
    // The hash is of the trimmed entry: the next login accepts the new
    // password with or without the spaces around it.
    rs.setValue(1, password::hash(Text1->text()));
    // A failed save (a read-only or busy file) keeps the typed entries: empty
    // boxes would let the next press set an empty password unnoticed.
    rs.update();
    rs.close();
    clearPasswords();

    msg::warning(tr("密码修改成功"));
    close();
}
