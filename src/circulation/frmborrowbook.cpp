#include "frmborrowbook.h"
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

namespace {
QLabel* valueLabel(const QString& name)
{
    auto* l = new QLabel(name); // the design-time caption; loading replaces it
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(Screen::twips(1800));
    return l;
}

QLabel* captionLabel(const QString& name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    return l;
}
} // namespace

frmborrowbook::frmborrowbook() : Screen(u"frmborrowbook"_qs, u"借书"_qs)
{
    setDesign(8370, 6570, Placement::Centred, false);

    Label8 = valueLabel(u"Label8"_qs);
    Label9 = valueLabel(u"Label9"_qs);
    Label10 = valueLabel(u"Label10"_qs);
    Label11 = valueLabel(u"Label11"_qs);
    Label12 = valueLabel(u"Label12"_qs);
    Label13 = valueLabel(u"Label13"_qs);
    Label14 = valueLabel(u"Label14"_qs);

    auto* Frame1 = new QGroupBox(u"书籍信息"_qs);
    Frame1->setObjectName(u"Frame1"_qs);
    auto* g1 = new QGridLayout(Frame1);
    g1->addWidget(captionLabel(u"Label1"_qs, u"编号"_qs), 0, 0);
    g1->addWidget(Label8, 0, 1);
    g1->addWidget(captionLabel(u"Label2"_qs, u"书名"_qs), 1, 0);
    g1->addWidget(Label9, 1, 1);
    g1->addWidget(captionLabel(u"Label3"_qs, u"类别"_qs), 1, 2);
    g1->addWidget(Label10, 1, 3);
    g1->addWidget(captionLabel(u"Label4"_qs, u"作者"_qs), 2, 0);
    g1->addWidget(Label11, 2, 1);
    g1->addWidget(captionLabel(u"Label5"_qs, u"出版社"_qs), 2, 2);
    g1->addWidget(Label12, 2, 3);
    g1->addWidget(captionLabel(u"Label6"_qs, u"出版日期"_qs), 3, 0);
    g1->addWidget(Label13, 3, 1);
    g1->addWidget(captionLabel(u"Label7"_qs, u"登记日期"_qs), 3, 2);
    g1->addWidget(Label14, 3, 3);
    g1->setColumnStretch(1, 1);
    g1->setColumnStretch(3, 1);

    Combo1 = listpair::makeList(u"Combo1"_qs);
    Combo2 = listpair::makeList(u"Combo2"_qs);
    listpair::showPrompt(Combo1, u"选择编号"_qs);
    listpair::showPrompt(Combo2, u"选择姓名"_qs);
    listpair::pair(Combo1, Combo2);

    auto* Frame2 = new QGroupBox(u"读者信息"_qs);
    Frame2->setObjectName(u"Frame2"_qs);
    auto* g2 = new QGridLayout(Frame2);
    g2->addWidget(buddyLabel(u"Label15"_qs, u"读者编号"_qs, Combo1), 0, 0);
    g2->addWidget(Combo1, 0, 1);
    g2->addWidget(buddyLabel(u"Label16"_qs, u"读者姓名"_qs, Combo2), 1, 0);
    g2->addWidget(Combo2, 1, 1);
    g2->setColumnStretch(1, 1);

    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command1->setDefault(true);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);
    setCancelButton(Command2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();

    auto* v = new QVBoxLayout(this);
    v->addWidget(Frame1);
    v->addWidget(Frame2);
    v->addStretch();
    v->addLayout(buttons);

    setTabOrder(Combo1, Combo2);
    setTabOrder(Combo2, Command1);
    setTabOrder(Command1, Command2);

    onClick(Command1, [this] { lend(); });
    onClick(Command2, [this] { close(); });
}

void frmborrowbook::opening()
{
    Recordset book(Module1::db_conn);
    book.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {Module1::borrow_book_no});
    // The book may have been deleted since the search; nothing can be lent then.
    if (book.eof()) {
        msg::warning(u"此书已不存在，无法借阅！"_qs, msg::Title::Default);
        refuseOpening();
        return;
    }
    QLabel* shown[] = {Label8, Label9, Label10, Label11, Label12, Label13, Label14};
    for (int c = 0; c < 7; ++c) shown[c]->setText(book.value(c).toString());
    bookNo_ = Label8->text();
    book.close();

    Recordset readers(Module1::db_conn);
    readers.open(u"select * from 读者信息"_qs);
    if (readers.eof()) {
        msg::warning(u"请先登记读者！"_qs, msg::Title::Default);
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
    listpair::showPrompt(Combo1, u"选择编号"_qs);
    listpair::showPrompt(Combo2, u"选择姓名"_qs);
}

void frmborrowbook::lend()
{
    using lending::LendOutcome;
    const lending::LendResult r = lending::lend(Module1::db_conn, bookNo_, Combo1->currentText(), QDate::currentDate());
    switch (r.outcome) {
    case LendOutcome::NoReader:
        msg::warning(u"没有这个读者编号的读者，请从列表中选择读者！"_qs, msg::Title::Default);
        Combo1->setFocus();
        return;
    case LendOutcome::NoCategory:
        msg::warning(u"该读者的读者类别不存在，无法借书！"_qs, msg::Title::Default);
        Combo1->setFocus();
        return;
    case LendOutcome::NoBook:
        msg::warning(u"此书已不存在，无法借阅！"_qs, msg::Title::Default);
        return;
    case LendOutcome::AlreadyLent:
        msg::warning(u"此书已被借出！"_qs, msg::Title::Default);
        return;
    case LendOutcome::QuotaFull:
        msg::warning(u"该读者借书数额已满！"_qs, msg::Title::Default);
        return;
    case LendOutcome::Lent:
        break;
    }
    msg::warning(u"本书借阅成功！"_qs, msg::Title::Default);
    close();
}
