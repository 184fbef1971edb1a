#include "frmfindborrowinfo.h"
#include "records.h"
#include "messages.h"
#include "module1.h"
#include "recordgrid.h"
#include "recordset.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmfindborrowinfo::frmfindborrowinfo() : Screen(u"frmfindborrowinfo"_qs, u"查询借书信息"_qs)
{
    setDesign(10860, 9045, Placement::Maximized, false);

    Option1 = new QRadioButton(u"查询已借出图书"_qs);
    Option1->setObjectName(u"Option1"_qs);
    Option2 = new QRadioButton(u"查询未借出图书"_qs);
    Option2->setObjectName(u"Option2"_qs);
    Option3 = new QRadioButton(u"按读者姓名查询"_qs);
    Option3->setObjectName(u"Option3"_qs);
    // One exclusive group; none is selected until the user picks one.
    options_ = new QButtonGroup(this);
    options_->setExclusive(true);
    options_->addButton(Option1, 1);
    options_->addButton(Option2, 2);
    options_->addButton(Option3, 3);

    Text1 = unlabelledBox(u"Text1"_qs, u"读者姓名"_qs);

    QGroupBox* Frame1 = frame(u"Frame1"_qs);
    auto* g1 = new QGridLayout(Frame1);
    g1->addWidget(Option1, 0, 0);
    g1->addWidget(Option2, 0, 1);
    g1->addWidget(Option3, 1, 0);
    g1->addWidget(Text1, 1, 1);

    Command1 = pushButton(u"Command1"_qs, u"开始查询"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);

    DataGrid1 = new RecordGrid;
    DataGrid1->setMinimumSize(twips(9255), twips(5295));
    QGroupBox* Frame2 = frame(u"Frame2"_qs, u"查询结果"_qs, DataGrid1);

    auto* v = new QVBoxLayout(this);
    v->addWidget(Frame1);
    v->addLayout(okCancelRow(Command1, Command2));
    v->addWidget(Frame2, 1);

    tabChain({Option1, Option2, Option3, Text1, Command1, Command2, DataGrid1});

    onClick(Command1, [this] { runQuery(); });
}

void frmfindborrowinfo::runQuery()
{
    const int option = options_->checkedId();
    if (option < 1 || option > 3) {
        msg::warning(u"请选择查询方式！"_qs, msg::Title::Default);
        return;
    }
    auto rs = std::make_shared<Recordset>(Module1::db_conn);
    // The grid reads the rest behind its first screen.
    if (option == 3) records::loansOfReaderName(*rs, Text1->text(), true); // the name exactly as typed
    else records::booksByLoan(*rs, option == 1);
    showReadOnly(DataGrid1, rs);
}
