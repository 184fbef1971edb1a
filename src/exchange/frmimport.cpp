/*
 * Takes a CSV file into a library table in two stages: preview() reads and checks it into plan_,
 * then importRows() or skipRefused() writes it after a question. plan_, bytes_ and source_ belong
 * to one previewed file, and forget() drops the plan when the table, the path or a column choice
 * changes, so that no plan outlives the choices it was made for. Both writing methods check bytes_
 * again instead of rereading the file. showPlan() sets the grid, the problem list and the buttons
 * from plan_, so it has to run after plan_ changes.
 */
#include "frmimport.h"
#include "filechooser.h"
#include "importsteps.h"
#include "messages.h"
#include "module1.h"
#include "progress.h"
#include "statusline.h"
#include "schema.h"
#include "outputfile.h"
#include "textrules.h"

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

using namespace Qt::StringLiterals;

frmimport::frmimport() : Screen(u"frmimport"_s, tr("导入"))
{
    setDesign(12000, 8400, Placement::Centred, true);
    // The menu item is disabled for a guest; the screen refuses one however it is reached.
    if (Module1::isGuest()) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::ImportData), msg::Title::Default);
        refuseOpening();
    }

    Combo1 = new QComboBox; // a drop-down list: only the tables the import fills
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->addItems(exchange::importTables());
    Text1 = textBox(u"Text1"_s);
    Command3 = pushButton(u"Command3"_s, tr("浏览…"));
    Command1 = pushButton(u"Command1"_s, tr("预览"));
    Command1->setDefault(true);
    Command2 = pushButton(u"Command2"_s, tr("导入"));
    Command4 = pushButton(u"Command4"_s, tr("保存问题列表…"));
    Command5 = pushButton(u"Command5"_s, tr("关闭"));
    Command6 = pushButton(u"Command6"_s, tr("跳过不合格的行并导入其余"));
    // What the import found and did, spoken when it changes.
    Label3 = new StatusLine(u"Label3"_s, tr("导入"));
    Label3->setText(tr("选择数据表和 CSV 文件（UTF-8 或 GB18030），然后按“预览”。"));
    Label3->setWordWrap(true);

    auto* top = new QGridLayout;
    top->addWidget(buddyLabel(u"Label1"_s, tr("数据表"), Combo1), 0, 0);
    top->addWidget(Combo1, 0, 1, 1, 2);
    top->addWidget(buddyLabel(u"Label2"_s, tr("文件"), Text1), 1, 0);
    top->addWidget(Text1, 1, 1);
    top->addWidget(Command3, 1, 2);
    top->setColumnStretch(1, 1);

    DataGrid1 = new QTableWidget;
    DataGrid1->setObjectName(u"DataGrid1"_s);
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setAccessibleName(tr("导入预览"));
    auto* Frame1 = new QGroupBox(tr("预览（前 %1 行，按存入的样子）").arg(kPreviewRows));
    Frame1->setObjectName(u"Frame1"_s);
    (new QVBoxLayout(Frame1))->addWidget(DataGrid1);

    DataGrid2 = new QTableWidget(0, 2);
    DataGrid2->setObjectName(u"DataGrid2"_s);
    DataGrid2->setHorizontalHeaderLabels({tr("文件中的列"), tr("导入到")});
    DataGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid2->setAccessibleName(tr("列对应"));
    DataGrid2->horizontalHeader()->setStretchLastSection(true);
    auto* grid3 = new QGroupBox(tr("列对应（文件中的每一列导入到哪一列）"));
    grid3->setObjectName(u"Frame3"_s);
    (new QVBoxLayout(grid3))->addWidget(DataGrid2);
    Frame3 = grid3;
    // Hidden until showMapping() has a header to show. preview() reads this visibility too:
    // choices in a hidden grid do not count.
    Frame3->hide();

    List1 = new QListWidget;
    List1->setObjectName(u"List1"_s);
    List1->setAccessibleName(tr("不合格的行"));
    auto* Frame2 = new QGroupBox(tr("不合格的行"));
    Frame2->setObjectName(u"Frame2"_s);
    auto* v2 = new QVBoxLayout(Frame2);
    v2->addWidget(List1);
    v2->addLayout(centredRow({Command4}));

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(Label3);
    v->addWidget(Frame3, 2);
    v->addWidget(Frame1, 3);
    v->addWidget(Frame2, 2);
    v->addLayout(centredRow({Command1, Command2, Command6, Command5}));
    tabChain({Combo1, Text1, Command3, Command1, Command2, Command6, Command5, DataGrid2, DataGrid1, List1, Command4});
    setCancelButton(Command5);
    Combo1->setFocus();

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { forget(); });
    // textEdited fires for the user's typing but not for setText(), so browse() calls forget()
    // itself.
    connect(Text1, &QLineEdit::textEdited, this, [this] { forget(); });
    onClick(Command3, [this] { browse(); });
    onClick(Command1, [this] { preview(); });
    onClick(Command2, [this] { importRows(); });
    onClick(Command4, [this] { saveProblems(); });
    onClick(Command6, [this] { skipRefused(); });
    connect(Command5, &QPushButton::clicked, this, &QWidget::close);
    // There is no plan yet, so this first call leaves the import, skip and save buttons disabled.
    showPlan();
}

// Drops the plan and its bytes but leaves the mapping grid, mappedHeader_ and mappedTable_ alone:
// the choice that caused the call must still be there for the next preview.
void frmimport::forget()
{
    if (!plan_) return;
    plan_.reset();
    bytes_.clear();
    showPlan();
}

void frmimport::browse()
{
    if (!importsteps::browse(this, Text1, tr("选择要导入的 CSV 文件"))) return;
    forget();
    preview();
}

// Builds plan_ from the file named in Text1, or stops at the mapping grid when a column has no
// known target. Because forget() runs first, the returns before the check leave the import buttons
// disabled.
void frmimport::preview()
{
    forget();
    const QString file = importsteps::source(Text1);
    if (file.isEmpty()) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        msg::warning(tr("无法读取文件“%1”：%2").arg(file, f.errorString()));
        Text1->setFocus();
        return;
    }
    QByteArray bytes = f.readAll();
    const QString table = Combo1->currentText();
    exchange::Options options;
    try {
        // The columns of a file from elsewhere: as chosen in the grid for
        // this header, else as remembered for it, else asked for.
        const QStringList header = exchange::headerOf(bytes);
        // The grid's choices count only for the header and table it was built for. If the grid was
        // filled for one table and Combo1 now names another, the map remembered for the new table
        // is read instead.
        const bool chosen = Frame3->isVisible() && header == mappedHeader_ && table == mappedTable_;
        options.map = chosen ? gridMap() : exchange::savedMap(Module1::db_conn, table, header);
        const QStringList unknown = exchange::unknownColumns(table, header, options.map);
        // The header of another table is said to be one (by prepare), not mapped.
        if (!unknown.isEmpty() && exchange::tableOfColumns(header, table).isEmpty()) {
            showMapping(header, options.map);
            // The column names come from the file, so they go in last and together with the table
            // name: a name that contains “%1” is then not taken for a placeholder.
            Label3->setText(tr("文件中有 %1 列不是“%2”的列（%3）：请在“列对应”中为每一列选好导入到哪一列（或“不导入”），"
                            "然后再按“预览”。").arg(unknown.size())
                                .arg(table, textrules::escaped(unknown.join(tr("、")))));
            DataGrid2->setFocus();
            return;
        }
        WorkProgress progress(this, tr("正在检查“%1”…").arg(QFileInfo(file).fileName()));
        plan_ = exchange::prepare(Module1::db_conn, table, bytes, progress.callback(), options);
        // With an empty map the header is read as it stands and the grid is not needed. A map is
        // saved only when it was chosen in the grid; otherwise it came from savedMap() in the
        // first place.
        if (!options.map.isEmpty()) {
            if (chosen) exchange::saveMap(Module1::db_conn, table, header, options.map);
            showMapping(header, options.map);
        } else {
            Frame3->hide();
        }
    } catch (const DbError& e) {
        // The file itself cannot be read as this table: say why, plainly.
        msg::warning(e.description());
        showPlan();
        return;
    }
    // Kept once the check has produced a plan. Later steps work from these bytes, so a change to
    // the file on disk after the preview has no effect on the import.
    bytes_ = std::move(bytes);
    source_ = file;
    showPlan();
}

void frmimport::showMapping(const QStringList& header, const QHash<QString, QString>& map)
{
    const QString table = Combo1->currentText();
    const schema::Table* t = schema::find(table);
    // “Do not import” must stay first: gridMap() recognises it by index 0, not by its translated
    // text, and the selection below falls back to it.
    QStringList targets{tr("（不导入）")};
    for (const auto& c : t->columns) targets << c.name;
    DataGrid2->setRowCount(0);
    for (const QString& name : header) {
        // Nameless columns get no row, so the row number comes from the grid and not from the
        // header: “A,,B” fills rows 0 and 1.
        if (name.isEmpty()) continue;
        const int r = DataGrid2->rowCount();
        DataGrid2->insertRow(r);
        DataGrid2->setItem(r, 0, new QTableWidgetItem(name));
        auto* pick = new QComboBox;
        pick->setObjectName(u"Map%1"_s.arg(r));
        pick->setAccessibleName(tr("“%1”导入到").arg(name));
        pick->addItems(targets);
        // An entry in the map wins, then a table column of the same name, then a proposal. Testing
        // contains() first keeps a remembered “do not import” from being replaced by a proposal.
        QString target = map.contains(name) ? map.value(name)
                         : targets.contains(name) ? name
                                                  : exchange::proposedColumn(table, name);
        // With the targets “do not import”, A and B, B selects 2; a name the table lacks gives -1,
        // which is raised to 0. The selection is made before the signal is connected: otherwise
        // filling the grid would call forget() and drop the plan preview() has just made.
        pick->setCurrentIndex(std::max<int>(0, int(targets.indexOf(target.isEmpty() ? targets.first() : target))));
        DataGrid2->setCellWidget(r, 1, pick);
        // A changed choice holds from the next preview on.
        connect(pick, &QComboBox::currentIndexChanged, this, [this] { forget(); });
    }
    DataGrid2->resizeColumnToContents(0);
    // Records what the grid was built for, which preview() compares with the next file's header
    // and table.
    mappedHeader_ = header;
    mappedTable_ = table;
    Frame3->show();
}

// Reads the choices back as file column to table column. A row that sends X to X adds nothing and
// one that sends X to Y adds an entry, so a grid with only rows of the first kind gives an empty
// map.
QHash<QString, QString> frmimport::gridMap() const
{
    QHash<QString, QString> map;
    for (int r = 0; r < DataGrid2->rowCount(); ++r) {
        const QString source = DataGrid2->item(r, 0)->text();
        // showMapping() gives each row an item in column 0 and a combo box in column 1; both the
        // unchecked pointers and this cast depend on that.
        const auto* pick = static_cast<QComboBox*>(DataGrid2->cellWidget(r, 1));
        const QString target = pick->currentIndex() == 0 ? QString(u""_s) : pick->currentText();
        // Only what differs from reading the header as it is.
        if (target != source) map.insert(source, target);
    }
    return map;
}

// Clears everything before looking at plan_, so the same call also resets the screen when there is
// no plan. Label3 keeps its last text in that case.
void frmimport::showPlan()
{
    DataGrid1->clear();
    DataGrid1->setRowCount(0);
    DataGrid1->setColumnCount(0);
    List1->clear();
    // ok() decides between importing and skipping, and both need a row that passed. With 10 passed
    // and none refused only Command2 is enabled; with 8 passed and 2 refused only Command6; with
    // none passed neither, though the problem list can still be saved.
    const bool ready = plan_ && plan_->ok() && plan_->rowCount > 0;
    Command2->setEnabled(ready);
    const bool some = plan_ && !plan_->ok() && plan_->rowCount > 0;
    Command6->setEnabled(some);
    Command6->setText(some ? tr("跳过不合格的 %1 行并导入其余").arg(plan_->refused) : tr("跳过不合格的行并导入其余"));
    Command4->setEnabled(plan_ && !plan_->ok());
    if (!plan_) return;
    const exchange::Plan& p = *plan_;
    const schema::Table* t = schema::find(p.table);
    QStringList names;
    for (const auto& c : t->columns) names << c.name;
    // A file with 3 rows shows 3, one with more than kPreviewRows stops there.
    const int shown = std::min<int>(kPreviewRows, int(p.preview.size()));
    DataGrid1->setColumnCount(int(names.size()));
    DataGrid1->setHorizontalHeaderLabels(names);
    DataGrid1->setRowCount(shown);
    QStringList lines;
    // One index reads both preview and previewLines, so the two must run parallel, and each
    // preview row needs a value for every column of the schema table, in its order.
    for (int r = 0; r < shown; ++r) {
        lines << QString::number(p.previewLines[size_t(r)]);
        for (int c = 0; c < names.size(); ++c)
            DataGrid1->setItem(r, c, new QTableWidgetItem(p.preview[size_t(r)][c].toString()));
    }
    DataGrid1->setVerticalHeaderLabels(lines); // the file's line numbers
    DataGrid1->resizeColumnsToContents();
    List1->addItems(exchange::describe(p.problems));
    const QString source = tr("“%1”（%2）").arg(QDir::toNativeSeparators(Text1->text().trimmed()),
                                               csv::encodingName(p.encoding));
    // The full stop belongs to the note: with no such rows the whole piece is empty and leaves no
    // stray mark in the message.
    const QString spaced = p.spaced > 0 ? exchange::spacedNote(p.spaced) + tr("。") : QString();
    if (!p.ok())
        Label3->setText(tr("%1：%2 行通过检查，%3 行不合格。请改正文件后再预览，或跳过不合格的行（它们连同原因写入文件旁边的"
                        "另一个文件）并导入其余的行。%4").arg(source)
                            .arg(p.rowCount)
                            .arg(p.refused)
                            .arg(spaced));
    else if (p.rowCount == 0)
        Label3->setText(tr("%1：没有数据行。").arg(source));
    else
        Label3->setText(tr("%1：共 %2 行，全部通过检查，可以导入到“%3”。%4").arg(source).arg(p.rowCount).arg(p.table, spaced));
}

void frmimport::importRows()
{
    if (!plan_ || !plan_->ok()) return;
    // A copy, since plan_ is reset before the closing message uses the name.
    const QString table = plan_->table;
    if (!msg::question(tr("要把这 %1 行导入到“%2”吗？").arg(plan_->rowCount).arg(table), msg::Title::Empty,
                       msg::Default::Yes)) return;
    // The library may have changed since the preview: check the same bytes again.
    exchange::Plan now = exchange::prepare(Module1::db_conn, table, bytes_, {}, plan_->options);
    if (!now.ok()) {
        // The new plan replaces the old one, so the screen lists the problems that have arisen
        // since. bytes_ stays, and skipRefused() can go on from here.
        plan_ = std::move(now);
        showPlan();
        msg::warning(tr("预览之后图书馆中的数据有了变化，有 %1 行不再合格，什么也没有导入。").arg(plan_->refused));
        return;
    }
    // Declared outside the block, which ends the life of the progress display before a message is
    // shown.
    bool written = false;
    {
        WorkProgress progress(this, tr("正在导入到“%1”…").arg(table));
        written = exchange::write(Module1::db_conn, now, progress.callback());
    }
    // plan_ and bytes_ are untouched here, so the user can start the import again without a new
    // preview.
    if (!written) {
        msg::plain(tr("导入已取消，什么也没有写入。"));
        return;
    }
    const qint64 rows = now.rowCount;
    const QString spaced = now.spaced > 0 ? exchange::spacedNote(now.spaced) + tr("。") : QString();
    // Dropping the plan disables Command2, so a second press cannot import the same rows again.
    plan_.reset();
    bytes_.clear();
    showPlan();
    importsteps::done(Label3, tr("已导入 %1 行到“%2”。%3").arg(rows).arg(table, spaced));
}

void frmimport::skipRefused()
{
    // Takes the case importRows() turns away, a plan with problems, provided at least one row
    // passed.
    if (!plan_ || plan_->ok() || plan_->rowCount == 0) return;
    const QString table = plan_->table;
    // Named after the previewed file, not the present text of Text1, and worked out early because
    // the question shows it.
    const QString rejects = output::besideFile(source_, tr("-不合格"));
    if (!msg::question(tr("要跳过不合格的 %1 行，把其余 %2 行导入到“%3”吗？不合格的行将连同原因写入“%4”。").arg(plan_->refused)
                           .arg(plan_->rowCount)
                           .arg(table, QDir::toNativeSeparators(rejects))))
        return;
    // The library may have changed since the preview: check the same bytes again.
    exchange::Options options = plan_->options;
    // Set on a copy: after a cancelled write plan_ still has the options of the preview. The
    // rejects written below come from the plan made with this flag.
    options.keepRefused = true;
    exchange::Plan now = exchange::prepare(Module1::db_conn, table, bytes_, {}, options);
    // Unlike importRows(), further refusals do not stop the run. If the question spoke of 2
    // refused and 8 passed and the new check finds 3 and 7, the 7 are imported and the closing
    // text gives the new counts; only a plan without any passing row ends here.
    if (now.rowCount == 0) {
        plan_ = std::move(now);
        showPlan();
        msg::warning(tr("预览之后图书馆中的数据有了变化，没有一行合格，什么也没有导入。"));
        return;
    }
    bool written = false;
    {
        WorkProgress progress(this, tr("正在导入到“%1”…").arg(table));
        written = exchange::write(Module1::db_conn, now, progress.callback(), true);
    }
    if (!written) {
        msg::plain(tr("导入已取消，什么也没有写入。"));
        return;
    }
    plan_.reset();
    bytes_.clear();
    showPlan();
    const QString spaced = now.spaced > 0 ? exchange::spacedNote(now.spaced) + tr("。") : QString();
    QString text = tr("已导入 %1 行到“%2”。%3").arg(now.rowCount).arg(table, spaced);
    // Comes after the write, so a cancelled import leaves no file of refused rows. If the new
    // check refuses nothing, none is made either.
    if (now.refused > 0) {
        // In the file's own encoding, so that it opens as the file did.
        exchange::writeFile(rejects, now.rejects, false, now.encoding);
        text += tr("不合格的 %1 行已连同原因写入“%2”。").arg(now.refused).arg(QDir::toNativeSeparators(rejects));
    }
    importsteps::done(Label3, text);
}

// Saves the whole problem list of the plan, which needs no passing row and leaves plan_ as it is,
// so an import can still follow.
void frmimport::saveProblems()
{
    if (!plan_ || plan_->ok()) return;
    const QString file = filechooser::saveAs(this, tr("保存问题列表"), tr("导入问题.csv"));
    if (file.isEmpty()) return;
    QByteArray text;
    csv::appendRecord(text, {tr("行"), tr("列"), tr("原因")});
    // Column names and reasons may carry text from the imported file, so they are guarded against
    // being run as spreadsheet formulas; the line number is a plain number and needs no guard.
    for (const exchange::Problem& p : plan_->problems)
        csv::appendRecord(text, {QString::number(p.line), csv::guardFormula(p.column), csv::guardFormula(p.reason)});
    exchange::writeFile(file, text, true);
    msg::plain(tr("已把 %1 个问题保存到“%2”。").arg(plan_->problems.size()).arg(QDir::toNativeSeparators(file)));
}
