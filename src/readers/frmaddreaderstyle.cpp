/*
 * Shows a form of four boxes for a new reader category and inserts it as one row of 读者类别. 确定 runs
 * add(), which passes the boxes to the row rules with a duplicate lookup and writes the checked
 * values only when nothing is refused.
 */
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
#include "datatext.h"

using namespace Qt::StringLiterals;

// The boxes are created in the column order of the table, and add() relies on that match when it
// pairs columns with boxes.
frmaddreaderstyle::frmaddreaderstyle(QWidget* parent) : Screen(u"frmaddreaderstyle"_s, tr("添加读者类别"), parent)
{
    setDesign(6120, 4590, Placement::Centred, false);

    Text1 = textBox(u"Text1"_s);
    Text2 = textBox(u"Text2"_s);
    Text3 = textBox(u"Text3"_s);
    Text4 = textBox(u"Text4"_s);
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    layoutForm({{u"Label1"_s, tr("读者种类"), Text1},
                {u"Label2"_s, tr("借书数量"), Text2},
                {u"Label3"_s, tr("借书期限"), Text3},
                {u"Label4"_s, tr("有限期限"), Text4}},
               Command1, Command2);
    onClick(Command1, [this] { add(); });
}

void frmaddreaderstyle::add()
{
    // The duplicate test and the insertion share one result set; a number
    // the 16-bit columns cannot hold is refused before anything is written,
    // with the box and the range named.
    Recordset rs(Module1::db_conn);
    const rowrules::Lookups lookups = validation::keyLookupIn(rs, u"读者类别"_data);
    const auto checked =
        rowrules::check(u"读者类别"_data, {Text1->text(), Text2->text(), Text3->text(), Text4->text()}, lookups);
    // Each pair is a column and its box, so a refusal of column 2, the loan period, concerns
    // Text3. Returning here leaves the typed text in place and no row begun.
    if (!validation::accept(checked.refusal, {{0, Text1}, {1, Text2}, {2, Text3}, {3, Text4}})) return;
    rs.addNew();
    // The four values come from the check, in the order they were passed to it, so index c is both
    // the position in that list and the column written.
    for (int c = 0; c < 4; ++c) rs.setValue(c, checked.values[c]);
    rs.update();
    msg::plain(tr("添加读者类别成功！"));
    rs.close();
}
