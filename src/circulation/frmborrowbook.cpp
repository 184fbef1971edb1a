/*
 * Shows one book and lends it to a reader chosen from a list. The book number arrives in the
 * global Module1::borrow_book_no, which has to be set before the screen opens; opening() loads
 * that book and fills the reader lists. lend() hands both numbers to lending::lend and turns the
 * outcome into a message: a refusal leaves the screen open, a loan closes it.
 */
#include "frmborrowbook.h"
#include "records.h"
#include "dberror.h"
#include "lending.h"
#include "listpair.h"
#include "messages.h"
#include "module1.h"
#include "recordset.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "datatext.h"

using namespace Qt::StringLiterals;

frmborrowbook::frmborrowbook() : Screen(u"frmborrowbook"_s, tr("借书"))
{
    setDesign(8370, 6570, Placement::Centred, false);

    // Each shows its design-time caption until loading replaces it.
    QLabel** shown[] = {&Label8, &Label9, &Label10, &Label11, &Label12, &Label13, &Label14};
    // The array holds the addresses of the members because the labels are created here: i = 0
    // makes Label8 and i = 6 makes Label14.
    for (int i = 0; i < 7; ++i) {
        const QString name = u"Label%1"_s.arg(8 + i);
        *shown[i] = valueLabel(name, name);
        (*shown[i])->setMinimumWidth(twips(1800));
    }

    QGroupBox* Frame1 = frame(u"Frame1"_s, tr("书籍信息"));
    twoColumnForm({{u"Label1"_s, tr("编号"), Label8, 0},
                   {u"Label2"_s, tr("书名"), Label9, 1},
                   {u"Label3"_s, tr("类别"), Label10, 1, 1},
                   {u"Label4"_s, tr("作者"), Label11, 2},
                   {u"Label5"_s, tr("出版社"), Label12, 2, 1},
                   {u"Label6"_s, tr("出版日期"), Label13, 3},
                   {u"Label7"_s, tr("登记日期"), Label14, 3, 1}},
                  Frame1);

    Combo1 = listpair::makeList(u"Combo1"_s);
    Combo2 = listpair::makeList(u"Combo2"_s);
    listpair::showPrompt(Combo1, tr("选择编号"));
    listpair::showPrompt(Combo2, tr("选择姓名"));
    listpair::pair(Combo1, Combo2);

    QGroupBox* Frame2 = frame(u"Frame2"_s, tr("读者信息"));
    twoColumnForm({{u"Label15"_s, tr("读者编号"), Combo1, 0}, {u"Label16"_s, tr("读者姓名"), Combo2, 1}}, Frame2);

    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));

    auto* v = new QVBoxLayout(this);
    v->addWidget(Frame1);
    v->addWidget(Frame2);
    v->addStretch();
    v->addLayout(okCancelRow(Command1, Command2));

    tabChain({Combo1, Combo2, Command1, Command2});

    onClick(Command1, [this] { lend(); });
}

void frmborrowbook::opening()
{
    Recordset book(Module1::db_conn);
    records::byKey(book, u"书籍信息"_data, Module1::borrow_book_no);
    // The book may have been deleted since the search; nothing can be lent then.
    if (book.eof()) {
        msg::warning(tr("此书已不存在，无法借阅！"), msg::Title::Default);
        // Leaves bookNo_ and the reader lists empty, so the return must follow before any column
        // is read.
        refuseOpening();
        return;
    }
    QLabel* shown[] = {Label8, Label9, Label10, Label11, Label12, Label13, Label14};
    // Column c goes to Label(8 + c), from the number in column 0 to the registration date in
    // column 6, so the table's column order and this array must agree.
    for (int c = 0; c < 7; ++c) shown[c]->setText(book.value(c).toString());
    // lend() uses this copy, so a later change of the global cannot switch the book under the open
    // screen.
    bookNo_ = Label8->text();
    book.close();

    Recordset readers(Module1::db_conn);
    records::all(readers, u"读者信息"_data);
    // Unlike a missing book, an empty reader table only warns and does not refuse the opening.
    if (readers.eof()) {
        msg::warning(tr("请先登记读者！"), msg::Title::Default);
        return;
    }
    QStringList numbers, names;
    for (; !readers.eof(); readers.moveNext()) {
        numbers << readers.value(1).toString();
        names << readers.value(0).toString();
    }
    readers.close();
    Combo1->addItems(numbers);
    Combo2->addItems(names);
    listpair::showPrompt(Combo1, tr("选择编号"));
    listpair::showPrompt(Combo2, tr("选择姓名"));
}

void frmborrowbook::lend()
{
    using lending::LendOutcome;
    // The list text is passed on unchecked; text that is no reader's number comes back as
    // NoReader.
    const lending::LendResult r = lending::lend(Module1::db_conn, bookNo_, Combo1->currentText(), QDate::currentDate());
    switch (r.outcome) {
    case LendOutcome::NoReader:
        msg::warning(tr("没有这个读者编号的读者，请从列表中选择读者！"), msg::Title::Default);
        Combo1->setFocus();
        return;
    case LendOutcome::NoCategory:
        msg::warning(lending::refusalText(r.outcome), msg::Title::Default);
        Combo1->setFocus();
        return;
    case LendOutcome::NoBook:
        msg::warning(tr("此书已不存在，无法借阅！"), msg::Title::Default);
        return;
    // These pass the whole result to refusalText, not just the outcome, and leave the focus alone;
    // the refusals that move it send it to the reader list.
    case LendOutcome::AlreadyLent:
    case LendOutcome::QuotaFull:
    case LendOutcome::Withdrawn:
    case LendOutcome::KeptForOther:
        msg::warning(lending::refusalText(r), msg::Title::Default);
        return;
    case LendOutcome::Overdue:
        // The count is added here: two overdue books append “（有 2 本逾期）”.
        msg::warning(lending::refusalText(r.outcome) + tr("（有 %1 本逾期）").arg(r.overdue), msg::Title::Default);
        Combo1->setFocus();
        return;
    case LendOutcome::Lent:
        break;
    }
    // Every refusal above returns, so only Lent gets this far.
    msg::warning(tr("本书借阅成功！"), msg::Title::Default);
    close();
}
