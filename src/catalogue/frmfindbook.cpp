#include "frmfindbook.h"
#include "records.h"
#include "bookdetails.h"
#include "holddesk.h"
#include "withdrawals.h"
#include "guard.h"
#include "messages.h"
#include "module1.h"
#include "recordgrid.h"
#include "recordset.h"
#include "screens.h"
#include "search.h"
#include "values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include "datatext.h"

using namespace Qt::StringLiterals;

namespace {
// Kept for the whole run, beside Module1::borrow_book_no.
QString current_lent_flag;
} // namespace

const QString& frmfindbook::currentLentFlag() { return current_lent_flag; }

frmfindbook::frmfindbook() : Screen(u"frmfindbook"_s, tr("查询图书"))
{
    setDesign(13020, 8730, Placement::Maximized, true);

    Check1 = checkBox(u"Check1"_s, tr("书名"));
    Text1 = unlabelledBox(u"Text1"_s, tr("书名"));
    Check5 = checkBox(u"Check5"_s, tr("编号"));
    Text4 = unlabelledBox(u"Text4"_s, tr("编号"));
    Check2 = checkBox(u"Check2"_s, tr("图书类别"));
    // A typed category is searched as typed, not completed to a listed one.
    Combo1 = typedList(u"Combo1"_s);
    Combo1->setEditText(tr("选择类别"));
    Combo1->setAccessibleName(tr("图书类别"));
    Check3 = checkBox(u"Check3"_s, tr("作者"));
    Text2 = unlabelledBox(u"Text2"_s, tr("作者"));
    Check4 = checkBox(u"Check4"_s, tr("出版社"));
    Text3 = unlabelledBox(u"Text3"_s, tr("出版社"));

    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    Command3 = pushButton(u"Command3"_s, tr("借这本书"));

    DataGrid1 = new RecordGrid;
    DataGrid1->setMinimumSize(twips(12255), twips(4695));

    auto* criteria = new QGridLayout;
    criteria->addWidget(Check1, 0, 0);
    criteria->addWidget(Text1, 0, 1, 1, 3);
    criteria->addWidget(Check5, 0, 4);
    criteria->addWidget(Text4, 0, 5);
    criteria->addWidget(Check2, 1, 0);
    criteria->addWidget(Combo1, 1, 1);
    criteria->addWidget(Check3, 1, 2);
    criteria->addWidget(Text2, 1, 3);
    criteria->addWidget(Check4, 1, 4);
    criteria->addWidget(Text3, 1, 5);
    for (int c : {1, 3, 5}) criteria->setColumnStretch(c, 1);

    auto* v = new QVBoxLayout(this);
    v->addLayout(criteria);
    v->addLayout(okCancelRow(Command1, Command2));
    v->addWidget(DataGrid1, 1);
    // The current book's details (ISBN, 索书号, …), read as the row changes.
    Label9 = valueLabel(u"Label9"_s);
    Label9->setAccessibleName(tr("图书详情"));
    Label9->setWordWrap(true);
    v->addWidget(Label9);
    v->addLayout(centredRow({Command3}));

    tabChain({Check1, Text1, Check5, Text4, Check2, Combo1, Check3, Text2, Check4, Text3, Command1, Command2, DataGrid1,
              Command3});

    onClick(Command1, [this] { runSearch(); });
    onClick(Command3, [this] { borrowThisBook(); });
    connect(DataGrid1, &RecordGrid::currentCellChanged, this, [this] { guarded([this] { readCurrentRow(); }); });
}

void frmfindbook::opening()
{
    Recordset rs(Module1::db_conn);
    records::all(rs, u"图书类别"_data);
    if (rs.eof()) return; // Combo1 keeps "选择类别"
    QStringList names;
    for (; !rs.eof(); rs.moveNext()) names << rs.value(0).toString();
    rs.close();
    Combo1->addItems(names);
    Combo1->setCurrentIndex(0);
}

void frmfindbook::runSearch()
{
    showSearch(DataGrid1, u"书籍信息"_data,
               {
                   {Check1->isChecked(), u"书名"_data, Text1->text()},
                   {Check2->isChecked(), u"类别"_data, Combo1->currentText()},
                   {Check3->isChecked(), u"作者"_data, Text2->text()},
                   {Check4->isChecked(), u"出版社"_data, Text3->text()},
                   {Check5->isChecked(), u"书籍编号"_data, Text4->text()},
               });
}

void frmfindbook::readCurrentRow()
{
    // Both are read before either is kept, so they always name one row.
    const QString number = DataGrid1->cellText(0);
    const QString flag = DataGrid1->cellText(7);
    Module1::borrow_book_no = number;
    current_lent_flag = flag;
    // A withdrawn book says so under its details; the grid shows the row as stored.
    // The title's copies and the readers waiting for one, on one line.
    QStringList lines{bookdetails::describe(bookdetails::load(Module1::db_conn, number)),
                      holddesk::copiesLine(Module1::db_conn, number),
                      withdrawals::describe(withdrawals::find(Module1::db_conn, number))};
    lines.removeAll(QString());
    Label9->setText(lines.join(u'\n'));
}

void frmfindbook::borrowThisBook()
{
    if (values::trimSpaces(Module1::borrow_book_no).isEmpty()) {
        msg::warning(tr("请选择要借阅的图书！"), msg::Title::Default);
        return;
    }
    if (current_lent_flag == u"是"_data) {
        msg::warning(tr("此书已被借出！"), msg::Title::Default);
        return;
    }
    // The grid shows the books as they were at the search; the book may
    // have been lent or deleted since.
    Recordset book(Module1::db_conn);
    records::byKey(book, u"书籍信息"_data, Module1::borrow_book_no);
    if (book.eof()) {
        msg::warning(tr("此书已不存在，无法借阅！"), msg::Title::Default);
        return;
    }
    if (book.text(7) == u"是"_data) {
        msg::warning(tr("此书已被借出！"), msg::Title::Default);
        return;
    }
    book.close();
    screens::open(u"frmborrowbook"_s);
}
