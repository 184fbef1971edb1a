#include "frmaddreaderstyle.h"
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
#include <optional>

frmaddreaderstyle::frmaddreaderstyle(QWidget* parent) : Screen(u"frmaddreaderstyle"_qs, u"添加读者类别"_qs, parent)
{
    setDesign(6120, 4590, Placement::Centred, false);

    Text1 = textBox(u"Text1"_qs);
    Text2 = textBox(u"Text2"_qs);
    Text3 = textBox(u"Text3"_qs);
    Text4 = textBox(u"Text4"_qs);
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);
    layoutForm({{u"Label1"_qs, u"读者种类"_qs, Text1},
                {u"Label2"_qs, u"借书数量"_qs, Text2},
                {u"Label3"_qs, u"借书期限"_qs, Text3},
                {u"Label4"_qs, u"有限期限"_qs, Text4}},
               Command1, Command2);
    onClick(Command1, [this] { add(); });
}

void frmaddreaderstyle::add()
{
    // The duplicate test and the insertion share one result set; a number
    // the 16-bit columns cannot hold is refused before anything is written,
    // with the box and the range named.
    Recordset rs(Module1::db_conn);
    const rowrules::Lookups lookups = validation::keyLookupIn(rs, u"读者类别"_qs);
    const auto checked =
        rowrules::check(u"读者类别"_qs, {Text1->text(), Text2->text(), Text3->text(), Text4->text()}, lookups);
    if (!validation::accept(checked.refusal, {{0, Text1}, {1, Text2}, {2, Text3}, {3, Text4}})) return;
    rs.addNew();
    for (int c = 0; c < 4; ++c) rs.setValue(c, checked.values[c]);
    rs.update();
    msg::plain(u"添加读者类别成功！"_qs);
    rs.close();
}
