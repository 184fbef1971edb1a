#include "frmaddbookinfo.h"
#include "messages.h"
#include "module1.h"
#include "recordset.h"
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

namespace {
const QString kChooseCategory = u"选择类别"_qs;
} // namespace

frmaddbookinfo::frmaddbookinfo(QWidget* parent) : Screen(u"frmaddbookinfo"_qs, u"添加图书信息"_qs, parent)
{
    setDesign(8235, 5625, Placement::Centred, false);

    Text1 = textBox(u"Text1"_qs);
    Text2 = textBox(u"Text2"_qs);
    Text3 = textBox(u"Text3"_qs);
    Text4 = textBox(u"Text4"_qs);
    Text5 = textBox(u"Text5"_qs);
    Text6 = textBox(u"Text6"_qs);
    // A typed category is used as typed: not completed to a listed one,
    // and it does not join the list.
    Combo1 = typedList(u"Combo1"_qs);
    Combo1->setEditText(kChooseCategory);
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);

    auto* frame = new QGroupBox;
    twoColumnForm({{u"Label1"_qs, u"图书编号"_qs, Text1, 0},
                   {u"Label2"_qs, u"书名"_qs, Text2, 1, 0, 2},
                   {u"Label3"_qs, u"类别"_qs, Combo1, 2},
                   {u"Label6"_qs, u"出版日期"_qs, Text5, 2, 1},
                   {u"Label4"_qs, u"作者"_qs, Text3, 3},
                   {u"Label7"_qs, u"登记日期"_qs, Text6, 3, 1},
                   {u"Label5"_qs, u"出版社"_qs, Text4, 4}},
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
    rs.open(u"select * from 图书类别"_qs);
    rs.moveFirst();
    while (!rs.eof()) {
        Combo1->addItem(rs.text(0));
        rs.moveNext();
    }
    rs.close();
    // Nothing is picked: the box keeps inviting a choice.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(kChooseCategory);
}

void frmaddbookinfo::add()
{
    const QString number = values::trimSpaces(Text1->text());
    std::optional<QDate> published, registered;
    Recordset rs(Module1::db_conn);
    const bool ok = validation::run({
        {[&] { return validation::blank(Combo1->currentText()); }, u"请选择图书种类"_qs, Combo1},
        {[&] { return number.isEmpty(); }, u"图书编号不能为空"_qs, Text1},
        {[&] { return validation::blank(Text2->text()); }, u"书名不能为空"_qs, Text2},
        validation::dateStep(Text5, published),
        validation::dateStep(Text6, registered),
        {[&] {
             rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {number});
             return !rs.eof();
         },
         u"图书编号重复！"_qs, Text1, {Text1}},
    });
    if (!ok) return;
    rs.addNew();
    rs.setValue(0, number);
    rs.setValue(1, values::trimSpaces(Text2->text()));
    rs.setValue(2, values::trimSpaces(Combo1->currentText()));
    rs.setValue(3, values::trimSpaces(Text3->text()));
    rs.setValue(4, values::trimSpaces(Text4->text()));
    rs.setValue(5, *published);
    rs.setValue(6, *registered);
    rs.setValue(7, u"否"_qs);
    rs.update();
    msg::plain(u"添加书籍信息成功！"_qs);
    rs.close();
}
