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

frmaddbookstyle::frmaddbookstyle(QWidget* parent) : Screen(u"frmaddbookstyle"_qs, u"图书类别"_qs, parent)
{
    setDesign(4710, 3615, Placement::Centred, false);

    Text1 = textBox(u"Text1"_qs);
    Text2 = textBox(u"Text2"_qs);
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);
    layoutForm({{u"Label1"_qs, u"图书类别"_qs, Text1}, {u"Label2"_qs, u"图书编号"_qs, Text2}}, Command1, Command2);
    onClick(Command1, [this] { add(); });
}

void frmaddbookstyle::add()
{
    // The duplicate test and the insertion share one result set.
    Recordset rs(Module1::db_conn);
    const rowrules::Lookups lookups = validation::keyLookupIn(rs, u"图书类别"_qs);
    const auto checked = rowrules::check(u"图书类别"_qs, {Text1->text(), Text2->text()}, lookups);
    if (!validation::accept(checked.refusal, {{0, Text1}, {1, Text2}})) return;
    rs.addNew();
    rs.setValue(0, checked.values[0]);
    rs.setValue(1, checked.values[1]); // a number of any form, kept as text
    rs.update();
    msg::plain(u"添加图书类别成功！"_qs);
    rs.close();
}
