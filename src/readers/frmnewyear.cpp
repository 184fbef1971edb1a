#include "frmnewyear.h"
#include "clearancereport.h"
#include "exchange.h"
#include "settings.h"
#include "filechooser.h"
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

namespace {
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

frmnewyear::frmnewyear() : Screen(u"frmnewyear"_qs, u"新学年"_qs)
{
    setDesign(11400, 8400, Placement::Centred, true);
    Text1 = textBox(u"Text1"_qs);
    Text1->setPlaceholderText(u"学校导出的花名册：CSV 或 .xlsx，列名含学号、姓名、班级"_qs);
    Command1 = pushButton(u"Command1"_qs, u"浏览…"_qs);
    Combo1 = typedList(u"Combo1"_qs);
    Combo1->setEditable(false);
    List1 = new QListWidget;
    List1->setObjectName(u"List1"_qs);
    List1->setMaximumHeight(twips(1200));
    Text2 = textBox(u"Text2"_qs);
    Text2->setText(u"离校"_qs);
    Command2 = pushButton(u"Command2"_qs, u"预览"_qs);
    Command3 = pushButton(u"Command3"_qs, u"应用…"_qs);
    Command4 = pushButton(u"Command4"_qs, u"离校清单…"_qs);
    Command5 = pushButton(u"Command5"_qs, u"关闭"_qs);
    Command6 = pushButton(u"Command6"_qs, u"打印读者证…"_qs);
    Command6->setToolTip(u"为新读者和换班的读者打印读者证（在“打印标签”中打开）"_qs);
    Command6->setEnabled(false);
    for (QPushButton* b : {Command1, Command3, Command4, Command5, Command6}) b->setAutoDefault(false);
    Command2->setDefault(true); // Enter previews: it writes nothing
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    Tabs1 = new QTabWidget;
    Tabs1->setObjectName(u"Tabs1"_qs);
    lblstatus = new StatusLine(u"lblstatus"_qs, u"新学年"_qs);
    lblstatus->setWordWrap(true);

    QGridLayout* form = twoColumnForm({{u"Label1"_qs, u"花名册"_qs, Text1, 0, 0},
                                       {u"Label2"_qs, u"新读者类别"_qs, Combo1, 1, 0},
                                       {u"Label3"_qs, u"离校类别"_qs, Text2, 1, 1},
                                       {u"Label4"_qs, u"花名册的类别"_qs, List1, 2, 0, 2}});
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
    onClick(Command6, [this] { screens::handOver(u"frmlabels"_qs, u"readers"_qs, cardNumbers_); });
    connect(Command5, &QPushButton::clicked, this, &QWidget::close);
    // Anything changed after a preview needs a new one before applying.
    const auto stale = [this] {
        Command3->setEnabled(false);
        applied_ = false;
    };
    connect(Text1, &QLineEdit::textEdited, this, stale);
    connect(Text2, &QLineEdit::textEdited, this, stale);
    connect(Combo1, &QComboBox::currentIndexChanged, this, stale);
    connect(List1, &QListWidget::itemChanged, this, stale);
}

void frmnewyear::opening()
{
    if (!rights::allows(Module1::login_right, rights::Action::UpdateRoster)) {
        msg::warning(u"只有管理员可以按花名册更新读者"_qs);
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
    if (const int i = Combo1->findText(u"学生"_qs); i >= 0) Combo1->setCurrentIndex(i);
    Text1->setFocus();
}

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
    const QString file = filechooser::choose(this, filechooser::Mode::Open, u"选择花名册"_qs, Text1->text());
    if (file.isEmpty()) return;
    Text1->setText(file);
    Command3->setEnabled(false);
}

void frmnewyear::preview()
{
    Command3->setEnabled(false);
    Tabs1->clear();
    const QString file = values::trimSpaces(Text1->text());
    if (file.isEmpty()) {
        lblstatus->refuse(u"请先选择花名册"_qs);
        Text1->setFocus();
        return;
    }
    sheet_ = roster::readFile(file);
    if (!sheet_.problems.isEmpty()) {
        std::vector<QStringList> rows;
        for (const QString& p : sheet_.problems) rows.push_back({p});
        Tabs1->addTab(table(u"Problems"_qs, {u"花名册中的错误"_qs}, rows), u"错误 %1"_qs.arg(sheet_.problems.size()));
        lblstatus->refuse(u"花名册有 %1 行有误，请改正后再预览；什么也没有改"_qs.arg(sheet_.problems.size()));
        return;
    }
    plan_ = roster::plan(Module1::db_conn, sheet_, options());
    show(plan_);
    applied_ = false;
    Command3->setEnabled(true);
    lblstatus->say(u"预览：%1。还没有改动任何读者。"_qs.arg(plan_.summary().join(u"，"_qs)));
}

void frmnewyear::show(const roster::Plan& plan)
{
    Tabs1->clear();
    const QStringList titles = plan.summary();
    const QStringList pupilHeaders = {u"学号"_qs, u"姓名"_qs, u"班级"_qs};
    std::vector<QStringList> rows;
    for (const roster::Pupil& p : plan.newReaders) rows.push_back({p.no, p.name, p.klass});
    Tabs1->addTab(table(u"NewReaders"_qs, pupilHeaders, rows), titles[0]);
    rows.clear();
    for (const auto& [p, was] : plan.moved) rows.push_back({p.no, p.name, was, p.klass});
    Tabs1->addTab(table(u"Moved"_qs, {u"学号"_qs, u"姓名"_qs, u"原班级"_qs, u"新班级"_qs}, rows), titles[1]);
    rows.clear();
    for (const roster::Pupil& p : plan.unchanged) rows.push_back({p.no, p.name, p.klass});
    Tabs1->addTab(table(u"Unchanged"_qs, pupilHeaders, rows), titles[2]);
    for (const auto& [list, name, title] :
         {std::tuple{&plan.leavers, u"Leavers"_qs, titles[3]}, {&plan.leaversWithLoans, u"LeaversWithLoans"_qs, titles[4]}}) {
        rows.clear();
        for (const roster::Reader& r : *list) rows.push_back({r.no, r.name, r.klass, QString::number(r.loans)});
        Tabs1->addTab(table(name, {u"读者编号"_qs, u"读者姓名"_qs, u"班级"_qs, u"未还册数"_qs}, rows), title);
    }
    rows.clear();
    for (const auto& [p, category] : plan.conflicts) rows.push_back({p.no, p.name, p.klass, category});
    Tabs1->addTab(table(u"Conflicts"_qs, {u"学号"_qs, u"姓名"_qs, u"班级"_qs, u"已是读者类别"_qs}, rows), titles[5]);
}

void frmnewyear::applyNow()
{
    if (!msg::question(u"将先把图书馆备份到它旁边，再按花名册更新读者：%1。离校的读者改为“%2”类别，不删除任何读者。继续吗？"_qs
                           .arg(plan_.summary().join(u"，"_qs), options().leaversCategory),
                       msg::Title::Default))
        return;
    Connection& db = Module1::db_conn;
    const QString backup = admin::backupBeforeChange(db, u"lendra-before-roster"_qs);
    plan_ = roster::apply(db, sheet_, options(), QDate::currentDate());
    applied_ = true;
    Command3->setEnabled(false);
    Command4->setEnabled(!plan_.leaversWithLoans.empty());
    show(plan_);
    // Cards for the readers whose card changes, as lendra-admin cards --numbers reads them.
    QByteArray numbers;
    cardNumbers_.clear();
    for (const roster::Pupil& p : plan_.newReaders) cardNumbers_ << p.no;
    for (const auto& [p, was] : plan_.moved) cardNumbers_ << p.no;
    for (const QString& no : cardNumbers_) numbers += no.toUtf8() + '\n';
    Command6->setEnabled(!cardNumbers_.isEmpty());
    QString cards;
    if (!numbers.isEmpty()) {
        cards = u"新学年读者证-%1.txt"_qs.arg(QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_qs));
        output::write(cards, numbers);
    }
    QString said = u"已备份为“%1”（撤销：lendra-admin restore %1）。已更新：%2。"_qs.arg(backup, plan_.summary().join(u"，"_qs));
    if (!cards.isEmpty())
        said += u"新读者和换班读者的编号已写入“%1”；按“打印读者证…”为他们打印读者证（或 lendra-admin cards --numbers %1）。"_qs.arg(cards);
    lblstatus->say(said);
    msg::plain(said, msg::Title::Default);
}

void frmnewyear::writeClearance()
{
    // A PDF (by class, for the class teachers) or a CSV file, by the name chosen.
    const QString file = filechooser::choose(this, filechooser::Mode::Save, u"离校清单（.pdf 或 .csv）"_qs, u"离校清单.pdf"_qs);
    if (file.isEmpty()) return;
    const std::vector<roster::ClearanceRow> rows = roster::clearance(Module1::db_conn, plan_);
    if (file.endsWith(u".pdf"_qs, Qt::CaseInsensitive))
        clearancereport::writePdf(file, settings::value(Module1::db_conn, settings::kLibraryName), rows,
                                  QDate::currentDate(), filechooser::mayReplace(file));
    else
        exchange::writeFile(file, roster::clearanceCsv(rows), filechooser::mayReplace(file));
    msg::plain(u"已把离校读者未还的 %1 本书写入“%2”。"_qs.arg(rows.size()).arg(file), msg::Title::Default);
}
