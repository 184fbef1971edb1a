#include "frmfindreader.h"
#include "records.h"
#include "messages.h"
#include "module1.h"
#include "recordgrid.h"
#include "recordset.h"
#include "search.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

frmfindreader::frmfindreader(QWidget* parent) : Screen(u"frmfindreader"_qs, u"查询读者信息"_qs, parent)
{
    setDesign(11985, 8625, Placement::Maximized, false);

    Check1 = checkBox(u"Check1"_qs, u"读者编号"_qs);
    Text1 = unlabelledBox(u"Text1"_qs, u"读者编号"_qs);
    Check2 = checkBox(u"Check2"_qs, u"读者姓名"_qs);
    Text2 = unlabelledBox(u"Text2"_qs, u"读者姓名"_qs);
    Check3 = checkBox(u"Check3"_qs, u"读者种类"_qs);
    Combo1 = new QComboBox; // a drop-down list: only listed categories
    Combo1->setObjectName(u"Combo1"_qs);
    Combo1->setAccessibleName(u"读者种类"_qs);
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);
    DataGrid1 = new RecordGrid; // read-only until a search binds rows to it

    auto* criteria = new QHBoxLayout;
    criteria->addWidget(Check1);
    criteria->addWidget(Text1, 1);
    criteria->addSpacing(12);
    criteria->addWidget(Check2);
    criteria->addWidget(Text2, 1);
    criteria->addSpacing(12);
    criteria->addWidget(Check3);
    criteria->addWidget(Combo1, 1);
    QGroupBox* frame1 = frame(u"Frame1"_qs, {}, DataGrid1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(criteria);
    outer->addLayout(okCancelRow(Command1, Command2));
    outer->addWidget(frame1, 1);
    // Cards for the readers found.
    cmdcards = pushButton(u"cmdcards"_qs, u"打印读者证…"_qs);
    cmdcards->setAutoDefault(false);
    cmdcards->setToolTip(u"为查到的读者打印读者证（在“打印标签”中打开）"_qs);
    auto* cardsRow = new QHBoxLayout;
    cardsRow->addStretch();
    cardsRow->addWidget(cmdcards);
    outer->addLayout(cardsRow);

    tabChain({Check1, Text1, Check2, Text2, Check3, Combo1, Command1, Command2, DataGrid1, cmdcards});
    onClick(cmdcards, [this] { printCards(DataGrid1, 1); });
    Check1->setFocus();

    onClick(Command1, [this] { find(); });
}

void frmfindreader::opening()
{
    Recordset rs(Module1::db_conn);
    records::all(rs, u"读者类别"_qs);
    if (!rs.eof()) {
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) Combo1->addItem(rs.text(0));
        Combo1->setCurrentIndex(0);
    } else {
        Combo1->setCurrentIndex(-1);
    }
    rs.close();
}

void frmfindreader::find()
{
    showSearch(DataGrid1, u"读者信息"_qs,
               {
                   {Check1->isChecked(), u"读者编号"_qs, Text1->text()},
                   {Check2->isChecked(), u"读者姓名"_qs, Text2->text()},
                   {Check3->isChecked(), u"读者类别"_qs, Combo1->currentText()},
               });
}
