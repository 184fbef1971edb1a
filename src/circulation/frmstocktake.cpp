/*
 * Runs a stocktake: one is started for all books or chosen categories, books are scanned into it,
 * and it ends by being finished or cancelled. The stocktake itself lives in the database, where
 * other desks may scan into it or end it, so open_ is only this screen's view of it, and
 * loadState() brings that view and the buttons up to date. Scans adjust counts_ at once, and the
 * recount_ timer reads the true counts when scanning pauses. shown_ holds the report in the result
 * grid, which is also what the exports write, and offered_ the lent book that can be returned with
 * F3. Steps that end a stocktake pass its number along, so that a different one begun elsewhere is
 * not ended by mistake.
 */
#include "frmstocktake.h"
#include "exchange.h"
#include "filechooser.h"
#include "guard.h"
#include "lending.h"
#include "messages.h"
#include "module1.h"
#include "scanbox.h"
#include "statusline.h"
#include "values.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives the free functions below a tr() in the same translation context as the class.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(frmstocktake)
};
} // namespace

namespace {
// Empty for an empty title, so that messages built as number plus title show no empty brackets.
QString bookTitle(const QString& title) { return title.isEmpty() ? QString() : Texts::tr("《%1》").arg(title); }
using rights::Action;
} // namespace

// Builds the widgets and connections only; the database is first read in opening().
frmstocktake::frmstocktake() : Screen(u"frmstocktake"_s, tr("盘点"))
{
    setDesign(12600, 9000, Placement::Centred, true);

    Option1 = new QRadioButton(tr("全部图书"));
    Option1->setObjectName(u"Option1"_s);
    Option2 = new QRadioButton(tr("按图书类别"));
    Option2->setObjectName(u"Option2"_s);
    Option1->setChecked(true);
    List1 = new QListWidget;
    List1->setObjectName(u"List1"_s);
    List1->setAccessibleName(tr("盘点的图书类别"));
    List1->setMaximumHeight(twips(1500));
    // Matches Option1 being checked at the start. The toggled signal of Option2 switches it from
    // then on, and loadState() sets it again whenever the state changes.
    List1->setEnabled(false);
    Command1 = pushButton(u"Command1"_s, tr("开始盘点"));
    Label1 = valueLabel(u"Label1"_s);
    auto* fraScope = frame(u"Frame1"_s, tr("盘点范围"));
    auto* vs = new QVBoxLayout(fraScope);
    auto* options = new QHBoxLayout;
    options->addWidget(Option1);
    options->addWidget(Option2);
    options->addStretch(1);
    options->addWidget(Command1);
    vs->addLayout(options);
    vs->addWidget(List1);
    vs->addWidget(Label1);

    Text1 = textBox(u"Text1"_s);
    Text1->setPlaceholderText(tr("扫描图书条码，或输入编号后按回车"));
    Label4 = valueLabel(u"Label4"_s, u"0"_s);
    Label6 = valueLabel(u"Label6"_s, u"0"_s);
    Label8 = valueLabel(u"Label8"_s, u"0"_s);
    Label10 = valueLabel(u"Label10"_s, u"0"_s);
    lblstatus = new StatusLine(u"lblstatus"_s, tr("扫描结果"));
    List2 = new QListWidget;
    List2->setObjectName(u"List2"_s);
    List2->setAccessibleName(tr("最近的扫描"));
    auto* fraScan = frame(u"Frame2"_s, tr("扫描"));
    auto* vc = new QVBoxLayout(fraScan);
    auto* scanLine = new QHBoxLayout;
    scanLine->addWidget(buddyLabel(u"Label2"_s, tr("图书编号"), Text1));
    scanLine->addWidget(Text1, 1);
    vc->addLayout(scanLine);
    auto* countLine = new QHBoxLayout;
    // The counts are shown values: each caption is named with its number.
    for (auto [name, caption, value] : {std::tuple{u"Label3"_s, tr("应在架："), Label4},
                                        std::tuple{u"Label5"_s, tr("已扫描："), Label6},
                                        std::tuple{u"Label7"_s, tr("未找到："), Label8},
                                        std::tuple{u"Label9"_s, tr("借出中："), Label10}}) {
        QLabel* l = valueLabel(name, caption);
        countLine->addWidget(l);
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        // Room for several digits, so the captions to the right don't shift as a count grows.
        value->setMinimumWidth(twips(900));
        countLine->addWidget(value);
    }
    countLine->addStretch(1);
    vc->addLayout(countLine);
    Command9 = pushButton(u"Command9"_s, tr("为它还书"));
    Command9->setToolTip(tr("为借出中的这本书办理还书 (F3)"));
    Command9->setEnabled(false);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(lblstatus, 1);
    statusRow->addWidget(Command9);
    vc->addLayout(statusRow);
    vc->addWidget(List2, 1);

    DataGrid1 = new QTableWidget(0, 4);
    DataGrid1->setObjectName(u"DataGrid1"_s);
    DataGrid1->setHorizontalHeaderLabels({tr("结果"), tr("书籍编号"), tr("书名"), tr("类别")});
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->verticalHeader()->setVisible(false);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    DataGrid1->setAccessibleName(tr("盘点结果"));
    fraResult_ = frame(u"Frame3"_s, tr("盘点结果"), DataGrid1);

    DataGrid2 = new QTableWidget(0, 8);
    DataGrid2->setObjectName(u"DataGrid2"_s);
    // The counts before the times, so that they show without scrolling.
    DataGrid2->setHorizontalHeaderLabels({tr("盘点编号"), tr("范围"), tr("应在架"), tr("已扫描"), tr("未找到"), tr("借出中"),
                                          tr("开始时间"), tr("结束时间")});
    DataGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid2->verticalHeader()->setVisible(false);
    DataGrid2->horizontalHeader()->setStretchLastSection(true);
    DataGrid2->setAccessibleName(tr("已完成的盘点"));
    DataGrid2->setMaximumHeight(twips(2000));
    Command10 = pushButton(u"Command10"_s, tr("查看所选盘点的结果"));
    Command10->setToolTip(tr("显示所选盘点完成时的结果，可再导出 CSV 或存为 PDF"));
    Command10->setEnabled(false);
    auto* fraFinished = frame(u"Frame4"_s, tr("已完成的盘点"));
    auto* vf = new QVBoxLayout(fraFinished);
    vf->addWidget(DataGrid2);
    auto* finishedButtons = new QHBoxLayout;
    finishedButtons->addStretch(1);
    finishedButtons->addWidget(Command10);
    vf->addLayout(finishedButtons);

    Command2 = pushButton(u"Command2"_s, tr("查看结果"));
    Command2->setToolTip(tr("查看结果 (F5)"));
    Command3 = pushButton(u"Command3"_s, tr("完成盘点"));
    Command4 = pushButton(u"Command4"_s, tr("完成并注销未找到的图书"));
    Command4->setToolTip(tr("把全部未找到的图书注销为“遗失”，并完成盘点"));
    Command5 = pushButton(u"Command5"_s, tr("导出 CSV…"));
    Command6 = pushButton(u"Command6"_s, tr("存为 PDF…"));
    Command7 = pushButton(u"Command7"_s, tr("取消盘点"));
    Command8 = pushButton(u"Command8"_s, tr("关闭"));
    // No default button: Enter in the scan box scans, on a button presses
    // it, and elsewhere starts a stocktake when none is open (below).
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command5, Command6, Command7, Command8, Command9, Command10})
        b->setAutoDefault(false);
    setCancelButton(Command8);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(fraScope);
    left->addWidget(fraScan, 1);
    columns->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(fraFinished);
    right->addWidget(fraResult_, 1);
    columns->addLayout(right, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(columns, 1);
    v->addLayout(centredRow({Command2, Command3, Command4, Command5, Command6, Command7, Command8}));
    tabChain({Option1, Option2, List1, Command1, Text1, Command9, List2, DataGrid2, Command10, DataGrid1, Command2, Command3,
              Command4, Command5, Command6, Command7, Command8});

    recount_ = new QTimer(this);
    // Every scan starts the timer anew, so it fires once, 1.5 seconds after the last one: scans at
    // 0, 1 and 2 seconds give a single recount at 3.5 seconds.
    recount_->setSingleShot(true);
    recount_->setInterval(1500);
    connect(recount_, &QTimer::timeout, this, [this] {
        // Finished or cancelled at another desk meanwhile (perhaps another
        // begun since): the screen says so.
        guarded([this] {
            // The numbers are compared, not just whether something is open. If this screen shows
            // 12 while another desk has finished it and begun 13, the counts of 13 must not appear
            // under the heading of 12, so loadState() takes over 13 as a whole.
            const std::optional<stocktake::Open> now = stocktake::current(Module1::db_conn);
            now && open_ && now->no == open_->no ? refreshCounts() : loadState();
        });
    });

    connect(Option2, &QRadioButton::toggled, List1, &QWidget::setEnabled);
    onClick(Command1, [this] { startNow(); });
    // A failure is said on the line; the box is then ready for the next scan.
    scanbox::take(Text1, lblstatus, [this] {
        // scanNow() deals with NotOpen itself; what arrives here is any other failure, such as one
        // from the database.
        try {
            scanNow();
        } catch (...) {
            // Finished or cancelled at another desk, perhaps: the screen says which.
            guarded([this] { loadState(); });
            // Passed on so that scanbox::take still learns of the failure; swallowed here, the
            // scan would seem to have gone through.
            throw;
        }
    });
    // Said on the line too: a scan may follow the press at once.
    connect(Command9, &QPushButton::clicked, this, [this] { scanbox::inlined(lblstatus, [this] { takeOffer(); }); });
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    // click() does nothing on a disabled button, so F3 has no effect unless a lent book is on
    // offer.
    connect(f3, &QShortcut::activated, Command9, &QPushButton::click);
    onClick(Command2, [this] { showResults(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, Command2, &QPushButton::click);
    onClick(Command3, [this] { finishNow(false); });
    onClick(Command4, [this] { finishNow(true); });
    onClick(Command5, [this] { exportCsv(); });
    onClick(Command6, [this] { exportPdf(); });
    onClick(Command7, [this] { cancelNow(); });
    onClick(Command10, [this] { showFinished(); });
    connect(DataGrid2, &QTableWidget::itemSelectionChanged, this, [this] {
        // Depends on loadFinished(), which writes "-" into the count columns of a stocktake
        // without kept counts; column 2 is the first of them. If the columns are reordered, this
        // index has to move too.
        const auto rows = DataGrid2->selectionModel()->selectedRows();
        // Those finished before reports were kept have no counts, and nothing to show.
        Command10->setEnabled(!rows.isEmpty() && DataGrid2->item(rows.front().row(), 2)->text() != u"-"_s);
    });
    // Sent through the button, so a double click on a row without kept counts does nothing.
    connect(DataGrid2, &QTableWidget::itemDoubleClicked, Command10, &QPushButton::click);
    connect(Command8, &QPushButton::clicked, this, &QWidget::close);
}

// Appends the categories to List1 without clearing it, so it expects the list to be empty. A
// stocktake that is already open, whichever desk began it, is picked up and continued.
void frmstocktake::opening()
{
    for (const QString& c : stocktake::categories(Module1::db_conn)) {
        auto* item = new QListWidgetItem(c, List1);
        // Without the selectable flag a category is chosen by its check mark alone, which is what
        // startNow() reads.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    loadState();
    if (open_) lblstatus->say(tr("继续盘点 %1：请扫描图书").arg(open_->no));
}

// Enter goes to the focused button first, then to the list of finished stocktakes, and only then
// starts a new one. With the focus on Option2 it starts a stocktake if none is open; with one open
// it does nothing. The event is accepted in every case, so the base class never sees Enter and
// cannot press a button of its own choosing.
void frmstocktake::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) b->click();
        else if (focusWidget() == DataGrid2) Command10->click();
        else if (focusWidget() != Text1 && !open_ && Command1->isEnabled()) Command1->click();
        event->accept();
        return;
    }
    Screen::keyPressEvent(event);
}

// The one place that reads which stocktake is open and sets the controls to match. Call it after
// anything that may have begun or ended one, here or at another desk. It moves the focus, to the
// scan box when a stocktake is open and to the scope options when none is. shown_ is left alone,
// so a report stays on view and exportable after its stocktake has ended.
void frmstocktake::loadState()
{
    open_ = stocktake::current(Module1::db_conn);
    const bool open = open_.has_value();
    for (QWidget* w : std::initializer_list<QWidget*>{Option1, Option2}) w->setEnabled(!open);
    Command1->setEnabled(!open && Module1::may(Action::StartStocktake));
    List1->setEnabled(!open && Option2->isChecked());
    // A disabled list keeps no current row that screen readers would call focused.
    if (open) List1->setCurrentIndex({});
    for (QWidget* w : std::initializer_list<QWidget*>{Text1, Command2}) w->setEnabled(open);
    // What the right may not do is not offered (the data layer refuses it too).
    Command3->setEnabled(open && Module1::may(Action::FinishStocktake));
    // Needs both rights, as this button finishes the stocktake and withdraws the missing books in
    // one step.
    Command4->setEnabled(open && Module1::may(Action::FinishStocktake) && Module1::may(Action::Withdraw));
    Command7->setEnabled(open && Module1::may(Action::CancelStocktake));
    // Follows the report on view and not the open stocktake: a finished one can be exported while
    // none is open.
    Command5->setEnabled(shown_.has_value());
    Command6->setEnabled(shown_.has_value());
    loadFinished();
    if (open) {
        Label1->setText(tr("盘点 %1 进行中：%2 开始，范围：%3").arg(open_->no).arg(open_->started, stocktake::scopeText(*open_)));
        refreshCounts();
        Text1->setFocus();
    } else {
        // A recount still pending would find nothing open, run loadState() again and pull the
        // focus back to Option1 while the user is elsewhere.
        recount_->stop();
        Label1->setText(tr("没有正在进行的盘点：选择范围后按“开始盘点”"));
        for (QLabel* l : {Label4, Label6, Label8, Label10}) l->setText(u"-"_s);
        offered_.clear();
        Command9->setEnabled(false);
        Option1->setFocus();
    }
}

// Wraps a step that throws NotOpen when the stocktake has ended meanwhile. The exception is thrown
// again after the reload, so the caller stops there too; in finishNow() and cancelNow() nothing
// after the wrapped step runs. Other exceptions pass through without a reload.
void frmstocktake::reloadIfRefused(const std::function<void()>& step)
{
    try {
        step();
    } catch (const stocktake::NotOpen&) {
        // What is open now is shown; the refusal goes on to its box.
        loadState();
        throw;
    }
}

void frmstocktake::refreshCounts()
{
    // The full read below makes a pending recount pointless.
    recount_->stop();
    showCounts(stocktake::counts(Module1::db_conn));
}

void frmstocktake::showCounts(const stocktake::Counts& c)
{
    // c may be counts_ itself, since scanNow() and takeOffer() change it in place and pass it in;
    // the assignment then changes nothing.
    counts_ = c;
    Label4->setText(QString::number(c.expected));
    Label6->setText(QString::number(c.scanned));
    Label8->setText(QString::number(c.missing));
    // The caption is repeated in the accessible name, so that a screen reader says what the number
    // counts and not the bare digits.
    Label4->setAccessibleName(tr("应在架 %1").arg(c.expected));
    Label6->setAccessibleName(tr("已扫描 %1").arg(c.scanned));
    Label8->setAccessibleName(tr("未找到 %1").arg(c.missing));
    Label10->setText(QString::number(c.lent));
    Label10->setAccessibleName(tr("借出中 %1").arg(c.lent));
}

// An empty category list stands for all books. That is why choosing by category with nothing
// checked is turned back here: passed on, it would start a stocktake of the whole library.
void frmstocktake::startNow()
{
    QStringList categories;
    if (Option2->isChecked()) {
        for (int i = 0; i < List1->count(); ++i)
            if (List1->item(i)->checkState() == Qt::Checked) categories << List1->item(i)->text();
        if (categories.isEmpty()) {
            msg::warning(tr("请至少勾选一个图书类别，或选择“全部图书”"), msg::Title::Default);
            List1->setFocus();
            return;
        }
    }
    const qint64 no = stocktake::start(Module1::db_conn, categories);
    // The recent scans belong to the stocktake before this one.
    List2->clear();
    // Has to come before the message, which reads the scope from open_; until this call open_ is
    // still empty.
    loadState();
    lblstatus->say(tr("已开始盘点 %1（%2）：请扫描图书").arg(no).arg(stocktake::scopeText(*open_)));
}

// Newest first, with the oldest dropped beyond kRecent. takeItem() hands the item over to the
// caller, hence the delete.
void frmstocktake::noteScan(const QString& text)
{
    List2->insertItem(0, text);
    while (List2->count() > kRecent) delete List2->takeItem(List2->count() - 1);
}

// Stores one scan, then updates the line, the counts and the recent list from its outcome. A
// refused number or a stocktake that has ended leaves early: nothing is noted or counted, and the
// text stays selected so that the next scan overwrites it. Every other outcome is noted and
// restarts the recount timer.
void frmstocktake::scanNow()
{
    if (!open_) return;
    // The number leaves the box only once its scan is stored (or refused),
    // and goes into the stocktake this screen shows, or none.
    stocktake::Scan s;
    try {
        s = stocktake::scanOne(Module1::db_conn, open_->no, Text1->text());
    } catch (const stocktake::NotOpen& e) {
        loadState();
        lblstatus->refuse(e.description());
        Text1->setFocus();
        Text1->selectAll();
        return;
    }
    Text1->setFocus();
    if (s.seen != stocktake::Seen::Refused) Text1->clear();
    // An offer is for the book scanned just before; the next scan ends it.
    if (s.seen != stocktake::Seen::Refused) offered_.clear(), Command9->setEnabled(false);
    // Only the counts that surely change are adjusted here. With 500 expected, 120 scanned and 380
    // missing, a counted book gives 121 and 379 and leaves 500 as it is; a lent book raises only
    // the lent count. The default outcomes change no count until the recount.
    switch (s.seen) {
    case stocktake::Seen::Counted:
        // Both values go in with one arg() call. Chained calls would treat a "%2" inside a book
        // number as the next placeholder and put the title there.
        lblstatus->say(tr("%1%2：已计入").arg(s.bookNo, bookTitle(s.title)));
        ++counts_.scanned;
        --counts_.missing;
        break;
    case stocktake::Seen::Lent:
        ++counts_.lent;
        // Also writes the status line, which noteScan() below copies into the recent list; a new
        // case must set the line before it breaks.
        offerReturn(s.bookNo, s.title);
        break;
    case stocktake::Seen::Refused:
        // Not stored: the number stays in the box to be corrected.
        Text1->selectAll();
        lblstatus->refuse(s.warning());
        return;
    default:
        lblstatus->refuse(s.bookNo + bookTitle(s.title) + tr("：") + s.what());
        break;
    }
    noteScan(lblstatus->text());
    // Counted as it goes; all of it read again (other desks' scans too)
    // once the scanner pauses, which at scanner speed would lag behind.
    showCounts(counts_);
    // Restarted by each scan, so that no full count runs while scans follow closely.
    recount_->start();
}

// Tells who has the book and arms F3 for it. The reader and due date are left out if no loan is
// found, but the offer still stands; takeOffer() then reports that there is nothing to return.
// scanNow() clears the earlier offer before it calls this.
void frmstocktake::offerReturn(const QString& bookNo, const QString& title)
{
    const std::optional<lending::Loan> loan = lending::loanOfBook(Module1::db_conn, bookNo);
    const QString who = loan ? tr("（读者：%1，应还日期 %2）").arg(loan->readerName, values::formatDate(loan->due)) : QString();
    lblstatus->refuse(tr("%1%2：借出中%3，按 F3 为它还书").arg(bookNo, bookTitle(title), who));
    offered_ = bookNo;
    Command9->setEnabled(true);
    Command9->setToolTip(tr("为 %1 办理还书 (F3)").arg(bookNo));
}

void frmstocktake::takeOffer()
{
    // Whatever happens, the next scan finds the cursor in the box.
    struct Back {
        frmstocktake* s;
        ~Back() { s->Text1->setFocus(); }
    } refocus{this};
    // Emptied before the return is tried, so that a second press, or one after a failure, cannot
    // return the same book again. Another attempt needs a new scan.
    const QString bookNo = std::exchange(offered_, {});
    Command9->setEnabled(false);
    if (bookNo.isEmpty()) return;
    const std::optional<lending::BookReturn> back = lending::returnBook(Module1::db_conn, bookNo);
    // No loan any more, for instance because another desk has taken the book back since the scan.
    // The counts are left as they are.
    if (!back) {
        lblstatus->refuse(tr("%1：已不在借出记录中，未办理还书").arg(bookNo));
        return;
    }
    const QString said = tr("%1%2：已还书（读者：%3），已计入").arg(bookNo, bookTitle(back->loan.title), back->loan.readerName);
    // Kept for a reader waiting for its title: the book goes to the 预约架, said with the warning tone.
    if (back->facts.trap) lblstatus->refuse(said + tr("。") + holds::trapText(*back->facts.trap));
    else lblstatus->say(said);
    noteScan(lblstatus->text());
    // On the shelf now, and scanned already: found.
    --counts_.lent;
    ++counts_.expected;
    ++counts_.scanned;
    showCounts(counts_);
    recount_->start();
}

// Fills the list of finished stocktakes from scratch. The cells must keep the order of the
// headings set in the constructor, as other methods read column 0 as the number and column 2 as
// the mark for missing counts.
void frmstocktake::loadFinished()
{
    const std::vector<stocktake::Finished> done = stocktake::finishedOnes(Module1::db_conn);
    DataGrid2->clearContents();
    DataGrid2->setRowCount(int(done.size()));
    for (int i = 0; i < int(done.size()); ++i) {
        const stocktake::Finished& f = done[size_t(i)];
        QStringList cells{QString::number(f.stocktake.no), stocktake::scopeText(f.stocktake)};
        // The zeros only stand in so that the loop has something to run over; without kept counts
        // each cell gets "-" and no zero is shown.
        const stocktake::Counts c = f.counts.value_or(stocktake::Counts{});
        for (int n : {c.expected, c.scanned, c.missing, c.lent}) cells << (f.counts ? QString::number(n) : u"-"_s);
        cells << f.stocktake.started << f.finished;
        for (int col = 0; col < int(cells.size()); ++col) DataGrid2->setItem(i, col, new QTableWidgetItem(cells[col]));
    }
    DataGrid2->resizeColumnsToContents();
    // Off until a selection change in the refilled list turns it on again.
    Command10->setEnabled(false);
}

void frmstocktake::showFinished()
{
    const auto rows = DataGrid2->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // Column 0 holds the bare number written by loadFinished(); any text added to that cell would
    // make toLongLong() return 0.
    const qint64 no = DataGrid2->item(rows.front().row(), 0)->text().toLongLong();
    // The live counts stay those of the open stocktake, if there is one.
    showRows(stocktakereport::readKept(Module1::db_conn, no), !open_);
    // Reads shown_, which showRows() has just set.
    lblstatus->say(tr("已完成的盘点 %1（%2 结束）：应在架 %3，已扫描 %4，未找到 %5，结果 %6 行").arg(no)
                       .arg(shown_->finished)
                       .arg(shown_->counts.expected)
                       .arg(shown_->counts.scanned)
                       .arg(shown_->counts.missing)
                       .arg(shown_->rows.size()));
}

// Puts a report into the result grid and keeps it in shown_, so that the exports write the same
// rows the user sees. With live set, its counts also replace those in the scan frame.
void frmstocktake::showRows(const stocktakereport::Report& r, bool live)
{
    shown_ = r;
    DataGrid1->clearContents();
    DataGrid1->setRowCount(int(r.rows.size()));
    for (int i = 0; i < int(r.rows.size()); ++i) {
        const stocktake::Row& row = r.rows[size_t(i)];
        const QString cells[] = {row.result, row.bookNo, row.title, row.category};
        for (int c = 0; c < 4; ++c) DataGrid1->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    DataGrid1->resizeColumnsToContents();
    // An empty end time means the report is of a stocktake still open.
    fraResult_->setTitle(r.finished.isEmpty() ? tr("盘点结果（盘点 %1）").arg(r.stocktake.no)
                                              : tr("盘点结果（盘点 %1，%2 结束）").arg(r.stocktake.no).arg(r.finished));
    if (live) {
        // The report's counts were read along with its rows, so a recount still waiting is
        // dropped.
        recount_->stop();
        showCounts(r.counts);
    }
    Command5->setEnabled(true);
    Command6->setEnabled(true);
}

void frmstocktake::showResults()
{
    showRows(stocktakereport::read(Module1::db_conn));
    lblstatus->say(tr("盘点 %1：应在架 %2，已扫描 %3，未找到 %4，结果 %5 行").arg(shown_->stocktake.no)
                       .arg(shown_->counts.expected)
                       .arg(shown_->counts.scanned)
                       .arg(shown_->counts.missing)
                       .arg(shown_->rows.size()));
}

// Checks, asks, then finishes, and tests the number again at each stage, because another desk can
// end the stocktake at any point, even while the question is on screen. After success the grid
// shows the report kept at the end and not the one read for the question.
void frmstocktake::finishNow(bool markMissing)
{
    if (!open_) return;
    // Copied, because a refused step runs loadState(), which may replace or empty open_.
    const qint64 no = open_->no;
    // The question names the stocktake this screen shows, and only that one ends.
    reloadIfRefused([no] { stocktake::checkOpen(Module1::db_conn, no); });
    stocktakereport::Report r = stocktakereport::read(Module1::db_conn);
    // read() takes whichever stocktake is open. If 12 ended after the check above and 13 was
    // begun, the report is of 13; checking 12 once more raises the refusal before a question with
    // the wrong figures can appear.
    if (r.stocktake.no != no) reloadIfRefused([no] { stocktake::checkOpen(Module1::db_conn, no); });
    const QString question =
        markMissing ? tr("把盘点 %1 未找到的 %2 本图书注销为“遗失”，并完成盘点吗？\n注销的图书不能再借出。").arg(r.stocktake.no).arg(r.counts.missing)
                    : tr("完成盘点 %1 吗？\n应在架 %2，已扫描 %3，未找到 %4。完成后不能再扫描。").arg(r.stocktake.no)
                          .arg(r.counts.expected)
                          .arg(r.counts.scanned)
                          .arg(r.counts.missing);
    if (!msg::question(question, msg::Title::Default)) return;
    int marked = 0;
    // marked is the number finish() really withdrew. The closing message uses it and not the
    // figure in the question, since another desk may have scanned a missing book in between.
    reloadIfRefused([&] { marked = stocktake::finish(Module1::db_conn, no, markMissing); });
    loadState();
    showRows(stocktakereport::readKept(Module1::db_conn, no)); // as kept at the end
    const QString done = markMissing ? tr("盘点 %1 已完成，%2 本未找到的图书已注销为“遗失”").arg(r.stocktake.no).arg(marked)
                                     : tr("盘点 %1 已完成").arg(r.stocktake.no);
    lblstatus->say(done);
    msg::plain(done + tr("。结果可导出为 CSV 或 PDF。"));
}

// Deletes the stocktake with its scans, after the same check of the number before and after the
// question as in finishNow().
void frmstocktake::cancelNow()
{
    if (!open_) return;
    const qint64 no = open_->no;
    reloadIfRefused([no] { stocktake::checkOpen(Module1::db_conn, no); });
    // Read afresh and not taken from counts_, so the question also counts scans made at other
    // desks.
    const stocktake::Counts c = stocktake::counts(Module1::db_conn);
    if (!msg::question(tr("取消盘点 %1 吗？它的扫描记录（已扫描 %2 本）将全部删除。").arg(no).arg(c.scanned),
                       msg::Title::Default))
        return;
    // Refused, nothing deleted, if it ended at another desk while the question was up.
    reloadIfRefused([&] { stocktake::cancel(Module1::db_conn, no); });
    // Cleared before loadState(), which decides from shown_ whether the export buttons are on.
    shown_.reset();
    DataGrid1->setRowCount(0);
    List2->clear();
    loadState();
    lblstatus->say(tr("已取消盘点 %1").arg(no));
}

// Writes the report on view, which may be an earlier stocktake than the open one; the suggested
// name carries its number, so report 12 becomes 盘点结果-12.csv. An empty file name ends the export
// with nothing written.
void frmstocktake::exportCsv()
{
    if (!shown_) return;
    const QString file = filechooser::saveAs(this, tr("导出盘点结果"), tr("盘点结果-%1.csv").arg(shown_->stocktake.no));
    if (file.isEmpty()) return;
    exchange::writeFile(file, stocktake::toCsv(shown_->rows), true);
    msg::plain(tr("已把 %1 行盘点结果导出到“%2”。").arg(shown_->rows.size()).arg(file));
}

// Works from the same report as exportCsv(), but passes the whole of it on and not just the rows.
// writePdf() returns the page count for the message.
void frmstocktake::exportPdf()
{
    if (!shown_) return;
    const QString file = filechooser::saveAs(this, tr("导出盘点结果"), tr("盘点结果-%1.pdf").arg(shown_->stocktake.no));
    if (file.isEmpty()) return;
    const int pages = stocktakereport::writePdf(file, *shown_, true);
    msg::plain(tr("已把 %1 行盘点结果导出到“%2”（%3 页）。").arg(shown_->rows.size()).arg(file).arg(pages));
}
