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

namespace {
QComboBox* dropDownList(const QString& name)
{
    auto* c = new QComboBox; // not editable: only listed items can be picked
    c->setObjectName(name);
    return c;
}
} // namespace

frmaddreaderinfo::frmaddreaderinfo(QWidget* parent) : Screen(u"frmaddreaderinfo"_qs, u"添加读者信息"_qs, parent)
{
    setDesign(10515, 8400, Placement::Centred, false);

    Combo1 = dropDownList(u"Combo1"_qs);
    Combo2 = dropDownList(u"Combo2"_qs);
    Text1 = textBox(u"Text1"_qs);
    Text2 = textBox(u"Text2"_qs);
    Text3 = textBox(u"Text3"_qs);
    Text4 = textBox(u"Text4"_qs);
    Text5 = textBox(u"Text5"_qs);
    Text6 = textBox(u"Text6"_qs);
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);

    QGroupBox* frame1 = frame(u"Frame1"_qs, u"读者信息"_qs);
    twoColumnForm({{u"Label1"_qs, u"读者类别"_qs, Combo1, 0},
                   {u"Label8"_qs, u"登记日期"_qs, Text6, 0, 1},
                   {u"Label2"_qs, u"读者姓名"_qs, Text1, 1},
                   {u"Label4"_qs, u"性别"_qs, Combo2, 1, 1},
                   {u"Label3"_qs, u"读者编号"_qs, Text2, 2},
                   {u"Label7"_qs, u"电话号码"_qs, Text5, 2, 1},
                   {u"Label5"_qs, u"工作单位"_qs, Text3, 3, 0, 2},
                   {u"Label6"_qs, u"家庭住址"_qs, Text4, 4, 0, 2}},
                  frame1);

    QGroupBox* frame2 = frame(u"Frame2"_qs);
    okCancelRow(Command1, Command2, frame2);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame1, 1);
    outer->addWidget(frame2);

    tabChain({Combo1, Text6, Text1, Combo2, Text2, Text5, Text3, Text4, Command1, Command2});
    Combo1->setFocus();

    onClick(Command1, [this] { add(); });
}

void frmaddreaderinfo::opening()
{
    Combo2->addItem(u"男"_qs);
    Combo2->addItem(u"女"_qs);
    Recordset rs(Module1::db_conn);
    records::all(rs, u"读者类别"_qs);
    rs.moveFirst();
    while (!rs.eof()) {
        Combo1->addItem(rs.text(0));
        rs.moveNext();
    }
    rs.close();
    // Neither list has a pick until the user makes one.
    Combo1->setCurrentIndex(-1);
    Combo2->setCurrentIndex(-1);
}

void frmaddreaderinfo::add()
{
    // The duplicate test and the insertion share one result set.
    Recordset rs(Module1::db_conn);
    const rowrules::Lookups lookups = validation::keyLookupIn(rs, u"读者信息"_qs);
    const auto checked = rowrules::check(u"读者信息"_qs,
                                         {Text1->text(), Text2->text(), Combo2->currentText(), Combo1->currentText(),
                                          Text3->text(), Text4->text(), Text5->text(), Text6->text(), u"0"_qs},
                                         lookups);
    if (!validation::accept(checked.refusal, {{0, Text1}, {1, Text2}, {2, Combo2}, {3, Combo1}, {4, Text3}, {5, Text4}, {6, Text5}, {7, Text6}})) return;
    rs.addNew();
    for (int c = 0; c < 8; ++c) rs.setValue(c, checked.values[c]);
    // 已借数量 is left to the database default, 0.
    rs.update();
    msg::plain(u"添加读者信息成功！"_qs);
    rs.close();
}
