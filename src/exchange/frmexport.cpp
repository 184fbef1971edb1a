/*
 * Lets the user pick a table, an encoding and a target file, then hands all three to
 * exchange::exportTable() on Module1::db_conn. The constructor fills both lists once;
 * exportTable() reads them back when the button is pressed, so the choice lives in the widgets
 * alone.
 */
#include "frmexport.h"
#include "exchange.h"
#include "filechooser.h"
#include "messages.h"
#include "module1.h"
#include "progress.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "datatext.h"

using namespace Qt::StringLiterals;

frmexport::frmexport() : Screen(u"frmexport"_s, tr("导出"))
{
    setDesign(5400, 2400, Placement::Centred, false);
    Combo1 = new QComboBox; // a drop-down list: only the exportable tables
    Combo1->setObjectName(u"Combo1"_s);
    // A guest may not take the readers' names, phones and addresses away.
    for (const QString& table : exchange::exportTables())
        if (table != u"读者信息"_data || Module1::may(rights::Action::ExportReaders)) Combo1->addItem(table);
    // UTF-8 with a byte order mark for today's spreadsheet programs;
    // GB18030 for older ones that read nothing else.
    Combo2 = new QComboBox;
    Combo2->setObjectName(u"Combo2"_s);
    // The encoding travels as the item's data, so exportTable() can cast it back whatever the
    // translated label says.
    Combo2->addItem(tr("UTF-8（推荐）"), int(csv::Encoding::Utf8Bom));
    Combo2->addItem(tr("GB18030（旧版电子表格程序）"), int(csv::Encoding::Gb18030));
    Command1 = pushButton(u"Command1"_s, tr("导出…"));
    Command2 = pushButton(u"Command2"_s, tr("关闭"));
    layoutForm({{u"Label1"_s, tr("数据表"), Combo1}, {u"Label3"_s, tr("编码"), Combo2}}, Command1, Command2);
    auto* note = new QLabel(tr("导出为 CSV 文件，可用电子表格程序打开。"));
    note->setObjectName(u"Label2"_s);
    note->setWordWrap(true);
    // Index 2 makes the note the third item of the layout; the static_cast holds only while
    // layoutForm() installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, note);
    onClick(Command1, [this] { exportTable(); });
}

void frmexport::exportTable()
{
    const QString table = Combo1->currentText();
    const QString file = filechooser::saveAs(this, tr("导出“%1”").arg(table), table + u".csv"_s);
    // An empty name ends the run before the progress display or the export starts.
    if (file.isEmpty()) return;
    WorkProgress progress(this, tr("正在导出“%1”…").arg(table));
    const auto encoding = csv::Encoding(Combo2->currentData().toInt());
    const qint64 rows = exchange::exportTable(Module1::db_conn, table, file, true, progress.callback(), encoding);
    msg::plain(tr("已把“%1”的 %2 行导出到“%3”。").arg(table).arg(rows).arg(QDir::toNativeSeparators(file)));
}
