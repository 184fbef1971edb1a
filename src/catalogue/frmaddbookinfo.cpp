/*
 * Builds a form for one book, checks the entries against the rules of 书籍信息 and adds the row. The
 * constructor lays out the boxes and ties Command1 to add(), while opening() fills the category
 * box from 图书类别. add() hands over eight values in column order, which differs from the order on
 * screen, and writes the values the check returns, not the typed ones.
 */
#include "frmaddbookinfo.h"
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
#include "datatext.h"

using namespace Qt::StringLiterals;

namespace {
// A function and not a static string, so that tr() runs at each use, when a translator can already
// be installed.
QString chooseCategory() { return frmaddbookinfo::tr("选择类别"); }
} // namespace

frmaddbookinfo::frmaddbookinfo(QWidget* parent) : Screen(u"frmaddbookinfo"_s, tr("添加图书信息"), parent)
{
    setDesign(8235, 5625, Placement::Centred, false);

    Text1 = textBox(u"Text1"_s);
    Text2 = textBox(u"Text2"_s);
    Text3 = textBox(u"Text3"_s);
    Text4 = textBox(u"Text4"_s);
    Text5 = textBox(u"Text5"_s);
    Text6 = textBox(u"Text6"_s);
    // A typed category is used as typed: not completed to a listed one,
    // and it does not join the list.
    Combo1 = typedList(u"Combo1"_s);
    Combo1->setEditText(chooseCategory());
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));

    auto* frame = new QGroupBox;
    twoColumnForm({{u"Label1"_s, tr("图书编号"), Text1, 0},
                   {u"Label2"_s, tr("书名"), Text2, 1, 0, 2},
                   {u"Label3"_s, tr("类别"), Combo1, 2},
                   {u"Label6"_s, tr("出版日期"), Text5, 2, 1},
                   {u"Label4"_s, tr("作者"), Text3, 3},
                   {u"Label7"_s, tr("登记日期"), Text6, 3, 1},
                   {u"Label5"_s, tr("出版社"), Text4, 4}},
                  frame);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame, 1);
    outer->addLayout(okCancelRow(Command1, Command2));

    tabChain({Text1, Text2, Combo1, Text5, Text3, Text6, Text4, Command1, Command2});
    Text1->setFocus();

    onClick(Command1, [this] { add(); });
}

void frmaddbookinfo::opening()
{
    Recordset rs(Module1::db_conn);
    records::all(rs, u"图书类别"_data);
    rs.moveFirst();
    while (!rs.eof()) {
        // Items are appended to what is there, so a second call would list the categories twice.
        Combo1->addItem(rs.text(0));
        rs.moveNext();
    }
    rs.close();
    // Nothing is picked: the box keeps inviting a choice.
    Combo1->setCurrentIndex(-1);
    // Comes after the index, since changing the index of an editable box rewrites its text.
    Combo1->setEditText(chooseCategory());
}

void frmaddbookinfo::add()
{
    // The duplicate test and the insertion share one result set.
    Recordset rs(Module1::db_conn);
    const rowrules::Lookups lookups = validation::keyLookupIn(rs, u"书籍信息"_data);
    // A new book is always on the shelf.
    const auto checked = rowrules::check(u"书籍信息"_data,
                                         {Text1->text(), Text2->text(), Combo1->currentText(), Text3->text(),
                                          Text4->text(), Text5->text(), Text6->text(), u"否"_data},
                                         lookups);
    // Columns 0 to 6 have a box; column 7 is the fixed 否. A refusal returns before addNew(), so
    // nothing is written.
    if (!validation::accept(checked.refusal, {{0, Text1}, {1, Text2}, {2, Combo1}, {3, Text3}, {4, Text4}, {5, Text5}, {6, Text6}})) return;
    rs.addNew();
    // The bound matches the eight values given to check(); a further column needs both changed.
    for (int c = 0; c < 8; ++c) rs.setValue(c, checked.values[c]);
    rs.update();
    msg::plain(tr("添加书籍信息成功！"));
    rs.close();
}
