/*
 * Shows a form for one new reader and inserts the row once the shared row rules accept it.
 * opening() fills the two lists and leaves both without a pick. 确定 runs add(), which gathers the
 * boxes in the table's column order, has them checked, and writes the checked values through the
 * same Recordset that served the duplicate lookup. A refusal ends add() before a row is begun.
 */
#include "frmaddreaderinfo.h"
#include "records.h"
#include "messages.h"
#include "module1.h"
#include "recordset.h"
#include "rowrules.h"
#include "validation.h"
#include "values.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include "datatext.h"

using namespace Qt::StringLiterals;

namespace {
// The object name is set by hand here because the list is created directly, not through a helper
// that takes the name.
QComboBox* dropDownList(const QString& name)
{
    auto* c = new QComboBox; // not editable: only listed items can be picked
    c->setObjectName(name);
    return c;
}
} // namespace

frmaddreaderinfo::frmaddreaderinfo(QWidget* parent) : Screen(u"frmaddreaderinfo"_s, tr("添加读者信息"), parent)
{
    setDesign(10515, 8400, Placement::Centred, false);

    Combo1 = dropDownList(u"Combo1"_s);
    Combo2 = dropDownList(u"Combo2"_s);
    Text1 = textBox(u"Text1"_s);
    Text2 = textBox(u"Text2"_s);
    Text3 = textBox(u"Text3"_s);
    Text4 = textBox(u"Text4"_s);
    Text5 = textBox(u"Text5"_s);
    Text6 = textBox(u"Text6"_s);
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));

    QGroupBox* frame1 = frame(u"Frame1"_s, tr("读者信息"));
    twoColumnForm({{u"Label1"_s, tr("读者类别"), Combo1, 0},
                   {u"Label8"_s, tr("登记日期"), Text6, 0, 1},
                   {u"Label2"_s, tr("读者姓名"), Text1, 1},
                   {u"Label4"_s, tr("性别"), Combo2, 1, 1},
                   {u"Label3"_s, tr("读者编号"), Text2, 2},
                   {u"Label7"_s, tr("电话号码"), Text5, 2, 1},
                   {u"Label5"_s, tr("工作单位"), Text3, 3, 0, 2},
                   {u"Label6"_s, tr("家庭住址"), Text4, 4, 0, 2}},
                  frame1);

    QGroupBox* frame2 = frame(u"Frame2"_s);
    okCancelRow(Command1, Command2, frame2);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame1, 1);
    outer->addWidget(frame2);

    // The tab order follows the rows of the form, left then right, which is not the order in which
    // the boxes were created.
    tabChain({Combo1, Text6, Text1, Combo2, Text2, Text5, Text3, Text4, Command1, Command2});
    Combo1->setFocus();

    onClick(Command1, [this] { add(); });
}

// The categories are read from column 0 of 读者类别, so the user can pick only a category present when
// the screen opened.
void frmaddreaderinfo::opening()
{
    Combo2->addItem(u"男"_data); // the values stored, as the row rules take them
    Combo2->addItem(u"女"_data);
    Recordset rs(Module1::db_conn);
    records::all(rs, u"读者类别"_data);
    rs.moveFirst();
    while (!rs.eof()) {
        Combo1->addItem(rs.text(0));
        rs.moveNext();
    }
    rs.close();
    // Neither list has a pick until the user makes one.
    Combo1->setCurrentIndex(-1);
    // This has to follow the filling: Qt selects the first item by itself when one is added to an
    // empty list. With index -1 currentText() is empty, so an unpicked list reaches the row rules
    // as an empty value.
    Combo2->setCurrentIndex(-1);
}

void frmaddreaderinfo::add()
{
    // The duplicate test and the insertion share one result set.
    Recordset rs(Module1::db_conn);
    const rowrules::Lookups lookups = validation::keyLookupIn(rs, u"读者信息"_data);
    // The values stand in column order, not in screen order: name, number, sex, category, work
    // unit, address, phone, date, then "0" for the number of books on loan.
    const auto checked = rowrules::check(u"读者信息"_data,
                                         {Text1->text(), Text2->text(), Combo2->currentText(), Combo1->currentText(),
                                          Text3->text(), Text4->text(), Text5->text(), Text6->text(), u"0"_s},
                                         lookups);
    // The pairs tie a column to its box, so the numbers must match the order of the list above.
    // Column 4, for example, is the work unit and leads to Text3.
    if (!validation::accept(checked.refusal, {{0, Text1}, {1, Text2}, {2, Combo2}, {3, Combo1}, {4, Text3}, {5, Text4}, {6, Text5}, {7, Text6}})) return;
    rs.addNew();
    // Writes what the check returned, not the raw text of the boxes. The loop stops at column 7,
    // so the ninth value is checked but not written.
    for (int c = 0; c < 8; ++c) rs.setValue(c, checked.values[c]);
    // 已借数量 is left to the database default, 0.
    rs.update();
    msg::plain(tr("添加读者信息成功！"));
    rs.close();
}
