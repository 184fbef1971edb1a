/*
 * Takes a category name and a number, checks them and adds one row to 图书类别. Command1 runs add(),
 * which uses one Recordset first for the lookup and then for the new row, and stores the values
 * the check returns.
 */
#include "frmaddbookstyle.h"
#include "messages.h"
#include "module1.h"
#include "recordset.h"
#include "rowrules.h"
#include "validation.h"
#include "values.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include "datatext.h"

using namespace Qt::StringLiterals;

frmaddbookstyle::frmaddbookstyle(QWidget* parent) : Screen(u"frmaddbookstyle"_s, tr("图书类别"), parent)
{
    setDesign(4710, 3615, Placement::Centred, false);

    Text1 = textBox(u"Text1"_s);
    Text2 = textBox(u"Text2"_s);
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    layoutForm({{u"Label1"_s, tr("图书类别"), Text1}, {u"Label2"_s, tr("图书编号"), Text2}}, Command1, Command2);
    onClick(Command1, [this] { add(); });
}

void frmaddbookstyle::add()
{
    // The duplicate test and the insertion share one result set.
    Recordset rs(Module1::db_conn);
    const rowrules::Lookups lookups = validation::keyLookupIn(rs, u"图书类别"_data);
    const auto checked = rowrules::check(u"图书类别"_data, {Text1->text(), Text2->text()}, lookups);
    // The number beside each box is the position of its text in the list given to check(), so both
    // have to change together. A refusal ends here, before addNew().
    if (!validation::accept(checked.refusal, {{0, Text1}, {1, Text2}})) return;
    rs.addNew();
    rs.setValue(0, checked.values[0]);
    rs.setValue(1, checked.values[1]); // a number of any form, kept as text
    rs.update();
    msg::plain(tr("添加图书类别成功！"));
    rs.close();
}
