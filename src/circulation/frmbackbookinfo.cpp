/*
 * Finds the loans of a reader or a book and takes back the one current in the grid. The
 * constructor builds and connects the widgets, opening() fills the lists from the reader and loan
 * tables, and query() puts the matching loans in the grid. giveBack() works from the grid's
 * current row, so a query has to come first; afterwards it repeats that query so that the grid
 * shows the loans left.
 */
#include "frmbackbookinfo.h"
#include "records.h"
#include "dberror.h"
#include "guard.h"
#include "lending.h"
#include "listpair.h"
#include "messages.h"
#include "module1.h"
#include "recordgrid.h"
#include "recordset.h"
#include "returnnote.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include "datatext.h"

using namespace Qt::StringLiterals;

frmbackbookinfo::frmbackbookinfo() : Screen(u"frmbackbookinfo"_s, tr("还书"))
{
    setDesign(10740, 8820, Placement::Centred, false);

    Combo1 = listpair::makeList(u"Combo1"_s);
    Combo2 = listpair::makeList(u"Combo2"_s);
    Combo3 = listpair::makeList(u"Combo3"_s);
    Combo4 = listpair::makeList(u"Combo4"_s);
    // query() reads only Combo2 and Combo3, so a choice made in Combo1 or Combo4 reaches it only
    // through this pairing.
    listpair::pair(Combo1, Combo2);
    listpair::pair(Combo3, Combo4);

    Command1 = pushButton(u"Command1"_s, tr("查询"));
    Command2 = pushButton(u"Command2"_s, tr("查询"));
    Command3 = pushButton(u"Command3"_s, tr("还书"));
    Command4 = pushButton(u"Command4"_s, tr("取消"));
    setCancelButton(Command4);
    // No default button: Enter in a list runs that frame's query (below),
    // and must never also press another button of the screen.
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) b->setAutoDefault(false);

    QGroupBox* Frame1 = frame(u"Frame1"_s, tr("按读者信息"));
    labelledLine(Frame1, {{u"Label1"_s, tr("读者编号"), Combo1}, {u"Label2"_s, tr("读者姓名"), Combo2}}, {Command1});
    QGroupBox* Frame3 = frame(u"Frame3"_s, tr("按书籍信息"));
    labelledLine(Frame3, {{u"Label3"_s, tr("图书编号"), Combo3}, {u"Label4"_s, tr("图书名"), Combo4}}, {Command2});

    DataGrid1 = new RecordGrid;
    DataGrid1->setMinimumSize(twips(8415), twips(3615));
    QGroupBox* Frame2 = frame(u"Frame2"_s, tr("书籍信息"), DataGrid1);

    QGroupBox* Frame4 = frame(u"Frame4"_s);
    centredRow({Command3, Command4}, Frame4);

    auto* v = new QVBoxLayout(this);
    v->addWidget(Frame1);
    v->addWidget(Frame3);
    v->addWidget(Frame2, 1);
    v->addWidget(Frame4);

    tabChain({Combo1, Combo2, Command1, Combo3, Combo4, Command2, DataGrid1, Command3, Command4});

    // Enter in a list runs the query of its own frame.
    for (QComboBox* c : {Combo1, Combo2})
        connect(c->lineEdit(), &QLineEdit::returnPressed, Command1, &QPushButton::click);
    for (QComboBox* c : {Combo3, Combo4})
        connect(c->lineEdit(), &QLineEdit::returnPressed, Command2, &QPushButton::click);

    onClick(Command1, [this] { query(Kind::ByReader); });
    onClick(Command2, [this] { query(Kind::ByBook); });
    onClick(Command3, [this] { giveBack(); });
    onClick(Command4, [this] { close(); });
}

void frmbackbookinfo::opening()
{
    // Filled once: the lists are not refreshed while the screen stays open.
    QStringList numbers, names, books, titles;
    Recordset rs(Module1::db_conn);
    records::all(rs, u"读者信息"_data);
    for (; !rs.eof(); rs.moveNext()) {
        // Number (column 1) and name (column 0) are added in the same pass, so equal positions in
        // the two lists mean the same reader.
        numbers << rs.value(1).toString();
        names << rs.value(0).toString();
    }
    records::all(rs, u"借阅信息"_data);
    for (; !rs.eof(); rs.moveNext()) {
        // One entry per loan, not per title: two lent copies of a title add it twice, each beside
        // its own book number.
        books << rs.value(3).toString();
        titles << rs.value(4).toString();
    }
    rs.close();
    Combo1->addItems(numbers);
    Combo2->addItems(names);
    Combo3->addItems(books);
    Combo4->addItems(titles);
    // The prompts come after the items, because filling an empty QComboBox can make its first
    // entry current.
    listpair::showPrompt(Combo1, tr("选择读者编号"));
    listpair::showPrompt(Combo2, tr("选择读者姓名"));
    listpair::showPrompt(Combo3, tr("选择图书编号"));
    listpair::showPrompt(Combo4, tr("选择图书姓名"));
}

void frmbackbookinfo::query(Kind kind)
{
    last_ = kind;
    auto rs = std::make_shared<Recordset>(Module1::db_conn);
    // The reader search is given the name and not the number, which is why giveBack() takes the
    // reader number from the grid row instead of from Combo1.
    if (kind == Kind::ByReader)
        records::loansOfReaderName(*rs, Combo2->currentText());
    else
        records::loansOfBook(*rs, Combo3->currentText());
    showReadOnly(DataGrid1, rs);
}

void frmbackbookinfo::giveBack()
{
    if (!DataGrid1->bookmark()) throw DbError(tr("没有选中的借阅记录，请先查询并选中要还的书"));
    bool ok = false;
    // toLongLong clears ok for empty or non-numeric text, so a bad cell stops here, before the
    // question and before anything is written.
    const qint64 loanNo = DataGrid1->cellText(0).toLongLong(&ok);
    if (!ok) throw DbError(tr("借阅编号无效，无法还书"));
    // Both numbers are read before the return, since the repeated query below replaces the rows
    // they come from.
    const QString readerNo = DataGrid1->cellText(1);
    const QString bookNo = DataGrid1->cellText(3);
    if (!msg::question(tr("确定要还这本书吗？"), msg::Title::Empty, msg::Default::Yes)) return;
    const lending::ReturnResult r = lending::returnLoan(Module1::db_conn, loanNo);
    // Only the kind of query is remembered; the search text is read from the lists again, so a
    // choice changed since then shows other loans.
    query(last_);
    msg::warning(tr("成功删除！"), msg::Title::Empty);
    // The copy is now kept for the first reader waiting for its title.
    if (r.trap) msg::plain(holds::trapText(*r.trap), msg::Title::Default);
    DataGrid1->setAllowDelete(false);
    noteUnfinishedReturn(r, bookNo, readerNo);
}
