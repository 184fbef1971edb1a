#include "frmimport.h"
#include "filechooser.h"
#include "messages.h"
#include "module1.h"
#include "progress.h"
#include "statusline.h"
#include "schema.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

frmimport::frmimport() : Screen(u"frmimport"_qs, u"导入"_qs)
{
    setDesign(12000, 8400, Placement::Centred, true);
    // The menu item is disabled for a guest; the screen refuses one however it is reached.
    if (!Module1::may(rights::Action::ImportData)) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::ImportData), msg::Title::Default);
        refuseOpening();
    }

    Combo1 = new QComboBox; // a drop-down list: only the tables the import fills
    Combo1->setObjectName(u"Combo1"_qs);
    Combo1->addItems(exchange::importTables());
    Text1 = textBox(u"Text1"_qs);
    Command3 = pushButton(u"Command3"_qs, u"浏览…"_qs);
    Command1 = pushButton(u"Command1"_qs, u"预览"_qs);
    Command1->setDefault(true);
    Command2 = pushButton(u"Command2"_qs, u"导入"_qs);
    Command4 = pushButton(u"Command4"_qs, u"保存问题列表…"_qs);
    Command5 = pushButton(u"Command5"_qs, u"关闭"_qs);
    // What the import found and did, spoken when it changes.
    Label3 = new StatusLine(u"Label3"_qs, u"导入"_qs);
    Label3->setText(u"选择数据表和 CSV 文件（UTF-8 或 GB18030），然后按“预览”。"_qs);
    Label3->setWordWrap(true);

    auto* top = new QGridLayout;
    top->addWidget(buddyLabel(u"Label1"_qs, u"数据表"_qs, Combo1), 0, 0);
    top->addWidget(Combo1, 0, 1, 1, 2);
    top->addWidget(buddyLabel(u"Label2"_qs, u"文件"_qs, Text1), 1, 0);
    top->addWidget(Text1, 1, 1);
    top->addWidget(Command3, 1, 2);
    top->setColumnStretch(1, 1);

    DataGrid1 = new QTableWidget;
    DataGrid1->setObjectName(u"DataGrid1"_qs);
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setAccessibleName(u"导入预览"_qs);
    auto* Frame1 = new QGroupBox(u"预览（前 %1 行，按存入的样子）"_qs.arg(kPreviewRows));
    Frame1->setObjectName(u"Frame1"_qs);
    (new QVBoxLayout(Frame1))->addWidget(DataGrid1);

    List1 = new QListWidget;
    List1->setObjectName(u"List1"_qs);
    List1->setAccessibleName(u"不合格的行"_qs);
    auto* Frame2 = new QGroupBox(u"不合格的行"_qs);
    Frame2->setObjectName(u"Frame2"_qs);
    auto* v2 = new QVBoxLayout(Frame2);
    v2->addWidget(List1);
    v2->addLayout(centredRow({Command4}));

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(Label3);
    v->addWidget(Frame1, 3);
    v->addWidget(Frame2, 2);
    v->addLayout(centredRow({Command1, Command2, Command5}));
    tabChain({Combo1, Text1, Command3, Command1, Command2, Command5, DataGrid1, List1, Command4});
    setCancelButton(Command5);
    Combo1->setFocus();

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { forget(); });
    connect(Text1, &QLineEdit::textEdited, this, [this] { forget(); });
    onClick(Command3, [this] { browse(); });
    onClick(Command1, [this] { preview(); });
    onClick(Command2, [this] { importRows(); });
    onClick(Command4, [this] { saveProblems(); });
    connect(Command5, &QPushButton::clicked, this, &QWidget::close);
    showPlan();
}

void frmimport::forget()
{
    if (!plan_) return;
    plan_.reset();
    bytes_.clear();
    showPlan();
}

void frmimport::browse()
{
    const QString file = filechooser::choose(this, filechooser::Mode::Open, u"选择要导入的 CSV 文件"_qs);
    if (file.isEmpty()) return;
    Text1->setText(file);
    forget();
    preview();
}

void frmimport::preview()
{
    forget();
    const QString file = Text1->text().trimmed();
    if (file.isEmpty()) {
        msg::warning(u"请选择要导入的文件"_qs);
        Text1->setFocus();
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        msg::warning(u"无法读取文件“%1”：%2"_qs.arg(file, f.errorString()));
        Text1->setFocus();
        return;
    }
    QByteArray bytes = f.readAll();
    try {
        WorkProgress progress(this, u"正在检查“%1”…"_qs.arg(QFileInfo(file).fileName()));
        plan_ = exchange::prepare(Module1::db_conn, Combo1->currentText(), bytes, progress.callback());
    } catch (const DbError& e) {
        // The file itself cannot be read as this table: say why, plainly.
        msg::warning(e.description());
        showPlan();
        return;
    }
    bytes_ = std::move(bytes);
    showPlan();
}

void frmimport::showPlan()
{
    DataGrid1->clear();
    DataGrid1->setRowCount(0);
    DataGrid1->setColumnCount(0);
    List1->clear();
    const bool ready = plan_ && plan_->ok() && plan_->rowCount > 0;
    Command2->setEnabled(ready);
    Command4->setEnabled(plan_ && !plan_->ok());
    if (!plan_) return;
    const exchange::Plan& p = *plan_;
    const schema::Table* t = schema::find(p.table);
    QStringList names;
    for (const auto& c : t->columns) names << c.name;
    const int shown = std::min<int>(kPreviewRows, int(p.preview.size()));
    DataGrid1->setColumnCount(int(names.size()));
    DataGrid1->setHorizontalHeaderLabels(names);
    DataGrid1->setRowCount(shown);
    QStringList lines;
    for (int r = 0; r < shown; ++r) {
        lines << QString::number(p.previewLines[size_t(r)]);
        for (int c = 0; c < names.size(); ++c)
            DataGrid1->setItem(r, c, new QTableWidgetItem(p.preview[size_t(r)][c].toString()));
    }
    DataGrid1->setVerticalHeaderLabels(lines); // the file's line numbers
    DataGrid1->resizeColumnsToContents();
    List1->addItems(exchange::describe(p.problems));
    const QString source = u"“%1”（%2）"_qs.arg(QDir::toNativeSeparators(Text1->text().trimmed()),
                                               csv::encodingName(p.encoding));
    if (!p.ok())
        Label3->setText(u"%1：%2 行通过检查，%3 行不合格。有不合格的行时什么也不会导入；请改正文件后再预览。"_qs.arg(source)
                            .arg(p.rowCount)
                            .arg(p.refused));
    else if (p.rowCount == 0)
        Label3->setText(u"%1：没有数据行。"_qs.arg(source));
    else
        Label3->setText(u"%1：共 %2 行，全部通过检查，可以导入到“%3”。"_qs.arg(source).arg(p.rowCount).arg(p.table));
}

void frmimport::importRows()
{
    if (!plan_ || !plan_->ok()) return;
    const QString table = plan_->table;
    if (!msg::question(u"要把这 %1 行导入到“%2”吗？"_qs.arg(plan_->rowCount).arg(table), msg::Title::Empty,
                       msg::Default::Yes)) return;
    // The library may have changed since the preview: check the same bytes again.
    exchange::Plan now = exchange::prepare(Module1::db_conn, table, bytes_);
    if (!now.ok()) {
        plan_ = std::move(now);
        showPlan();
        msg::warning(u"预览之后图书馆中的数据有了变化，有 %1 行不再合格，什么也没有导入。"_qs.arg(plan_->refused));
        return;
    }
    bool written = false;
    {
        WorkProgress progress(this, u"正在导入到“%1”…"_qs.arg(table));
        written = exchange::write(Module1::db_conn, now, progress.callback());
    }
    if (!written) {
        msg::plain(u"导入已取消，什么也没有写入。"_qs);
        return;
    }
    const qint64 rows = now.rowCount;
    plan_.reset();
    bytes_.clear();
    showPlan();
    Label3->setText(u"已导入 %1 行到“%2”。"_qs.arg(rows).arg(table));
    msg::plain(u"已导入 %1 行到“%2”。"_qs.arg(rows).arg(table));
}

void frmimport::saveProblems()
{
    if (!plan_ || plan_->ok()) return;
    const QString file = filechooser::choose(this, filechooser::Mode::Save, u"保存问题列表"_qs, u"导入问题.csv"_qs);
    if (file.isEmpty() || !filechooser::mayReplace(file)) return;
    QByteArray text;
    csv::appendRecord(text, {u"行"_qs, u"列"_qs, u"原因"_qs});
    for (const exchange::Problem& p : plan_->problems)
        csv::appendRecord(text, {QString::number(p.line), csv::guardFormula(p.column), csv::guardFormula(p.reason)});
    exchange::writeFile(file, text, true);
    msg::plain(u"已把 %1 个问题保存到“%2”。"_qs.arg(plan_->problems.size()).arg(QDir::toNativeSeparators(file)));
}
