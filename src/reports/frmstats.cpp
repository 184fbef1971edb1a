/*
 * The statistics screen: it takes a period and a ranking length, computes the loan report and the
 * bureau's collection tables on a worker thread, and shows them as figures, charts and grids.
 * choose(), choosePupils() and the compute button lead to compute(), whose worker fills a shared
 * Job; when the thread has finished, show() and showBureau() copy the results into report_ and
 * bureau_. The export, save and print methods work from those stored results and do nothing while
 * they are null. setBusy() ties the buttons to the same state, so it has to run again whenever a
 * result arrives.
 */
#include "frmstats.h"
#include "printersetup.h"
#include "chartview.h"
#include "exchange.h"
#include "filechooser.h"
#include "guard.h"
#include "messages.h"
#include "module1.h"
#include "outputfile.h"
#include "records.h"
#include "statsreport.h"
#include "statusline.h"
#include "values.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScrollArea>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(frmstats)
};
} // namespace

namespace {

// One table of the report, read-only; a model instead of items, because
// 从未借出 can hold every book of a large library.
class TableModel : public QAbstractTableModel {
public:
    explicit TableModel(QObject* parent) : QAbstractTableModel(parent) {}
    void setTable(statistics::Table t)
    {
        // The reset pair must enclose the assignment: the views drop their indexes and selection
        // and ask for the new row and column counts afterwards. Swapping the table outside it
        // would leave them with indexes into rows that may be gone.
        beginResetModel();
        table_ = std::move(t);
        endResetModel();
    }
    const statistics::Table& table() const { return table_; }
    // A valid parent is a cell, and cells have no children here, so the count is 0; otherwise a
    // view could take the table for a tree.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(table_.rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(table_.columns.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        // Cells are read without a bounds check, so each row must have as many cells as there are
        // columns, and numeric one entry per column.
        if (role == Qt::DisplayRole) return table_.rows[size_t(index.row())][index.column()];
        if (role == Qt::TextAlignmentRole && table_.numeric[size_t(index.column())])
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < table_.columns.size()) return table_.columns[section];
        return {};
    }

private:
    statistics::Table table_;
};

// The cast is unchecked. It holds for the views in grids_ and bureauGrids_, which get a TableModel
// from tableGrid in the constructor; do not pass a view with another model or with none.
TableModel* modelOf(QTableView* v) { return static_cast<TableModel*>(v->model()); }

// The worker's part: the figures from a connection of its own.
struct Job {
    QString library;
    statistics::Options options;
    statistics::Report report;
    collection::Bureau bureau;
    QString error; // empty when the report is there
};
} // namespace

void frmstats::setPrinterSetup(PrinterSetup setup) { printersetup::replace(std::move(setup)); }

// Gives the first and last day, both included, of a period seen from today. The running periods
// end today rather than at their calendar end; only LastYear is a complete one. On 2024-05-10
// Month gives 2024-05-01 to 2024-05-10, and LastYear 2023-01-01 to 2023-12-31.
std::pair<QDate, QDate> frmstats::quickPeriod(Quick quick, const QDate& today)
{
    const int y = today.year();
    switch (quick) {
    case Quick::Month:
        return {QDate(y, today.month(), 1), today};
    case Quick::Term:
        // Spring term 1 Feb–31 Jul; autumn term 1 Aug–31 Jan.
        if (today.month() >= 2 && today.month() <= 7) return {QDate(y, 2, 1), today};
        // January belongs to the autumn term that began the year before: 2024-01-15 gives
        // 2023-08-01 to 2024-01-15, while 2024-09-10 gives 2024-08-01 to 2024-09-10.
        return {QDate(today.month() == 1 ? y - 1 : y, 8, 1), today};
    case Quick::Year:
        return {QDate(y, 1, 1), today};
    case Quick::LastYear:
        return {QDate(y - 1, 1, 1), QDate(y - 1, 12, 31)};
    }
    return {today, today};
}

frmstats::frmstats() : Screen(u"frmstats"_s, tr("统计"))
{
    setDesign(13500, 9600, Placement::Centred, true);
    auto dateBox = [](const QString& name) {
        auto* d = new QDateEdit;
        d->setObjectName(name);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
        d->setCalendarPopup(true);
        d->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
        return d;
    };
    Text1 = dateBox(u"Text1"_s);
    Text2 = dateBox(u"Text2"_s);
    Text3 = new QSpinBox;
    Text3->setObjectName(u"Text3"_s);
    Text3->setRange(1, 10000);
    Text3->setValue(20);
    Command1 = pushButton(u"Command1"_s, tr("本月"));
    Command2 = pushButton(u"Command2"_s, tr("本学期"));
    Command3 = pushButton(u"Command3"_s, tr("本年"));
    Command4 = pushButton(u"Command4"_s, tr("去年"));
    Command5 = pushButton(u"Command5"_s, tr("统计"));
    Command5->setDefault(true);
    Command2->setToolTip(tr("春季学期 2 月 1 日至 7 月 31 日，秋季学期 8 月 1 日至次年 1 月 31 日（到今天为止）"));

    auto* period = new QHBoxLayout;
    period->addWidget(buddyLabel(u"Label2"_s, tr("开始日期"), Text1));
    period->addWidget(Text1);
    period->addWidget(buddyLabel(u"Label3"_s, tr("结束日期"), Text2));
    period->addWidget(Text2);
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) period->addWidget(b);
    period->addWidget(buddyLabel(u"Label4"_s, tr("排行条数"), Text3));
    period->addWidget(Text3);
    period->addStretch(1);
    period->addWidget(Command5);

    Label1 = new StatusLine(u"Label1"_s, tr("统计"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setRange(0, 0); // busy: no measure of how far
    ProgressBar1->setAccessibleName(tr("正在统计"));
    ProgressBar1->setMaximumWidth(twips(2400));
    ProgressBar1->hide();
    auto* status = new QHBoxLayout;
    status->addWidget(Label1, 1);
    status->addWidget(ProgressBar1);

    auto* over = frame(u"Frame1"_s, tr("总览"));
    auto* grid = new QGridLayout(over);
    // One figure per row of the overview table, captioned as the table names it.
    const statistics::Table overviewRows = statistics::tables(statistics::Report{})[0];
    // The tables of an empty report serve as the template for captions and their number. show()
    // later fills label i from row i of the same table, so a computed report must give the
    // overview at least these rows, in this order.
    for (int i = 0; i < int(overviewRows.rows.size()); ++i) {
        QLabel* value = valueLabel(u"Value%1"_s.arg(i + 1), tr("—"));
        QFont f = value->font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        f.setBold(true);
        value->setFont(f);
        value->setAlignment(Qt::AlignCenter);
        auto* caption = new QLabel(overviewRows.rows[size_t(i)][0]);
        caption->setAlignment(Qt::AlignCenter);
        value->setAccessibleName(caption->text());
        grid->addWidget(value, 0, i);
        grid->addWidget(caption, 1, i);
        overview_.push_back(value);
    }

    Chart1 = new ChartView(u"Chart1"_s);
    Chart2 = new ChartView(u"Chart2"_s);
    Command6 = pushButton(u"Command6"_s, tr("保存图表…"));
    Command7 = pushButton(u"Command7"_s, tr("保存图表…"));
    Command6->setAccessibleName(tr("保存每月借阅图表"));
    Command7->setAccessibleName(tr("保存图书类别图表"));
    // The category chart has a row per category and scrolls when they
    // are more than its place shows.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"Scroll2"_s);
    scroll->setWidget(Chart2);
    // The chart follows the width of the scroll area, but its height cannot go below the minimum
    // set by ChartView::fitHeight(). That minimum is what makes the area scroll once there are too
    // many rows.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* charts = new QHBoxLayout;
    for (auto [c, b] : {std::pair<QWidget*, QPushButton*>{Chart1, Command6}, std::pair<QWidget*, QPushButton*>{scroll, Command7}}) {
        auto* col = new QVBoxLayout;
        col->addWidget(c, 1);
        col->addWidget(b, 0, Qt::AlignRight);
        charts->addLayout(col, 1);
    }

    Tab1 = new QTabWidget;
    Tab1->setObjectName(u"Tab1"_s);
    int gridNo = 0;
    // Makes the view and its model for one table and adds them as a tab. gridNo is captured by
    // reference and shared by both tab widgets, so the DataGrid numbers run on from the report's
    // grids into the bureau's without repeating an object name.
    const auto tableGrid = [&gridNo](QTabWidget* tabs, const statistics::Table& t) {
        auto* v = new QTableView;
        v->setObjectName(u"DataGrid%1"_s.arg(++gridNo));
        auto* m = new TableModel(v);
        m->setTable(t);
        v->setModel(m);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->verticalHeader()->setVisible(false);
        v->horizontalHeader()->setStretchLastSection(true);
        v->setAccessibleName(t.name);
        tabs->addTab(v, t.name);
        return v;
    };
    // grids_[i], tab i of Tab1 and entry i of statistics::tables() are the same table. show() and
    // exportTable() rely on that order, so no other tab may be put before or between these.
    for (const statistics::Table& t : statistics::tables(statistics::Report{})) grids_.push_back(tableGrid(Tab1, t));

    // The collection as an education bureau counts it: one more tab, its
    // tables in tabs of their own, the pupils' categories beside them.
    auto* bureauPage = new QWidget;
    bureauPage->setObjectName(u"Page1"_s);
    List1 = new QListWidget;
    List1->setObjectName(u"List1"_s);
    List1->setToolTip(tr("勾选的读者类别的读者人数是“生均藏书”的学生人数"));
    Tab2 = new QTabWidget;
    Tab2->setObjectName(u"Tab2"_s);
    for (const statistics::Table& t : collection::tables(collection::Bureau{})) bureauGrids_.push_back(tableGrid(Tab2, t));
    Command12 = pushButton(u"Command12"_s, tr("导出 CSV…"));
    Command12->setToolTip(tr("每张表一个 CSV 文件，写入一个文件夹"));
    Command13 = pushButton(u"Command13"_s, tr("存为工作簿…"));
    Command13->setToolTip(tr("五张表存为一个 .xlsx 工作簿，每张表一页"));
    Command14 = pushButton(u"Command14"_s, tr("存为 PDF…"));
    Command15 = pushButton(u"Command15"_s, tr("打印…"));
    Command12->setAccessibleName(tr("导出藏书统计 CSV"));
    Command14->setAccessibleName(tr("藏书统计存为 PDF"));
    Command15->setAccessibleName(tr("打印藏书统计"));
    auto* bureauLayout = new QGridLayout(bureauPage);
    bureauLayout->addWidget(buddyLabel(u"Label5"_s, tr("学生的读者类别"), List1), 0, 0);
    bureauLayout->addWidget(List1, 1, 0);
    bureauLayout->addWidget(Tab2, 0, 1, 2, 1);
    bureauLayout->setColumnStretch(1, 1);
    auto* bureauButtons = new QHBoxLayout;
    bureauButtons->addStretch(1);
    for (QPushButton* b : {Command12, Command13, Command14, Command15}) bureauButtons->addWidget(b);
    bureauLayout->addLayout(bureauButtons, 2, 0, 1, 2);
    // Added after the report's grids, so its index equals grids_.size(). exportTable() recognises
    // the bureau's page by that.
    Tab1->addTab(bureauPage, tr("藏书统计"));

    Command8 = pushButton(u"Command8"_s, tr("导出 CSV…"));
    Command9 = pushButton(u"Command9"_s, tr("打印…"));
    Command10 = pushButton(u"Command10"_s, tr("存为 PDF…"));
    Command11 = pushButton(u"Command11"_s, tr("关闭"));
    // 导出 CSV… offers the table in view, or every table into a folder.
    auto* exportMenu = new QMenu(Command8);
    exportMenu->setObjectName(u"exportMenu"_s);
    QAction* current = exportMenu->addAction(tr("当前这张表…"));
    current->setObjectName(u"exportCurrent"_s);
    QAction* all = exportMenu->addAction(tr("全部表格（写入一个文件夹）…"));
    all->setObjectName(u"exportAll"_s);
    // With a menu set, a click on Command8 opens it, so the button has no onClick handler below;
    // the two actions do the work, each wrapped in guarded().
    Command8->setMenu(exportMenu);
    connect(current, &QAction::triggered, this, [this] { guarded([this] { exportTable(); }); });
    connect(all, &QAction::triggered, this, [this] { guarded([this] { exportAll(); }); });
    Check1 = checkBox(u"Check1"_s, tr("报表中列出从未借出的图书"));
    Check1->setToolTip(tr("从未借出的图书可能有几万册；不勾选时，打印和 PDF 只写出它们的册数"));

    auto* v = new QVBoxLayout(this);
    v->addLayout(period);
    v->addLayout(status);
    v->addWidget(over);
    v->addLayout(charts, 3);
    v->addWidget(Tab1, 4);
    v->addLayout(centredRow({Command8, Check1, Command9, Command10, Command11}));
    tabChain({Text1, Text2, Command1, Command2, Command3, Command4, Text3, Command5, Command6, Command7, Tab1, List1, Tab2,
              Command12, Command13, Command14, Command15, Command8, Check1, Command9, Command10, Command11});
    setCancelButton(Command11);

    onClick(Command1, [this] { choose(Quick::Month); });
    onClick(Command2, [this] { choose(Quick::Term); });
    onClick(Command3, [this] { choose(Quick::Year); });
    onClick(Command4, [this] { choose(Quick::LastYear); });
    onClick(Command5, [this] { compute(); });
    onClick(Command6, [this] { saveChart(Chart1, tr("每月借阅")); });
    onClick(Command7, [this] { saveChart(Chart2, tr("图书类别")); });
    onClick(Command9, [this] { print(); });
    onClick(Command10, [this] { savePdf(); });
    onClick(Command12, [this] { exportBureau(); });
    onClick(Command13, [this] { saveWorkbook(); });
    onClick(Command14, [this] { saveBureauPdf(); });
    onClick(Command15, [this] { printBureau(); });
    // The signal comes for any change to an item, not only a click on its box. Code that fills or
    // alters the list has to block it, as opening() does, or each change would store the
    // categories and compute again.
    connect(List1, &QListWidget::itemChanged, this, [this] { guarded([this] { choosePupils(); }); });
    connect(Command11, &QPushButton::clicked, this, &QWidget::close);
    // report_ and bureau_ are still null here, so this disables all the export, save and print
    // buttons until the first results are in.
    setBusy(false);
}

frmstats::~frmstats() = default;

// Fills the list of categories, sets the period to this year so far and starts the first
// computation, so the screen shows figures without a click.
void frmstats::opening()
{
    {
        // Adding items and setting their flags and check state would emit itemChanged, and
        // choosePupils() would then store a half-filled list as the choice. The inner braces end
        // the blocking before compute(), so the user's own ticks are noticed.
        const QSignalBlocker quiet(List1);
        const QStringList pupils = collection::pupilCategories(Module1::db_conn);
        for (const QString& c : records::readerCategoryNames(Module1::db_conn)) {
            auto* item = new QListWidgetItem(c, List1);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(pupils.contains(c) ? Qt::Checked : Qt::Unchecked);
        }
    }
    const auto [from, to] = quickPeriod(Quick::Year, QDate::currentDate());
    Text1->setDate(from);
    Text2->setDate(to);
    compute();
}

// The dates go into the boxes first because compute() reads its period from there; the user also
// sees which days the button stands for.
void frmstats::choose(Quick quick)
{
    const auto [from, to] = quickPeriod(quick, QDate::currentDate());
    Text1->setDate(from);
    Text2->setDate(to);
    compute();
}

// Switches the progress bar and the buttons. A button is enabled only when no worker runs and its
// own result exists, so show() and showBureau() call this after storing theirs. The compute and
// period buttons stay enabled while busy: pressing one queues another run through again_.
void frmstats::setBusy(bool busy)
{
    busy_ = busy;
    ProgressBar1->setVisible(busy);
    const bool ready = !busy && report_;
    for (QPushButton* b : {Command6, Command7, Command8, Command9, Command10}) b->setEnabled(ready);
    for (QPushButton* b : {Command12, Command13, Command14, Command15}) b->setEnabled(!busy && bureau_);
}

// Checks the choices on the screen, then starts a worker and returns at once; the results arrive
// in the handler of its finished signal. Call it on the GUI thread, as it reads widgets and
// changes busy_, again_ and generation_ without a lock.
void frmstats::compute()
{
    statistics::Options o;
    o.from = Text1->date();
    o.to = Text2->date();
    o.top = Text3->value();
    o.today = QDate::currentDate();
    // The check comes before the busy test, so a refused period is reported at once and never
    // queued. What is already shown stays as it was.
    if (const QString why = statistics::refusal(o); !why.isEmpty()) {
        Label1->refuse(why);
        msg::warning(why);
        return;
    }
    if (busy_) {
        // One worker at a time on its connection; the latest choice follows.
        again_ = true;
        return;
    }
    // The finished handler keeps this number and compares it with generation_, so that only the
    // newest run may change the screen.
    const int generation = ++generation_;
    auto job = std::make_shared<Job>();
    job->library = Module1::connectionText();
    job->options = o;
    // The connection is made once and kept for later runs. The worker's lambda shares its
    // ownership, so it stays valid for a running thread even if the screen is destroyed.
    if (!workerConn_) workerConn_ = std::make_shared<Connection>();
    // A connection of its own: the main one belongs to the GUI thread and
    // the other screens. The statistics read in a read-only snapshot.
    QThread* worker = QThread::create([job, conn = workerConn_] {
        // No exception may leave the thread's function, since that would end the program. Each
        // handler therefore turns it into text for the GUI thread, and the last one also gives a
        // text, because an empty error means success.
        try {
            // Opened here rather than in the GUI thread, so a slow connection does not freeze the
            // window. A connection left open by the run before is used again.
            if (!conn->isOpen()) conn->open(job->library);
            job->report = statistics::compute(*conn, job->options);
            collection::BureauOptions bureau;
            // Read from the database and not from List1, because widgets may be touched only in
            // the GUI thread. choosePupils() therefore stores the ticks before it calls compute().
            bureau.pupilCategories = collection::pupilCategories(*conn);
            job->bureau = collection::bureau(*conn, bureau, job->options.today);
        } catch (const DbError& e) {
            job->error = e.description();
            conn->close(); // opened afresh next time
        } catch (const std::exception& e) {
            job->error = QString::fromLocal8Bit(e.what());
            conn->close();
        } catch (...) {
            job->error = tr("发生了未知错误");
            conn->close();
        }
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The program does not end under a running worker.
    connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
    // With this as the context object, the handler runs in the GUI thread, where the widgets may
    // be used, and is not called once the screen is gone.
    connect(worker, &QThread::finished, this, [this, job, generation] {
        if (generation != generation_) return;
        // Has to come before the queued run: while busy_ is set, compute() would only set again_
        // and return. If this run failed, it also gives back the buttons for the earlier results,
        // which are still stored and shown.
        setBusy(false);
        // However many requests came during the run, they end in one more run, which reads the
        // controls afresh. For example, pressing this month and then last year while busy computes
        // last year only. The finished job is dropped, whether it has results or an error.
        if (again_) {
            again_ = false;
            compute();
            return;
        }
        if (!job->error.isEmpty()) {
            Label1->refuse(tr("统计失败：%1").arg(job->error));
            msg::plain(job->error, msg::Title::Default);
            return;
        }
        show(job->report);
        showBureau(job->bureau);
    });
    Label1->say(tr("正在统计 %1 至 %2 的借阅…").arg(values::formatDate(o.from), values::formatDate(o.to)));
    setBusy(true);
    worker->start();
}

// Stores a copy of the report and fills the figures, grids and charts from that copy, so later
// exports match what is on the screen even if the date boxes have been changed since.
void frmstats::show(const statistics::Report& report)
{
    report_ = std::make_unique<statistics::Report>(report);
    const auto tables = statistics::tables(*report_);
    // Column 0 of the overview holds the caption, already shown under the figure; column 1 holds
    // the value.
    for (size_t i = 0; i < overview_.size(); ++i) overview_[i]->setText(tables[0].rows[i][1]);
    for (size_t i = 0; i < grids_.size(); ++i) {
        modelOf(grids_[i])->setTable(tables[i]);
        grids_[i]->resizeColumnsToContents();
    }
    Chart1->setData(statsreport::monthly(*report_));
    Chart2->setData(statsreport::byCategory(*report_));
    // Called again although the finished handler has done so: on the first run report_ was still
    // null then, and the buttons would have stayed disabled.
    setBusy(false);
    Label1->say(tr("%1 至 %2：借阅 %3 次，归还 %4 次，借阅读者 %5 位").arg(values::formatDate(report_->options.from),
                                                                     values::formatDate(report_->options.to))
                    .arg(report_->loans)
                    .arg(report_->returns)
                    .arg(report_->borrowers));
}

// Exports the table in view, taken from the model of its grid. The suggested name carries the date
// of the stored bureau result or the period of the stored report, not what the date boxes say now.
void frmstats::exportTable()
{
    if (!report_) return;
    // On the bureau's tab: the table shown there.
    const bool onBureau = Tab1->currentIndex() >= int(grids_.size());
    if (onBureau && !bureau_) return;
    const statistics::Table& t = onBureau ? modelOf(bureauGrids_[size_t(Tab2->currentIndex())])->table()
                                          : modelOf(grids_[size_t(Tab1->currentIndex())])->table();
    const QString file =
        filechooser::saveAs(this, tr("导出%1").arg(t.name),
                            onBureau ? u"%1-%2.csv"_s.arg(t.name, values::formatDate(bureau_->date))
                                     : u"%1-%2-%3.csv"_s.arg(t.name, values::formatDate(report_->options.from),
                                                             values::formatDate(report_->options.to)));
    if (file.isEmpty()) return;
    exchange::writeFile(file, statistics::toCsv(t), true);
    confirm(tr("已把“%1”（%2 行）导出到“%3”").arg(t.name).arg(t.rows.size()).arg(QDir::toNativeSeparators(file)));
}

void frmstats::exportAll()
{
    if (!report_) return;
    // The tables are passed only for their names, to look for existing files; the callback writes
    // the files from the stored report itself.
    exportFolder(tr("导出全部表格到文件夹"), statistics::tables(*report_),
                 [this](const QString& folder, bool force) { return statistics::writeCsvFolder(*report_, folder, force); });
}

// Every file is named after its table; replacing any is asked once.
void frmstats::exportFolder(const QString& caption, const std::vector<statistics::Table>& tables,
                            const std::function<QStringList(const QString&, bool)>& write)
{
    // Asks for the folder, then about files that would be replaced, and only then calls write.
    // Cancelling the folder dialog or answering no leaves without writing. The test for existing
    // files depends on write using the same names, the table's name with .csv.
    const QString folder = filechooser::choose(this, filechooser::Mode::Folder, caption);
    if (folder.isEmpty()) return;
    QStringList existing;
    for (const statistics::Table& t : tables)
        if (QFileInfo::exists(QDir(folder).filePath(t.name + u".csv"_s))) existing << t.name + u".csv"_s;
    if (!existing.isEmpty()
        && !msg::question(tr("文件夹“%1”中已有 %2 个同名文件（%3）。要替换它们吗？").arg(QDir::toNativeSeparators(folder))
                              .arg(existing.size())
                              .arg(existing.join(tr("、")))))
        return;
    // force is true only if files were found and the user agreed to replace them. With an empty
    // list no question was asked, so it stays false.
    const QStringList written = write(folder, !existing.isEmpty());
    QStringList names;
    for (const QString& f : written) names << QFileInfo(f).fileName();
    confirm(tr("已把 %1 张表导出到文件夹“%2”：%3").arg(written.size())
                .arg(QDir::toNativeSeparators(folder), names.join(tr("、"))));
}

void frmstats::confirm(const QString& text)
{
    Label1->say(text);
    msg::plain(text);
}

// Saves the chart as image() draws it at its default size, 1200 by 600 or higher, so the size of
// the window has no effect on the file.
void frmstats::saveChart(ChartView* chart, const QString& name)
{
    if (!report_) return;
    const QString file = filechooser::saveAs(this, tr("保存图表"), name + u".png"_s);
    if (file.isEmpty()) return;
    output::NewFile out(file, output::Existing::Replace);
    // save() reports failure by returning false, so it is turned into an exception here; commit()
    // and the message of success are then not reached.
    if (!chart->image().save(&out.device(), "PNG")) throw DbError(tr("无法写入图片“%1”").arg(file));
    out.commit();
    confirm(tr("已把图表保存到“%1”").arg(QDir::toNativeSeparators(file)));
}

void frmstats::savePdf()
{
    if (!report_) return;
    const QString file = filechooser::saveAs(
        this, tr("存为 PDF"),
        tr("借阅统计-%1-%2.pdf")
            .arg(values::formatDate(report_->options.from), values::formatDate(report_->options.to)));
    if (file.isEmpty()) return;
    // The override cursor holds for the whole application and stacks, so it must be taken off on
    // both ways out. Without the catch, a failed write would leave the wait cursor on. It is
    // restored before confirm(), so the message appears with the normal pointer.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int pages = 0;
    try {
        pages = statsreport::writePdf(file, *report_, contents(), true);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    confirm(tr("已把统计报表（%1 页）保存到“%2”").arg(pages).arg(QDir::toNativeSeparators(file)));
}

void frmstats::print()
{
    if (!report_) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(tr("借阅统计"));
    // When the dialog is not accepted nothing is painted and the status line keeps its text. After
    // printing, the page count goes to the status line only, without the message box that
    // confirm() shows for files.
    if (!printersetup::ask(printer, this, tr("打印统计报表"))) return;
    const int pages = statsreport::paint(printer, *report_, contents());
    Label1->say(tr("已打印统计报表，共 %1 页").arg(pages));
}

// Read at the moment of printing or saving, so ticking the box takes effect without a new
// computation.
statsreport::Contents frmstats::contents() const
{
    statsreport::Contents c;
    c.neverLent = Check1->isChecked();
    return c;
}

// The counterpart of show() for the collection tables: bureauGrids_[i] takes entry i of
// collection::tables(), the order in which the constructor made the grids. The closing setBusy()
// enables the bureau's four buttons now that bureau_ is set.
void frmstats::showBureau(const collection::Bureau& bureau)
{
    bureau_ = std::make_unique<collection::Bureau>(bureau);
    const auto tables = collection::tables(*bureau_);
    for (size_t i = 0; i < bureauGrids_.size(); ++i) {
        modelOf(bureauGrids_[i])->setTable(tables[i]);
        bureauGrids_[i]->resizeColumnsToContents();
    }
    setBusy(false);
}

// Stores all ticked categories, not just the changed one, then computes again. If a worker is
// running it may have read the old categories, but compute() sets again_, so its result is dropped
// and the next run reads the new ones.
void frmstats::choosePupils()
{
    QStringList chosen;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->checkState() == Qt::Checked) chosen << List1->item(i)->text();
    collection::setPupilCategories(Module1::db_conn, chosen);
    compute();
}

void frmstats::exportBureau()
{
    if (!bureau_) return;
    // The callback uses the stored result, so the files agree with the tables shown on the
    // bureau's page.
    exportFolder(tr("导出藏书统计到文件夹"), collection::tables(*bureau_),
                 [this](const QString& folder, bool force) { return collection::writeCsvFolder(*bureau_, folder, force); });
}

void frmstats::saveWorkbook()
{
    if (!bureau_) return;
    const QString file =
        filechooser::saveAs(this, tr("存为工作簿"), tr("藏书统计-%1.xlsx").arg(values::formatDate(bureau_->date)));
    if (file.isEmpty()) return;
    collection::writeWorkbook(*bureau_, file, true);
    confirm(tr("已把藏书统计存为工作簿“%1”").arg(QDir::toNativeSeparators(file)));
}

void frmstats::saveBureauPdf()
{
    if (!bureau_) return;
    const QString file =
        filechooser::saveAs(this, tr("存为 PDF"), tr("藏书统计-%1.pdf").arg(values::formatDate(bureau_->date)));
    if (file.isEmpty()) return;
    // The same handling as in savePdf(): the cursor is restored before the exception goes on to
    // the caller, and before the message on success.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int pages = 0;
    try {
        pages = statsreport::writeBureauPdf(file, *bureau_, true);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    confirm(tr("已把藏书统计（%1 页）保存到“%2”").arg(pages).arg(QDir::toNativeSeparators(file)));
}

// Prints the stored bureau result and not only the table in view; as in print(), a dialog that is
// not accepted ends it without output.
void frmstats::printBureau()
{
    if (!bureau_) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(tr("藏书统计"));
    if (!printersetup::ask(printer, this, tr("打印统计报表"))) return;
    const int pages = statsreport::paintBureau(printer, *bureau_);
    Label1->say(tr("已打印藏书统计，共 %1 页").arg(pages));
}
