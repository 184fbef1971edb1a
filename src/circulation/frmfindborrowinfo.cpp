/*
 * Offers three exclusive queries on lent and unlent books and shows the answer in a grid. The
 * constructor gives each radio button an id in options_, and Command1 leads to runQuery(), which
 * turns the checked id into a call on records and hands the filled Recordset to the grid. Text1
 * counts only for the query by reader name.
 */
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

using namespace Qt::StringLiterals;

frmfindborrowinfo::frmfindborrowinfo() : Screen(u"frmfindborrowinfo"_s, tr("查询借书信息"))
{
    setDesign(10860, 9045, Placement::Maximized, false);

    Option1 = new QRadioButton(tr("查询已借出图书"));
    Option1->setObjectName(u"Option1"_s);
    Option2 = new QRadioButton(tr("查询未借出图书"));
    Option2->setObjectName(u"Option2"_s);
    Option3 = new QRadioButton(tr("按读者姓名查询"));
    Option3->setObjectName(u"Option3"_s);
    // One exclusive group; none is selected until the user picks one.
    options_ = new QButtonGroup(this);
    options_->setExclusive(true);
    // runQuery() decides by these ids alone, so a changed id or a new button needs its range test
    // and branches changed too.
    options_->addButton(Option1, 1);
    options_->addButton(Option2, 2);
    options_->addButton(Option3, 3);

    Text1 = unlabelledBox(u"Text1"_s, tr("读者姓名"));

    QGroupBox* Frame1 = frame(u"Frame1"_s);
    auto* g1 = new QGridLayout(Frame1);
    g1->addWidget(Option1, 0, 0);
    g1->addWidget(Option2, 0, 1);
    g1->addWidget(Option3, 1, 0);
    g1->addWidget(Text1, 1, 1);

    Command1 = pushButton(u"Command1"_s, tr("开始查询"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));

    DataGrid1 = new RecordGrid;
    DataGrid1->setMinimumSize(twips(9255), twips(5295));
    QGroupBox* Frame2 = frame(u"Frame2"_s, tr("查询结果"), DataGrid1);

    auto* v = new QVBoxLayout(this);
    v->addWidget(Frame1);
    v->addLayout(okCancelRow(Command1, Command2));
    v->addWidget(Frame2, 1);

    tabChain({Option1, Option2, Option3, Text1, Command1, Command2, DataGrid1});

    onClick(Command1, [this] { runQuery(); });
}

void frmfindborrowinfo::runQuery()
{
    // checkedId() gives -1 while no button is checked, so the range test catches that case and the
    // grid keeps what it showed.
    const int option = options_->checkedId();
    if (option < 1 || option > 3) {
        msg::warning(tr("请选择查询方式！"), msg::Title::Default);
        return;
    }
    // Each run gets a Recordset of its own, held by shared_ptr because the grid goes on reading
    // from it after this method has returned.
    auto rs = std::make_shared<Recordset>(Module1::db_conn);
    // The grid reads the rest behind its first screen.
    if (option == 3) records::loansOfReaderName(*rs, Text1->text(), true); // the name exactly as typed
    else records::booksByLoan(*rs, option == 1);
    showReadOnly(DataGrid1, rs);
}
