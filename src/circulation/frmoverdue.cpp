#include "frmoverdue.h"
#include "exchange.h"
#include "filechooser.h"
#include "messages.h"
#include "module1.h"
#include "notices.h"
#include "statusline.h"
#include "values.h"

#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
frmoverdue::PrinterSetup& printerSetup()
{
    static frmoverdue::PrinterSetup setup = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(u"打印催还单"_qs);
        return dialog.exec() == QDialog::Accepted;
    };
    return setup;
}
} // namespace

void frmoverdue::setPrinterSetup(PrinterSetup setup) { printerSetup() = std::move(setup); }

frmoverdue::frmoverdue() : Screen(u"frmoverdue"_qs, u"逾期未还"_qs)
{
    setDesign(12000, 7200, Placement::Centred, true);

    Label1 = new StatusLine(u"Label1"_qs, u"逾期记录"_qs); // the count, spoken when it changes
    DataGrid1 = new QTableWidget(0, int(overdue::columns().size()));
    DataGrid1->setObjectName(u"DataGrid1"_qs);
    DataGrid1->setHorizontalHeaderLabels(overdue::columns());
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->verticalHeader()->setVisible(false);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    DataGrid1->setAccessibleName(u"逾期未还的借阅"_qs);
    Command1 = pushButton(u"Command1"_qs, u"导出…"_qs);
    Command2 = pushButton(u"Command2"_qs, u"打印催还单…"_qs);
    Command3 = pushButton(u"Command3"_qs, u"关闭"_qs);
    Command2->setDefault(true);

    auto* v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(DataGrid1, 1);
    v->addLayout(centredRow({Command1, Command2, Command3}));
    tabChain({DataGrid1, Command1, Command2, Command3});
    setCancelButton(Command3);

    onClick(Command1, [this] { exportList(); });
    onClick(Command2, [this] { printNotices(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
}

void frmoverdue::opening() { load(); }

void frmoverdue::load()
{
    today_ = QDate::currentDate();
    loans_ = overdue::list(Module1::db_conn, today_);
    Label1->setText(u"共 %1 条逾期记录"_qs.arg(loans_.size()));
    DataGrid1->setRowCount(int(loans_.size()));
    for (int r = 0; r < int(loans_.size()); ++r) {
        const QStringList f = overdue::fields(loans_[size_t(r)]);
        for (int c = 0; c < f.size(); ++c) {
            auto* item = new QTableWidgetItem(f[c]);
            if (c == f.size() - 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DataGrid1->setItem(r, c, item);
        }
    }
    DataGrid1->resizeColumnsToContents();
    Command1->setEnabled(!loans_.empty());
    Command2->setEnabled(!loans_.empty());
}

void frmoverdue::exportList()
{
    const QString file = filechooser::choose(this, filechooser::Mode::Save, u"导出逾期未还"_qs,
                                             u"逾期未还-%1.csv"_qs.arg(values::formatDate(today_)));
    if (file.isEmpty() || !filechooser::mayReplace(file)) return;
    exchange::writeFile(file, overdue::toCsv(loans_), true);
    msg::plain(u"已把 %1 条逾期记录导出到“%2”。"_qs.arg(loans_.size()).arg(file));
}

void frmoverdue::printNotices()
{
    const auto readers = overdue::notices(loans_);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(u"催还通知单"_qs);
    if (!printerSetup()(printer, this)) return;
    notices::print(printer, readers, today_);
    msg::plain(u"已打印 %1 位读者的催还单。"_qs.arg(readers.size()));
}
