/*
 * Looks up a book by its number, withdraws it or takes a withdrawal back, and lists the withdrawn
 * books. Text1 is the one source of the number: typing, scanning and choosing a row all fill it,
 * and lookUp and both writes read it from there. A write runs inside attempt, which turns a
 * DbError into an inline refusal; on success it reloads the list, reports and empties the number
 * box. Row r of the grid is rows_[r], and reload keeps the two in step.
 */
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

using namespace Qt::StringLiterals;

namespace {
// The constructor and both writes ask the same question here, so the state of the buttons and the
// checks at the writes follow one rule.
bool maySystem() { return Module1::may(rights::Action::Withdraw); }
} // namespace

frmwithdrawbook::frmwithdrawbook() : Screen(u"frmwithdrawbook"_s, tr("注销图书"))
{
    setDesign(10800, 7800, Placement::Centred, true);
    Text1 = textBox(u"Text1"_s);
    Text1->setPlaceholderText(tr("扫描图书条码，或输入编号后按回车"));
    Combo1 = new QComboBox;
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->addItems(withdrawals::reasons());
    Text2 = textBox(u"Text2"_s);
    Label4 = valueLabel(u"Label4"_s);
    Label4->setWordWrap(true);
    Command1 = pushButton(u"Command1"_s, tr("注销"));
    Command2 = pushButton(u"Command2"_s, tr("撤销注销"));
    Command3 = pushButton(u"Command3"_s, tr("关闭"));
    // No default button: Enter in the number box looks up, and writing
    // takes a press of its button (Enter on a focused button presses it).
    for (QPushButton* b : {Command1, Command2, Command3}) b->setAutoDefault(false);
    if (!maySystem()) {
        for (QPushButton* b : {Command1, Command2}) {
            b->setEnabled(false);
            b->setToolTip(tr("只有管理员可以注销图书或撤销注销"));
        }
    }
    lblstatus = new StatusLine(u"lblstatus"_s, tr("注销结果"));
    lblstatus->setWordWrap(true);

    QGridLayout* form = twoColumnForm({{u"Label1"_s, tr("图书编号"), Text1, 0, 0},
                                       {u"Label2"_s, tr("原因"), Combo1, 0, 1},
                                       {u"Label3"_s, tr("备注"), Text2, 1, 0, 2}});

    // The six columns follow the order of the string list built in reload; change both together.
    DataGrid1 = new QTableWidget(0, 6);
    DataGrid1->setObjectName(u"DataGrid1"_s);
    DataGrid1->setHorizontalHeaderLabels({tr("书籍编号"), tr("书名"), tr("注销原因"), tr("注销日期"), tr("经办"), tr("备注")});
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid1->verticalHeader()->setVisible(false);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    DataGrid1->setAccessibleName(tr("已注销的图书"));
    auto* fraList = frame(u"Frame1"_s, tr("已注销的图书"), DataGrid1);
    Label5 = new StatusLine(u"Label5"_s, tr("已注销的图书册数"));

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
        // Enter in an empty or blank box does nothing, rather than reporting an unknown book.
        // lookUp catches nothing itself, so it runs through guarded.
        if (!values::trimSpaces(Text1->text()).isEmpty()) guarded([this] { lookUp(); });
    });
    // textEdited comes only from editing by the user, not from setText or clear. A description
    // thus disappears as soon as its number is changed by hand, while a row that sets the number
    // keeps what lookUp writes.
    connect(Text1, &QLineEdit::textEdited, this, [this] { Label4->clear(); });
    onClick(Command1, [this] { withdrawNow(); });
    onClick(Command2, [this] { undoNow(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    // A row of the list is the book the buttons act on.
    connect(DataGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The row is -1 when no cell is current.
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
        // The buttons are not auto-default, so Enter on the focused one is turned into a click
        // here. The return also stops Enter on a disabled button from going further.
        if (auto* b = qobject_cast<QPushButton*>(at)) {
            if (b->isEnabled()) b->click();
            return;
        }
        // Enter in the other boxes moves on, as Tab would; it never writes.
        if (at == Combo1 || at == Text2) {
            focusNextChild();
            return;
        }
        // QLineEdit emits returnPressed and still lets the key travel on to its parent; without
        // this return Screen would handle the same Enter again.
        if (at == Text1) return; // handled by its returnPressed
    }
    Screen::keyPressEvent(event);
}

void frmwithdrawbook::lookUp()
{
    const QString no = values::trimSpaces(Text1->text());
    // Cleared before the checks, so that a refused number does not stay beside the description of
    // the book before it.
    Label4->clear();
    Connection& db = Module1::db_conn;
    if (!lending::bookExists(db, no)) {
        lblstatus->refuse(tr("没有图书编号为“%1”的图书").arg(textrules::escaped(no)));
        Text1->selectAll();
        return;
    }
    const QString title = records::bookTitle(db, no);
    QString state;
    // The withdrawal is asked for first, then the loan; a book with neither is taken to be on the
    // shelf.
    if (const std::optional<withdrawals::Withdrawal> w = withdrawals::find(db, no)) {
        state = tr("已注销（%1，%2）").arg(w->reason, w->date);
    } else if (const std::optional<lending::Loan> loan = lending::loanOfBook(db, no)) {
        // A lent book can only go as 遗失, which ends its loan.
        state = tr("借给读者 %1（%2），应还日期 %3；只能按“遗失”注销，注销时结束这次借阅").arg(
            loan->readerNo, loan->readerName, values::formatDate(loan->due));
        // The box is not editable, so this selects a matching entry and would change nothing if
        // kLost were not among the reasons. The user can still choose another one before the
        // write.
        Combo1->setCurrentText(withdrawals::kLost);
    } else {
        state = tr("在架");
    }
    // The three texts go in with one call, so a title that itself holds "%3" is not filled in as a
    // placeholder.
    Label4->setText(tr("%1《%2》：%3").arg(no, title, state));
    lblstatus->clearStatus();
    // The focus stays: a second scan replaces the number, and Tab goes on to 原因.
    Text1->selectAll();
}

void frmwithdrawbook::attempt(const std::function<void()>& step)
{
    // Only DbError is caught; anything else goes on to the caller. What follows the throwing call
    // inside step is skipped, so a refused number stays in the box, selected.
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
        lblstatus->refuse(tr("只有管理员可以注销图书"));
        return;
    }
    const QString no = values::trimSpaces(Text1->text());
    if (no.isEmpty()) {
        lblstatus->refuse(tr("请输入要注销的图书编号"));
        Text1->setFocus();
        return;
    }
    attempt([&] {
        const QString reason = Combo1->currentText();
        // Throws on a refusal, before any box is emptied, so that the reason and the note need not
        // be entered again.
        const withdrawals::Result r = withdrawals::withdraw(Module1::db_conn, no, reason, Text2->text());
        QString said = tr("已注销《%1》（%2）").arg(r.title, reason);
        // The message names the reader only when the withdrawal also ended a loan.
        if (r.ended)
            said += tr("；借给读者 %1（%2）的借阅已结束，在借阅历史中记为遗失").arg(r.ended->loan.readerNo,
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
        lblstatus->refuse(tr("只有管理员可以撤销注销"));
        return;
    }
    const QString no = values::trimSpaces(Text1->text());
    if (no.isEmpty()) {
        lblstatus->refuse(tr("请输入要撤销注销的图书编号"));
        Text1->setFocus();
        return;
    }
    attempt([&] {
        // Reason and note play no part in taking a withdrawal back, so Combo1 and Text2 are left
        // as they are.
        withdrawals::undo(Module1::db_conn, no);
        reload();
        lblstatus->say(tr("已撤销图书编号为“%1”的图书的注销，它又可以借出了").arg(no));
        Text1->clear();
        Label4->clear();
        Text1->setFocus();
    });
}

void frmwithdrawbook::reload()
{
    rows_ = withdrawals::list(Module1::db_conn);
    // Changing the rows can move the current cell. Unblocked, that signal would put a row's number
    // into Text1 and run lookUp, which clears the status line.
    const QSignalBlocker quiet(DataGrid1);
    DataGrid1->clearContents();
    DataGrid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const withdrawals::Listed& l = rows_[size_t(r)];
        const QStringList t{l.w.bookNo, l.title, l.w.reason, l.w.date, l.w.by, l.w.note};
        // The table owns its items: clearContents above deleted the old ones, and setItem takes
        // over each new one.
        for (int c = 0; c < t.size(); ++c) DataGrid1->setItem(r, c, new QTableWidgetItem(t[c]));
    }
    // No row stays current, so a click on any row, even the one chosen before, counts as a change
    // and looks its book up.
    DataGrid1->setCurrentCell(-1, -1);
    DataGrid1->resizeColumnsToContents();
    Label5->say(tr("共 %1 册已注销的图书").arg(rows_.size()));
}
