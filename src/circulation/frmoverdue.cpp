/*
 * Shows the loans past their due date in a sortable grid, exports them as CSV and prints reminder
 * notices for their readers. load() takes one day's list from the database into loans_ and today_
 * and fills the grid from it; it runs from opening() and again on every refresh. exportList() and
 * printNotices() work from those two members without querying the loans again, so they give the
 * list as last loaded, in its own order, whatever column the grid is sorted by.
 */
#include "frmoverdue.h"
#include "printersetup.h"
#include "exchange.h"
#include "filechooser.h"
#include "messages.h"
#include "module1.h"
#include "notices.h"
#include "statusline.h"
#include "values.h"

#include <QCollator>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(frmoverdue)
};
} // namespace

namespace {

// Sorting by a column: Chinese texts in Chinese order with numbers as
// numbers (三年2班 before 三年10班), 逾期天数 by its value.
class SortItem : public QTableWidgetItem {
public:
    explicit SortItem(const QString& text) : QTableWidgetItem(text) {}
    // text() turns the display value into text, so a day count stored as an int arrives here as
    // digits. Numeric mode then puts 9 before 10, where a plain text comparison would put 10
    // first.
    bool operator<(const QTableWidgetItem& other) const override
    {
        static const QCollator collator = [] {
            QCollator c(QLocale(QLocale::Chinese, QLocale::China));
            c.setNumericMode(true);
            return c;
        }();
        return collator.compare(text(), other.text()) < 0;
    }
};
// Counted from 0 in the order of overdue::columns() and overdue::fields(); it must follow if that
// order changes. Dragging a header moves only the visual position and leaves this index right.
constexpr int kDaysColumn = 7;
} // namespace

void frmoverdue::setPrinterSetup(PrinterSetup setup) { printersetup::replace(std::move(setup)); }

frmoverdue::frmoverdue() : Screen(u"frmoverdue"_s, tr("逾期未还"))
{
    setDesign(12000, 7200, Placement::Centred, true);

    Label1 = new StatusLine(u"Label1"_s, tr("逾期记录")); // the count, spoken when it changes
    DataGrid1 = new QTableWidget(0, int(overdue::columns().size()));
    DataGrid1->setObjectName(u"DataGrid1"_s);
    DataGrid1->setHorizontalHeaderLabels(overdue::columns());
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->verticalHeader()->setVisible(false);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    DataGrid1->horizontalHeader()->setSectionsMovable(true);
    DataGrid1->setAccessibleName(tr("逾期未还的借阅"));

    Combo1 = new QComboBox;
    Combo1->setObjectName(u"Combo1"_s);
    // The layout travels as the item's data and printNotices() casts it back, so the captions and
    // their order can change without touching the printing.
    Combo1->addItem(tr("每页一张"), int(notices::Layout::Page));
    Combo1->addItem(tr("每页三张（带裁剪线）"), int(notices::Layout::Slips));
    Check1 = checkBox(u"Check1"_s, tr("按工作单位分组"));

    Command4 = pushButton(u"Command4"_s, tr("刷新"));
    Command4->setToolTip(tr("刷新 (F5)"));
    Command1 = pushButton(u"Command1"_s, tr("导出…"));
    Command2 = pushButton(u"Command2"_s, tr("打印催还单…"));
    Command3 = pushButton(u"Command3"_s, tr("关闭"));
    Command2->setDefault(true);

    auto* options = new QHBoxLayout;
    options->addStretch(1);
    options->addWidget(buddyLabel(u"Label2"_s, tr("催还单版式"), Combo1));
    options->addWidget(Combo1);
    options->addWidget(Check1);
    options->addStretch(1);

    auto* v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(DataGrid1, 1);
    v->addLayout(options);
    v->addLayout(centredRow({Command4, Command1, Command2, Command3}));
    tabChain({DataGrid1, Combo1, Check1, Command4, Command1, Command2, Command3});
    setCancelButton(Command3);

    onClick(Command4, [this] { load(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Goes through click(), so F5 does what the button does, and nothing while the button is
    // disabled.
    connect(f5, &QShortcut::activated, Command4, &QPushButton::click);
    onClick(Command1, [this] { exportList(); });
    onClick(Command2, [this] { printNotices(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
}

void frmoverdue::opening() { load(); }

void frmoverdue::load()
{
    const QDate today = QDate::currentDate();
    // Read into a local first: if the query throws, loans_ and today_ keep their old values and
    // still match the grid.
    auto loans = overdue::list(Module1::db_conn, today);
    today_ = today;
    loans_ = std::move(loans);
    Label1->say(tr("共 %1 条逾期记录").arg(loans_.size()));
    // Filled unsorted, then sorted again by the column the user chose.
    const bool sorted = DataGrid1->isSortingEnabled();
    // With sorting on, setItem() in the sorted column would move the row at once, and its
    // remaining cells would land in another loan's row.
    DataGrid1->setSortingEnabled(false);
    DataGrid1->clearContents();
    DataGrid1->setRowCount(int(loans_.size()));
    for (int r = 0; r < int(loans_.size()); ++r) {
        const QStringList f = overdue::fields(loans_[size_t(r)]);
        for (int c = 0; c < f.size(); ++c) {
            auto* item = new SortItem(f[c]);
            if (c == kDaysColumn) {
                item->setData(Qt::DisplayRole, loans_[size_t(r)].daysLate);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            DataGrid1->setItem(r, c, item);
        }
    }
    // True from the second load on. Enabling sorting sorts at once by the header's current
    // indicator, which brings back the user's column after a refresh.
    if (sorted) {
        DataGrid1->setSortingEnabled(true);
    } else {
        // The list's own order (most overdue first) until a header is clicked.
        DataGrid1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        DataGrid1->setSortingEnabled(true);
    }
    DataGrid1->resizeColumnsToContents();
    Command1->setEnabled(!loans_.empty());
    Command2->setEnabled(!loans_.empty());
}

void frmoverdue::exportList()
{
    // Named after the day the list was loaded for: a list loaded at 23:50 and exported at 00:10
    // keeps the earlier day, the one its day counts were worked out for.
    const QString file =
        filechooser::saveAs(this, tr("导出逾期未还"), tr("逾期未还-%1.csv").arg(values::formatDate(today_)));
    if (file.isEmpty()) return;
    exchange::writeFile(file, overdue::toCsv(loans_), true);
    msg::plain(tr("已把 %1 条逾期记录导出到“%2”。").arg(loans_.size()).arg(file));
}

void frmoverdue::printNotices()
{
    // Grouped by reader: three loans held by two readers give a progress range of 2, and the
    // closing message counts 2 readers.
    const auto readers = overdue::notices(loans_);
    notices::Options options;
    options.layout = notices::Layout(Combo1->currentData().toInt());
    options.groupByUnit = Check1->isChecked();
    options.library = notices::letterhead(Module1::db_conn);
    options.today = today_;

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(tr("催还通知单"));
    if (!printersetup::ask(printer, this, tr("打印催还单"))) return;

    const msg::ModalScope scope; // the box below is the screen's child, on this stack
    QProgressDialog progress(tr("正在打印催还单…"), tr("取消"), 0, int(readers.size()), this);
    progress.setWindowTitle(msg::defaultTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // With these two left on, setValue() reaching the maximum would reset and hide the box before
    // paint() has returned.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // paint() reports its progress through this callback; returning false asks it to stop.
    const notices::Outcome out = notices::paint(printer, readers, options, [&](qint64 done, qint64) {
        progress.setValue(int(done)); // lets the box paint and take the 取消 press
        return !progress.wasCanceled();
    });
    // Closing a QProgressDialog counts as cancelling it, so from here on only out.cancelled tells
    // whether the print was stopped.
    progress.close();
    if (out.cancelled) {
        // A half-written PDF is not kept under the chosen name.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        msg::plain(tr("已取消打印催还单。"));
        return;
    }
    msg::plain(tr("已打印 %1 位读者的催还单，共 %2 页。").arg(readers.size()).arg(out.pages));
}
