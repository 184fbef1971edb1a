/*
 * Updates the readers from a school's roster in two steps: preview() reads the file into sheet_
 * and works out plan_ without changing a reader, and applyNow() makes a backup and carries it out.
 * Both show the plan in the same tabs. 应用 is enabled only by a successful preview and disabled
 * again by any change of the inputs, so what is applied was seen first. Applying also collects the
 * numbers for new cards and opens the way to the list of books that leavers still hold.
 */
#include "frmnewyear.h"
#include "clearancereport.h"
#include "exchange.h"
#include "settings.h"
#include "filechooser.h"
#include "importsteps.h"
#include "outputfile.h"
#include "values.h"
#include "guard.h"
#include "messages.h"
#include "module1.h"
#include "records.h"
#include "repair.h"
#include "screens.h"
#include "rights.h"
#include "statusline.h"
#include "textrules.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Builds a read-only table whose columns come from the headers; a row may have fewer cells than
// that, but should not have more. Every cell passes through textrules::escaped(), since the text
// comes from a file or the database. The table has no parent until addTab() takes it.
QTableWidget* table(const QString& name, const QStringList& headers, const std::vector<QStringList>& rows)
{
    auto* t = new QTableWidget(int(rows.size()), int(headers.size()));
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[size_t(r)].size()); ++c)
            t->setItem(r, c, new QTableWidgetItem(textrules::escaped(rows[size_t(r)][c])));
    return t;
}
} // namespace

frmnewyear::frmnewyear() : Screen(u"frmnewyear"_s, tr("新学年"))
{
    setDesign(11400, 8400, Placement::Centred, true);
    Text1 = textBox(u"Text1"_s);
    Text1->setPlaceholderText(tr("学校导出的花名册：CSV 或 .xlsx，列名含学号、姓名、班级"));
    Command1 = pushButton(u"Command1"_s, tr("浏览…"));
    Combo1 = typedList(u"Combo1"_s);
    Combo1->setEditable(false);
    List1 = new QListWidget;
    List1->setObjectName(u"List1"_s);
    List1->setMaximumHeight(twips(1200));
    Text2 = textBox(u"Text2"_s);
    Text2->setText(tr("离校"));
    Command2 = pushButton(u"Command2"_s, tr("预览"));
    Command3 = pushButton(u"Command3"_s, tr("应用…"));
    Command4 = pushButton(u"Command4"_s, tr("离校清单…"));
    Command5 = pushButton(u"Command5"_s, tr("关闭"));
    Command6 = pushButton(u"Command6"_s, tr("打印读者证…"));
    Command6->setToolTip(tr("为新读者和换班的读者打印读者证（在“打印标签”中打开）"));
    Command6->setEnabled(false);
    // Command2 is left out of this list because it is made the default button below.
    for (QPushButton* b : {Command1, Command3, Command4, Command5, Command6}) b->setAutoDefault(false);
    Command2->setDefault(true); // Enter previews: it writes nothing
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    Tabs1 = new QTabWidget;
    Tabs1->setObjectName(u"Tabs1"_s);
    lblstatus = new StatusLine(u"lblstatus"_s, tr("新学年"));
    lblstatus->setWordWrap(true);

    QGridLayout* form = twoColumnForm({{u"Label1"_s, tr("花名册"), Text1, 0, 0},
                                       {u"Label2"_s, tr("新读者类别"), Combo1, 1, 0},
                                       {u"Label3"_s, tr("离校类别"), Text2, 1, 1},
                                       {u"Label4"_s, tr("花名册的类别"), List1, 2, 0, 2}});
    form->addWidget(Command1, 0, 2);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(centredRow({Command2, Command3, Command4, Command6}));
    v->addWidget(lblstatus);
    v->addWidget(Tabs1, 1);
    v->addLayout(centredRow({Command5}));
    tabChain({Text1, Command1, Combo1, Text2, List1, Command2, Command3, Command4, Command6, Tabs1, Command5});
    setCancelButton(Command5);

    onClick(Command1, [this] { browse(); });
    onClick(Command2, [this] { preview(); });
    onClick(Command3, [this] { applyNow(); });
    onClick(Command4, [this] { writeClearance(); });
    // cardNumbers_ is read when the button is clicked, so it holds the numbers of the latest
    // applied roster. applyNow() enables the button only when there are some.
    onClick(Command6, [this] { screens::handOver(u"frmlabels"_s, u"readers"_s, cardNumbers_); });
    connect(Command5, &QPushButton::clicked, this, &QWidget::close);
    // Anything changed after a preview needs a new one before applying.
    const auto stale = [this] {
        Command3->setEnabled(false);
        applied_ = false;
    };
    // textEdited reports only what the user types, not setText(). A file name put in by program
    // therefore does not arrive here, and browse() disables 应用 itself.
    connect(Text1, &QLineEdit::textEdited, this, stale);
    connect(Text2, &QLineEdit::textEdited, this, stale);
    connect(Combo1, &QComboBox::currentIndexChanged, this, stale);
    connect(List1, &QListWidget::itemChanged, this, stale);
}

void frmnewyear::opening()
{
    // The right is tested before anything is loaded; a user without it gets the warning and the
    // screen is refused.
    if (!rights::allows(Module1::login_right, rights::Action::UpdateRoster)) {
        msg::warning(tr("只有管理员可以按花名册更新读者"));
        refuseOpening();
        return;
    }
    const QStringList categories = records::readerCategoryNames(Module1::db_conn);
    Combo1->addItems(categories);
    for (const QString& c : categories) {
        auto* item = new QListWidgetItem(c, List1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // 学生 is what a school calls its pupils' category, where there is one.
    if (const int i = Combo1->findText(tr("学生")); i >= 0) Combo1->setCurrentIndex(i);
    Text1->setFocus();
}

// Read afresh by preview() and again by applyNow(). The two agree because a change in between
// disables 应用.
roster::Options frmnewyear::options() const
{
    roster::Options o;
    // The new readers' category first: it is the one they get.
    if (!Combo1->currentText().isEmpty()) o.categories << Combo1->currentText();
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->checkState() == Qt::Checked && !o.categories.contains(List1->item(i)->text()))
            o.categories << List1->item(i)->text();
    o.leaversCategory = values::trimSpaces(Text2->text());
    return o;
}

void frmnewyear::browse()
{
    // A false result leaves the earlier preview and its button as they were.
    if (!importsteps::browse(this, Text1, tr("选择花名册"), Text1->text())) return;
    Command3->setEnabled(false);
}

// 应用 is disabled first, so every early return, and an exception on the way, leaves it disabled. It
// is enabled again only after the new plan is made and shown.
void frmnewyear::preview()
{
    Command3->setEnabled(false);
    Tabs1->clear();
    const QString file = values::trimSpaces(Text1->text());
    if (file.isEmpty()) {
        lblstatus->refuse(tr("请先选择花名册"));
        Text1->setFocus();
        return;
    }
    sheet_ = roster::readFile(file);
    // One faulty row is enough to stop here: the faults take the place of the plan's tabs, and no
    // plan is made from the rows that could be read. sheet_ now holds the faulty roster, which is
    // why 应用 must stay disabled.
    if (!sheet_.problems.isEmpty()) {
        std::vector<QStringList> rows;
        for (const QString& p : sheet_.problems) rows.push_back({p});
        Tabs1->addTab(table(u"Problems"_s, {tr("花名册中的错误")}, rows), tr("错误 %1").arg(sheet_.problems.size()));
        lblstatus->refuse(tr("花名册有 %1 行有误，请改正后再预览；什么也没有改").arg(sheet_.problems.size()));
        return;
    }
    plan_ = roster::plan(Module1::db_conn, sheet_, options());
    show(plan_);
    applied_ = false;
    Command3->setEnabled(true);
    lblstatus->say(tr("预览：%1。还没有改动任何读者。").arg(plan_.summary().join(tr("，"))));
}

// Serves the preview and the applied result alike. Titles are taken from summary() by position, so
// it must return at least six texts in this order: new, moved, unchanged, leavers, leavers with
// loans, conflicts.
void frmnewyear::show(const roster::Plan& plan)
{
    Tabs1->clear();
    const QStringList titles = plan.summary();
    const QStringList pupilHeaders = {tr("学号"), tr("姓名"), tr("班级")};
    std::vector<QStringList> rows;
    for (const roster::Pupil& p : plan.newReaders) rows.push_back({p.no, p.name, p.klass});
    Tabs1->addTab(table(u"NewReaders"_s, pupilHeaders, rows), titles[0]);
    rows.clear();
    // Each entry pairs the pupil with the former class: was goes under 原班级 and p.klass, from the
    // roster, under 新班级.
    for (const auto& [p, was] : plan.moved) rows.push_back({p.no, p.name, was, p.klass});
    Tabs1->addTab(table(u"Moved"_s, {tr("学号"), tr("姓名"), tr("原班级"), tr("新班级")}, rows), titles[1]);
    rows.clear();
    for (const roster::Pupil& p : plan.unchanged) rows.push_back({p.no, p.name, p.klass});
    Tabs1->addTab(table(u"Unchanged"_s, pupilHeaders, rows), titles[2]);
    // Both lists of leavers have the same columns, so one loop builds both tabs. The tuples hold
    // pointers to the lists, which avoids copying them.
    for (const auto& [list, name, title] :
         {std::tuple{&plan.leavers, u"Leavers"_s, titles[3]}, {&plan.leaversWithLoans, u"LeaversWithLoans"_s, titles[4]}}) {
        rows.clear();
        for (const roster::Reader& r : *list) rows.push_back({r.no, r.name, r.klass, QString::number(r.loans)});
        Tabs1->addTab(table(name, {tr("读者编号"), tr("读者姓名"), tr("班级"), tr("未还册数")}, rows), title);
    }
    rows.clear();
    for (const auto& [p, category] : plan.conflicts) rows.push_back({p.no, p.name, p.klass, category});
    Tabs1->addTab(table(u"Conflicts"_s, {tr("学号"), tr("姓名"), tr("班级"), tr("已是读者类别")}, rows), titles[5]);
}

void frmnewyear::applyNow()
{
    // The question quotes the summary of the preview and the leavers' category as it now stands.
    // Any answer but yes leaves the readers and the preview untouched.
    if (!msg::question(tr("将先把图书馆备份到它旁边，再按花名册更新读者：%1。离校的读者改为“%2”类别，不删除任何读者。继续吗？")
                           .arg(plan_.summary().join(tr("，")), options().leaversCategory),
                       msg::Title::Default))
        return;
    Connection& db = Module1::db_conn;
    // The backup has to come before apply(): if it throws, no reader has been changed yet.
    const QString backup = admin::backupBeforeChange(db, u"lendra-before-roster"_s);
    // apply() works from the sheet and the options, not from the previewed plan, and returns the
    // plan it carried out. That one replaces plan_, so the tabs, the cards and the message below
    // describe what was done.
    plan_ = roster::apply(db, sheet_, options(), QDate::currentDate());
    applied_ = true;
    Command3->setEnabled(false);
    // The clearance list is offered only when some leaver still has books.
    Command4->setEnabled(!plan_.leaversWithLoans.empty());
    show(plan_);
    // Cards for the readers whose card changes, as lendra-admin cards --numbers reads them.
    QByteArray numbers;
    // Cleared first so that numbers from an earlier run are not printed again. Three new readers
    // and two who changed class give five numbers; unchanged readers and leavers give none.
    cardNumbers_.clear();
    for (const roster::Pupil& p : plan_.newReaders) cardNumbers_ << p.no;
    for (const auto& [p, was] : plan_.moved) cardNumbers_ << p.no;
    // One number to a line in UTF-8, each line ended: 1001 and 1002 become "1001\n1002\n".
    for (const QString& no : cardNumbers_) numbers += no.toUtf8() + '\n';
    Command6->setEnabled(!cardNumbers_.isEmpty());
    QString cards;
    if (!numbers.isEmpty()) {
        // The time to the second in the name keeps the files of separate runs apart. With no cards
        // to print, no file is written and cards stays empty.
        cards = tr("新学年读者证-%1.txt").arg(QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s));
        output::write(cards, numbers);
    }
    // arg() replaces every %1, so the backup's name appears both as the result and in the command
    // that restores it.
    QString said = tr("已备份为“%1”（撤销：lendra-admin restore %1）。已更新：%2。").arg(backup, plan_.summary().join(tr("，")));
    if (!cards.isEmpty())
        said += tr("新读者和换班读者的编号已写入“%1”；按“打印读者证…”为他们打印读者证（或 lendra-admin cards --numbers %1）。").arg(cards);
    lblstatus->say(said);
    msg::plain(said, msg::Title::Default);
}

void frmnewyear::writeClearance()
{
    // A PDF (by class, for the class teachers) or a CSV file, by the name chosen.
    const QString file = filechooser::choose(this, filechooser::Mode::Save, tr("离校清单（.pdf 或 .csv）"), tr("离校清单.pdf"));
    // An empty name means that no file was chosen, and nothing is queried or written.
    if (file.isEmpty()) return;
    // The books are looked up in the database for the leavers of plan_ at this moment, so the list
    // can differ from the counts shown in the tab.
    const std::vector<roster::ClearanceRow> rows = roster::clearance(Module1::db_conn, plan_);
    // The ending alone decides the format, in either case: "list.PDF" becomes a PDF, and any other
    // name, even "list.txt", gets the CSV text. Both writers are told through mayReplace() whether
    // an existing file may be overwritten.
    if (file.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        clearancereport::writePdf(file, settings::value(Module1::db_conn, settings::kLibraryName), rows,
                                  QDate::currentDate(), filechooser::mayReplace(file));
    else
        exchange::writeFile(file, roster::clearanceCsv(rows), filechooser::mayReplace(file));
    msg::plain(tr("已把离校读者未还的 %1 本书写入“%2”。").arg(rows.size()).arg(file), msg::Title::Default);
}
