/*
 * Filters past loans by reader, book and a range of lending dates, lists them in a table and
 * exports the listed rows as CSV. query() turns the four boxes into a history::Filter, reads the
 * count and the rows, and keeps the rows in rows_. The table and exportRows() both work from
 * rows_, so the file holds what the last completed query found, even when the boxes have been
 * edited since.
 */
#include "frmhistory.h"
#include "exchange.h"
#include "filechooser.h"
#include "messages.h"
#include "module1.h"
#include "statusline.h"
#include "values.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmhistory::frmhistory() : Screen(u"frmhistory"_s, tr("借阅历史"))
{
    setDesign(13200, 7800, Placement::Centred, true);
    Text1 = textBox(u"Text1"_s);
    Text2 = textBox(u"Text2"_s);
    Text3 = textBox(u"Text3"_s);
    Text4 = textBox(u"Text4"_s);
    Text3->setPlaceholderText(u"yyyy-mm-dd"_s);
    Text4->setPlaceholderText(u"yyyy-mm-dd"_s);
    Command1 = pushButton(u"Command1"_s, tr("查询"));
    Command2 = pushButton(u"Command2"_s, tr("导出…"));
    Command3 = pushButton(u"Command3"_s, tr("关闭"));
    Command1->setDefault(true);
    // Stays off until query() has found at least one row, as rows_ is empty before that.
    Command2->setEnabled(false);

    QGridLayout* form = twoColumnForm({{u"Label1"_s, tr("读者编号"), Text1, 0, 0},
                                       {u"Label2"_s, tr("图书编号"), Text2, 0, 1},
                                       {u"Label3"_s, tr("借书日期从"), Text3, 1, 0},
                                       {u"Label4"_s, tr("到"), Text4, 1, 1}});

    DataGrid1 = new QTableWidget(0, int(history::columns().size()));
    DataGrid1->setObjectName(u"DataGrid1"_s);
    DataGrid1->setHorizontalHeaderLabels(history::columns());
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->verticalHeader()->setVisible(false);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    DataGrid1->setAccessibleName(tr("借阅历史"));
    Label5 = new StatusLine(u"Label5"_s, tr("借阅历史条数"));

    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(centredRow({Command1}));
    v->addWidget(DataGrid1, 1);
    v->addWidget(Label5);
    v->addLayout(centredRow({Command2, Command3}));
    tabChain({Text1, Text2, Text3, Text4, Command1, DataGrid1, Command2, Command3});
    setCancelButton(Command3);

    onClick(Command1, [this] { query(); });
    onClick(Command2, [this] { exportRows(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
}

void frmhistory::opening()
{
    query();
    Text1->setFocus();
}

void frmhistory::query()
{
    history::Filter f;
    f.readerNo = values::trimSpaces(Text1->text());
    f.bookNo = values::trimSpaces(Text2->text());
    // A blank date box leaves its end of the range unset. An unreadable date ends the method
    // before anything is read, so the table, rows_ and the count stay as the last query left them.
    for (QLineEdit* box : {Text3, Text4}) {
        if (values::trimSpaces(box->text()).isEmpty()) continue;
        const std::optional<QDate> d = values::parseDate(box->text());
        if (!d) {
            msg::warning(tr("日期格式不正确，请按照yyyy-mm-dd格式输入"), msg::Title::Default);
            box->setFocus();
            box->selectAll();
            return;
        }
        (box == Text3 ? f.from : f.to) = *d;
    }
    // The count is taken without the limit that find() gets: with 12000 matches, total is 12000
    // and rows_ holds 10000, so the status line names both numbers.
    const qint64 total = history::count(Module1::db_conn, f);
    rows_ = history::find(Module1::db_conn, f, kShown);
    // clearContents() deletes the old cells but keeps the header labels set in the constructor.
    DataGrid1->clearContents();
    DataGrid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const QStringList t = rows_[size_t(r)].texts();
        for (int c = 0; c < t.size(); ++c) {
            auto* item = new QTableWidgetItem(t[c]);
            if (c == 0 || c == 8) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns the item from here on and deletes it when the cells are next cleared.
            DataGrid1->setItem(r, c, item);
        }
    }
    DataGrid1->resizeColumnsToContents();
    Label5->say(qint64(rows_.size()) < total ? tr("共 %1 条借阅历史，显示最新的 %2 条").arg(total).arg(rows_.size())
                                             : tr("共 %1 条借阅历史").arg(total));
    Command2->setEnabled(!rows_.empty());
}

void frmhistory::exportRows()
{
    const QString file = filechooser::saveAs(this, tr("导出借阅历史"), tr("借阅历史.csv"));
    // An empty name means that no file was chosen, and nothing is written.
    if (file.isEmpty()) return;
    exchange::writeFile(file, history::toCsv(rows_), true);
    msg::plain(tr("已把 %1 条借阅历史导出到“%2”。").arg(rows_.size()).arg(file));
}
