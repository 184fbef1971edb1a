#include "frmwithdrawbook.h"
#include "records.h"
#include "guard.h"
#include "lending.h"
#include "module1.h"
#include "statusline.h"
#include "textrules.h"
#include "values.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
bool maySystem() { return Module1::may(rights::Action::Withdraw); }
} // namespace

frmwithdrawbook::frmwithdrawbook() : Screen(u"frmwithdrawbook"_qs, u"注销图书"_qs)
{
    setDesign(10800, 7800, Placement::Centred, true);
    Text1 = textBox(u"Text1"_qs);
    Text1->setPlaceholderText(u"扫描图书条码，或输入编号后按回车"_qs);
    Combo1 = new QComboBox;
    Combo1->setObjectName(u"Combo1"_qs);
    Combo1->addItems(withdrawals::reasons());
    Text2 = textBox(u"Text2"_qs);
    Label4 = valueLabel(u"Label4"_qs);
    Label4->setWordWrap(true);
    Command1 = pushButton(u"Command1"_qs, u"注销"_qs);
    Command2 = pushButton(u"Command2"_qs, u"撤销注销"_qs);
    Command3 = pushButton(u"Command3"_qs, u"关闭"_qs);
    // No default button: Enter in the number box looks up, and writing
    // takes a press of its button (Enter on a focused button presses it).
    for (QPushButton* b : {Command1, Command2, Command3}) b->setAutoDefault(false);
    if (!maySystem()) {
        for (QPushButton* b : {Command1, Command2}) {
            b->setEnabled(false);
            b->setToolTip(u"只有管理员可以注销图书或撤销注销"_qs);
        }
    }
    lblstatus = new StatusLine(u"lblstatus"_qs, u"注销结果"_qs);
    lblstatus->setWordWrap(true);

    QGridLayout* form = twoColumnForm({{u"Label1"_qs, u"图书编号"_qs, Text1, 0, 0},
                                       {u"Label2"_qs, u"原因"_qs, Combo1, 0, 1},
                                       {u"Label3"_qs, u"备注"_qs, Text2, 1, 0, 2}});

    DataGrid1 = new QTableWidget(0, 6);
    DataGrid1->setObjectName(u"DataGrid1"_qs);
    DataGrid1->setHorizontalHeaderLabels({u"书籍编号"_qs, u"书名"_qs, u"注销原因"_qs, u"注销日期"_qs, u"经办"_qs, u"备注"_qs});
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid1->verticalHeader()->setVisible(false);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    DataGrid1->setAccessibleName(u"已注销的图书"_qs);
    auto* fraList = frame(u"Frame1"_qs, u"已注销的图书"_qs, DataGrid1);
    Label5 = new StatusLine(u"Label5"_qs, u"已注销的图书册数"_qs);

    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(Label4);
    v->addLayout(centredRow({Command1, Command2}));
    v->addWidget(lblstatus);
    v->addWidget(fraList, 1);
    v->addWidget(Label5);
    v->addLayout(centredRow({Command3}));
    tabChain({Text1, Combo1, Text2, Command1, Command2, DataGrid1, Command3});
    setCancelButton(Command3);

    connect(Text1, &QLineEdit::returnPressed, this, [this] {
        if (!values::trimSpaces(Text1->text()).isEmpty()) guarded([this] { lookUp(); });
    });
    connect(Text1, &QLineEdit::textEdited, this, [this] { Label4->clear(); });
    onClick(Command1, [this] { withdrawNow(); });
    onClick(Command2, [this] { undoNow(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    // A row of the list is the book the buttons act on.
    connect(DataGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0 || row >= int(rows_.size())) return;
        Text1->setText(rows_[size_t(row)].w.bookNo);
        guarded([this] { lookUp(); });
    });
}

void frmwithdrawbook::opening()
{
    reload();
    Text1->setFocus();
}

void frmwithdrawbook::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        QWidget* at = focusWidget();
        if (auto* b = qobject_cast<QPushButton*>(at)) {
            if (b->isEnabled()) b->click();
            return;
        }
        // Enter in the other boxes moves on, as Tab would; it never writes.
        if (at == Combo1 || at == Text2) {
            focusNextChild();
            return;
        }
        if (at == Text1) return; // handled by its returnPressed
    }
    Screen::keyPressEvent(event);
}

void frmwithdrawbook::lookUp()
{
    const QString no = values::trimSpaces(Text1->text());
    Label4->clear();
    Connection& db = Module1::db_conn;
    if (!lending::bookExists(db, no)) {
        lblstatus->refuse(u"没有书籍编号为“%1”的图书"_qs.arg(textrules::escaped(no)));
        Text1->selectAll();
        return;
    }
    const QString title = records::bookTitle(db, no);
    QString state;
    if (const std::optional<withdrawals::Withdrawal> w = withdrawals::find(db, no)) {
        state = u"已注销（%1，%2）"_qs.arg(w->reason, w->date);
    } else if (const std::optional<lending::Loan> loan = lending::loanOfBook(db, no)) {
        // A lent book can only go as 遗失, which ends its loan.
        state = u"借给读者 %1（%2），应还日期 %3；只能按“遗失”注销，注销时结束这次借阅"_qs.arg(
            loan->readerNo, loan->readerName, values::formatDate(loan->due));
        Combo1->setCurrentText(withdrawals::kLost);
    } else {
        state = u"在架"_qs;
    }
    Label4->setText(u"%1《%2》：%3"_qs.arg(no, title, state));
    lblstatus->clearStatus();
    // The focus stays: a second scan replaces the number, and Tab goes on to 原因.
    Text1->selectAll();
}

void frmwithdrawbook::attempt(const std::function<void()>& step)
{
    try {
        step();
    } catch (const DbError& e) {
        // The library's refusal (no such book, withdrawn already, lent…):
        // said inline, and the box is ready for the next number.
        lblstatus->refuse(e.description());
        Text1->setFocus();
        Text1->selectAll();
    }
}

void frmwithdrawbook::withdrawNow()
{
    // The button is disabled for other rights; the check stays with the write.
    if (!maySystem()) {
        lblstatus->refuse(u"只有管理员可以注销图书"_qs);
        return;
    }
    const QString no = values::trimSpaces(Text1->text());
    if (no.isEmpty()) {
        lblstatus->refuse(u"请输入要注销的图书编号"_qs);
        Text1->setFocus();
        return;
    }
    attempt([&] {
        const QString reason = Combo1->currentText();
        const withdrawals::Result r = withdrawals::withdraw(Module1::db_conn, no, reason, Text2->text());
        QString said = u"已注销《%1》（%2）"_qs.arg(r.title, reason);
        if (r.ended)
            said += u"；借给读者 %1（%2）的借阅已结束，在借阅历史中记为遗失"_qs.arg(r.ended->loan.readerNo,
                                                                             r.ended->loan.readerName);
        reload();
        lblstatus->say(said);
        Text1->clear();
        Text2->clear();
        Label4->clear();
        Text1->setFocus();
    });
}

void frmwithdrawbook::undoNow()
{
    if (!maySystem()) {
        lblstatus->refuse(u"只有管理员可以撤销注销"_qs);
        return;
    }
    const QString no = values::trimSpaces(Text1->text());
    if (no.isEmpty()) {
        lblstatus->refuse(u"请输入要撤销注销的图书编号"_qs);
        Text1->setFocus();
        return;
    }
    attempt([&] {
        withdrawals::undo(Module1::db_conn, no);
        reload();
        lblstatus->say(u"已撤销书籍编号为“%1”的图书的注销，它又可以借出了"_qs.arg(no));
        Text1->clear();
        Label4->clear();
        Text1->setFocus();
    });
}

void frmwithdrawbook::reload()
{
    rows_ = withdrawals::list(Module1::db_conn);
    const QSignalBlocker quiet(DataGrid1);
    DataGrid1->clearContents();
    DataGrid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const withdrawals::Listed& l = rows_[size_t(r)];
        const QStringList t{l.w.bookNo, l.title, l.w.reason, l.w.date, l.w.by, l.w.note};
        for (int c = 0; c < t.size(); ++c) DataGrid1->setItem(r, c, new QTableWidgetItem(t[c]));
    }
    DataGrid1->setCurrentCell(-1, -1);
    DataGrid1->resizeColumnsToContents();
    Label5->say(u"共 %1 册已注销的图书"_qs.arg(rows_.size()));
}
