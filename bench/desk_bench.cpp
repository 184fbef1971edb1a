// The lending counter: its contains-search over the whole catalogue, and a
// scanned loan and return from Enter to the refreshed list of the reader's
// loans, on the disk of the run and on tmpfs.
//
// The search's floor is the same LIKE over the same three columns with the
// same limit and order, prepared once. The scan's floor runs the very
// statements the counter runs, in the same transactions, as bare prepared
// statements (checked against a trace of the counter's own statements when
// the pair is made), and sets the same texts in the same kinds of widgets:
// three labels, the book's details, the status label, a table view over a
// bare model, the cleared book box.
#include "application.h"
#include "bare.h"
#include "connection.h"
#include "sqlite_engine.h"
#include "frmdesk.h"
#include "pairs.h"
#include "search.h"
#include "settings.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <array>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

namespace {

const QString kBareSearch = u"select 书籍编号, 书名, 作者, 是否被借出 from 书籍信息 "
                            "where 书名 like ?1 escape '\\' or 作者 like ?1 escape '\\' or 书籍编号 like ?1 escape '\\' "
                            "order by 书籍编号 limit 50"_qs;

benchpairs::Pair searchPair(Connection& conn, const std::string& name, const QString& text)
{
    auto bareSearch = std::make_shared<BareStatement>(conn, kBareSearch);
    const QString pattern = search::containsPattern(text);
    return {name, 1.5,
            [&conn, text](benchmark::State& s) {
                for (auto _ : s) benchmark::DoNotOptimize(search::booksContaining(conn, text));
            },
            [bareSearch, pattern](benchmark::State& s) {
                for (auto _ : s) benchmark::DoNotOptimize(bareSearch->fetch({pattern}));
            }};
}

void pressEnter(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// One counter for the run, showing the reader; closed when the bodies go.
struct Counter {
    std::shared_ptr<Connection> keep; // the tmpfs copy's connection, when not the run's
    std::unique_ptr<frmdesk> screen;
    QLineEdit* book = nullptr;
    QRadioButton* lend = nullptr;
    QRadioButton* back = nullptr;
    QLabel* status = nullptr;
    ~Counter() { screen.reset(); } // before the connection it reads
};

std::shared_ptr<Counter> openCounter(Connection& conn, const LoanPicks& p)
{
    // A box would wait for a press that never comes: what the counter says goes to the error output.
    installStderrMessages();
    auto c = std::make_shared<Counter>();
    c->screen = std::make_unique<frmdesk>(conn);
    c->screen->show();
    auto* reader = c->screen->findChild<QLineEdit*>(u"txtreader"_qs);
    c->book = c->screen->findChild<QLineEdit*>(u"txtbook"_qs);
    c->lend = c->screen->findChild<QRadioButton*>(u"optborrow"_qs);
    c->back = c->screen->findChild<QRadioButton*>(u"optback"_qs);
    c->status = c->screen->findChild<QLabel*>(u"lblstatus"_qs);
    reader->setText(p.reader);
    pressEnter(reader);
    return c;
}

// One loan and its return at the counter; false when the counter refused.
bool scanTwice(Counter& c, const LoanPicks& p)
{
    c.lend->setChecked(true);
    c.book->setText(p.book);
    pressEnter(c.book);
    c.back->setChecked(true);
    c.book->setText(p.book);
    pressEnter(c.book);
    return c.status->text().startsWith(u"已归还"_qs);
}

// The statements the counter runs, as SQLite sees them, in order.
int traced(unsigned, void* out, void* stmt, void*)
{
    static_cast<QStringList*>(out)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
    return 0;
}

QStringList statementsOf(Connection& conn, Counter& c, const LoanPicks& p)
{
    QStringList out;
    sqlite3_trace_v2(sqliteHandle(conn), SQLITE_TRACE_STMT, traced, &out);
    const bool ok = scanTwice(c, p);
    sqlite3_trace_v2(sqliteHandle(conn), 0, nullptr, nullptr);
    if (!ok) throw DbError(u"the counter refused the scan"_qs);
    return out;
}

// A statement prepared once, then reset, bound and stepped.
class Bare {
public:
    Bare(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Bare() { sqlite3_finalize(st_); }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;
    QString sql() const { return QString::fromUtf8(sqlite3_sql(st_)); }
    // Bound and run to its first row (true) or its end (false); an error throws.
    bool run(const QVariantList& binds)
    {
        sqlite3_reset(st_);
        bindValues(st_, binds);
        return step();
    }
    bool step()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
        return false;
    }
    QString text(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st_, c)), sqlite3_column_bytes(st_, c));
    }
    qint64 integer(int c) const { return sqlite3_column_int64(st_, c); }
    bool null(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    // Put away once read, as the program's statements are: a statement
    // still stepping keeps its transaction from ending.
    void done() { sqlite3_reset(st_); }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// The loans as a plain model: rows replaced in place, the surplus removed
// or added, as the cheapest refresh of a Qt view goes.
class BareRows : public QAbstractTableModel {
public:
    using Row = std::array<QString, 6>;
    void setRows(std::vector<Row> rows, std::vector<bool> late)
    {
        const int had = int(rows_.size()), has = int(rows.size());
        if (has < had) {
            beginRemoveRows({}, has, had - 1);
            rows_.resize(size_t(has));
            endRemoveRows();
        }
        const int kept = std::min(had, has);
        for (int r = 0; r < kept; ++r) rows_[size_t(r)] = std::move(rows[size_t(r)]);
        late_ = std::move(late);
        if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, 5));
        if (has > had) {
            beginInsertRows({}, had, has - 1);
            for (int r = had; r < has; ++r) rows_.push_back(std::move(rows[size_t(r)]));
            endInsertRows();
        }
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid()) return {};
        const bool late = late_.at(size_t(i.row()));
        if (role == Qt::DisplayRole) return rows_.at(size_t(i.row())).at(size_t(i.column()));
        if (role == Qt::TextAlignmentRole && (i.column() == 0 || i.column() == 5))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole && late) return QColor(160, 0, 0);
        if (role == Qt::BackgroundRole && late) return QColor(255, 224, 224);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const QStringList heads{u"借阅编号"_qs, u"书籍编号"_qs, u"书名"_qs,
                                       u"借书日期"_qs, u"应还日期"_qs, u"逾期天数"_qs};
        return role == Qt::DisplayRole && o == Qt::Horizontal ? QVariant(heads.value(section)) : QVariant();
    }

private:
    std::vector<Row> rows_;
    std::vector<bool> late_;
};

// A stored YYYY-MM-DD date, read by position.
QDate storedDate(const QString& t)
{
    auto n = [&t](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len && i < t.size(); ++i) v = v * 10 + (t.at(i).unicode() - u'0');
        return v;
    };
    return QDate(n(0, 4), n(5, 2), n(8, 2));
}

// The counter's statements and widgets, bare.
struct BareDesk {
    std::shared_ptr<Connection> keep; // closed after the statements below
    sqlite3* db;
    Bare begin, commit, count, setting, flag, withdrawn, closed, insert, numbered, side;
    Bare loanOfBook, remove, uncount, unflag, unside, ended;
    Bare card, details, titleOf, copies, holdsOf;
    QWidget window;
    QRadioButton *lendMode, *backMode;
    QLineEdit* book;
    QLabel *name, *category, *held, *status, *bookLine;
    BareRows rows;
    QTableView* loans;

    explicit BareDesk(Connection& c)
        : db(sqliteHandle(c)), begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT"),
          count(db, "update 读者信息 set 已借数量 = (case when 读者信息.已借数量 < 0 then 0 else 读者信息.已借数量 end) + 1 "
                    "where 读者编号 = ? and (case when 读者信息.已借数量 < 0 then 0 else 读者信息.已借数量 end) < (select "
                    "c.借书数量 from 读者类别 c where c.种类名称 = 读者信息.读者类别) returning 读者姓名, 读者编号, (select "
                    "c.借书期限 from 读者类别 c where c.种类名称 = 读者信息.读者类别)"),
          setting(db, "select 值 from 系统设置 where 名称 = ?"),
          flag(db, "update 书籍信息 set 是否被借出 = '是' where 书籍编号 = ? and 是否被借出 <> '是' returning 书籍编号, 书名, "
                   "exists (select 1 from 预约 h where h.书籍编号 = 书籍信息.书籍编号 and h.状态 = '到书')"),
          withdrawn(db, "select 注销原因 from 图书注销 where 书籍编号 = ?"),
          closed(db, "select 名称, 值 from 系统设置 where 名称 in (?, ?)"),
          insert(db, "insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?) "
                     "returning 借阅编号"),
          numbered(db, "select count(*) from 借阅历史 where 借阅编号 = ?"),
          side(db, "insert into 在借信息 (借阅编号, 借出经办, 续借次数) values (?, ?, 0) on conflict (借阅编号) do update set "
                   "借出经办 = excluded.借出经办, 续借次数 = 0"),
          loanOfBook(db, "select rowid, * from 借阅信息 where 书籍编号 = ? order by 借阅编号"),
          remove(db, "delete from 借阅信息 where 借阅编号 = ? and 借阅编号 = ? and 读者编号 = ? and 读者姓名 = ? and 书籍编号 = ? "
                     "and 书名 = ? and 借书日期 = ? and 应还日期 = ?"),
          uncount(db, "update 读者信息 set 已借数量 = 已借数量 - 1 where 读者编号 = ?"),
          unflag(db, "update 书籍信息 set 是否被借出 = '否' where 书籍编号 = ? returning exists (select 1 from 书目复本 c join "
                     "预约 h on h.书目编号 = c.书目编号 where c.书籍编号 = 书籍信息.书籍编号 and h.状态 = '等待')"),
          unside(db, "delete from 在借信息 where 借阅编号 = ? returning 借出经办, 续借次数"),
          ended(db, "insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, "
                    "借出经办, 归还经办) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          card(db, "select r.读者编号, r.读者姓名, r.读者类别, r.已借数量, c.借书数量, l.借阅编号, l.读者姓名, l.书籍编号, "
                   "l.书名, l.借书日期, l.应还日期 from 读者信息 r left join 读者类别 c on c.种类名称 = r.读者类别 left join "
                   "借阅信息 l on l.读者编号 = r.读者编号 where r.读者编号 = ? order by l.借书日期, l.借阅编号"),
          details(db, "select t.isbn, t.索书号, coalesce(d.价格, ''), t.页数, coalesce(d.备注, '') from 书目复本 l join 书目 t "
                      "on t.书目编号 = l.书目编号 left join 复本详情 d on d.书籍编号 = l.书籍编号 where l.书籍编号 = ?"),
          titleOf(db, "select 书目编号 from 书目复本 where 书籍编号 = ?"),
          copies(db, "select b.书籍编号, b.是否被借出, (select count(*) from 图书注销 w where w.书籍编号 = b.书籍编号) from "
                     "书目复本 l join 书籍信息 b on b.书籍编号 = l.书籍编号 where l.书目编号 = ?"),
          holdsOf(db, "select h.状态, count(*) from 预约 h join 书目复本 c on c.书目编号 = h.书目编号 where c.书籍编号 = ? and "
                      "h.状态 in (?, ?) group by h.状态"),
          lendMode(new QRadioButton(u"借书"_qs)), backMode(new QRadioButton(u"还书"_qs)), book(new QLineEdit), name(new QLabel), category(new QLabel), held(new QLabel), status(new QLabel), bookLine(new QLabel),
          loans(new QTableView)
    {
        auto* v = new QVBoxLayout(&window);
        auto* top = new QHBoxLayout;
        for (QWidget* w : std::initializer_list<QWidget*>{name, category, held, lendMode, backMode, book}) top->addWidget(w);
        v->addLayout(top);
        v->addWidget(bookLine);
        loans->setModel(&rows);
        v->addWidget(loans, 1);
        v->addWidget(status);
        window.resize(840, 620);
        window.show();
    }
    ~BareDesk() { loans->setModel(nullptr); }

    void putAway()
    {
        for (Bare* b : {&count, &setting, &flag, &withdrawn, &closed, &insert, &numbered, &side, &loanOfBook, &remove, &uncount, &unflag,
                        &unside, &ended, &card, &details, &titleOf, &copies, &holdsOf})
            b->done();
    }

    // What the counter runs, in its order (a lend, then a return).
    QStringList statements() const
    {
        QStringList out;
        for (const Bare* b : {&begin, &count, &setting, &flag, &withdrawn, &closed, &insert, &numbered, &side, &commit,
                              &card, &details, &titleOf, &copies, &holdsOf, &begin, &loanOfBook, &remove, &uncount,
                              &unflag, &unside, &ended, &commit, &card, &details, &titleOf, &copies, &holdsOf})
            out << b->sql();
        return out;
    }

    // The card and the loans, read and shown.
    void show(const QString& reader, const QDate& today)
    {
        if (!card.run({reader})) throw DbError(u"no reader"_qs);
        name->setText(card.text(1));
        category->setText(card.text(2));
        held->setText(u"已借 "_qs + QString::number(card.integer(3)) + u" / 可借 "_qs + QString::number(card.integer(4)));
        std::vector<BareRows::Row> shown;
        std::vector<bool> late;
        if (!card.null(5)) {
            do {
                const QString due = card.text(10);
                const qint64 days = std::max<qint64>(0, storedDate(due).daysTo(today));
                shown.push_back({QString::number(card.integer(5)), card.text(7), card.text(8), card.text(9), due,
                                 QString::number(days)});
                late.push_back(days > 0);
            } while (card.step());
        }
        card.done();
        rows.setRows(std::move(shown), std::move(late));
    }

    // The book's details, as the counter words them.
    void showDetails(const QString& bookNo)
    {
        QStringList parts;
        if (details.run({bookNo})) {
            const char* const captions[] = {"ISBN ", "索书号 ", "价格 ", nullptr, "备注 "};
            for (int c = 0; c < 5; ++c) {
                if (c == 3) {
                    if (details.integer(3) > 0) parts << QString::number(details.integer(3)) + u" 页"_qs;
                } else if (const QString t = details.text(c); !t.isEmpty()) {
                    parts << QString::fromUtf8(captions[c]) + t;
                }
            }
        }
        details.done();
        // How many copies the book's title has, and how many are on the shelf.
        if (titleOf.run({bookNo})) {
            const qint64 title = titleOf.integer(0);
            titleOf.done();
            int all = 0, onShelf = 0;
            if (copies.run({title})) do {
                    ++all;
                    if (copies.integer(2) == 0 && copies.text(1) != u"是"_qs) ++onShelf;
                } while (copies.step());
            copies.done();
            parts << u"同书共 %1 册，在架 %2 册"_qs.arg(all).arg(onShelf);
            // The title's holds, waiting and kept (none in a generated library: nothing more to say).
            for (bool row = holdsOf.run({bookNo, u"等待"_qs, u"到书"_qs}); row; row = holdsOf.step())
                benchmark::DoNotOptimize(holdsOf.integer(1));
            holdsOf.done();
        } else {
            titleOf.done();
        }
        const QString text = parts.join(u"　"_qs);
        bookLine->setText(text);
        bookLine->setToolTip(text);
    }

    // The book box's Enter: a loan, then a return. Nothing may leave a
    // slot that Qt calls, so a failure is kept for the loop to report.
    void connectEnter(const LoanPicks& p, const QString& user)
    {
        QObject::connect(book, &QLineEdit::returnPressed, book, [this, p, user] {
            const QDate today = QDate::currentDate();
            try {
                if (lendMode->isChecked()) lend(p, today, user);
                else giveBack(p, today, user);
            } catch (const DbError& e) {
                putAway();
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                failure = e.description();
            }
        });
    }
    // One loan and its return from Enter in the book box; false with failure said.
    bool scanTwice(const LoanPicks& p)
    {
        for (QRadioButton* mode : {lendMode, backMode}) {
            mode->setChecked(true);
            book->setText(p.book);
            pressEnter(book);
            if (!failure.isEmpty()) return false;
        }
        return true;
    }
    QString failure;

    void lend(const LoanPicks& p, const QDate& today, const QString& user)
    {
        const QString on = today.toString(Qt::ISODate);
        begin.run({});
        if (!count.run({p.reader})) throw DbError(u"quota"_qs);
        const QString readerName = count.text(0), readerNo = count.text(1);
        const qint64 weeks = count.integer(2);
        count.done();
        setting.run({settings::kOverdueBlocksLoans});
        setting.done();
        if (!flag.run({p.book})) throw DbError(u"lent"_qs);
        const QString bookNo = flag.text(0), title = flag.text(1);
        flag.done();
        withdrawn.run({p.book});
        withdrawn.done();
        // The calendar's closed days (none in a generated library: the due date stands).
        for (bool row = closed.run({settings::kClosedDays, settings::kWeekendsClosed}); row; row = closed.step())
            benchmark::DoNotOptimize(closed.text(1));
        closed.done();
        const QString due = today.addDays(7 * weeks).toString(Qt::ISODate);
        insert.run({readerNo, readerName, bookNo, title, on, due});
        const qint64 loan = insert.integer(0);
        insert.done();
        // A number the history already holds would be refused.
        numbered.run({loan});
        numbered.done();
        side.run({loan, user});
        commit.run({});
        show(p.reader, today);
        showDetails(bookNo);
        status->setText(u"已借出《"_qs + title + u"》，应还日期 "_qs + due);
        book->clear();
    }

    void giveBack(const LoanPicks& p, const QDate& today, const QString& user)
    {
        const QString on = today.toString(Qt::ISODate);

        begin.run({});
        if (!loanOfBook.run({p.book})) throw DbError(u"no loan"_qs);
        QVariantList was{loanOfBook.integer(0)};
        for (int c = 1; c < 8; ++c) was << (c == 1 ? QVariant(loanOfBook.integer(c)) : QVariant(loanOfBook.text(c)));
        loanOfBook.done();
        remove.run(was);
        uncount.run({was.at(2)});
        unflag.run({was.at(4)});
        unflag.done();
        QString lentBy;
        qint64 renewals = 0;
        if (unside.run({was.at(1)})) {
            lentBy = unside.text(0);
            renewals = unside.integer(1);
        }
        unside.done();
        ended.run({was.at(1), was.at(2), was.at(3), was.at(4), was.at(5), was.at(6), was.at(7), on, renewals, lentBy, user});
        commit.run({});
        show(p.reader, today);
        showDetails(was.at(4).toString());
        status->setText(u"已归还《"_qs + was.at(5).toString() + u"》（读者："_qs + was.at(3).toString() + u"）"_qs);
        book->clear();
    }
};

// What differs between the texts the counter shows and the floor's, or nothing.
QString sameTexts(const frmdesk& screen, const BareDesk& bare)
{
    const std::pair<const char*, const QLabel*> labels[] = {
        {"lblname", bare.name},     {"lblcategory", bare.category},   {"lblcount", bare.held},
        {"lblstatus", bare.status}, {"lbldetails", bare.bookLine}};
    for (const auto& [name, floor] : labels) {
        const QString ours = screen.findChild<QLabel*>(QString::fromLatin1(name))->text();
        if (ours != floor->text()) return u"%1: \"%2\" beside \"%3\""_qs.arg(QString::fromLatin1(name), ours, floor->text());
    }
    const QAbstractItemModel* ours = screen.findChild<QTableView*>(u"gridloans"_qs)->model();
    if (ours->rowCount() != bare.rows.rowCount()) return u"the loans: %1 rows beside %2"_qs.arg(ours->rowCount()).arg(bare.rows.rowCount());
    for (int r = 0; r < ours->rowCount(); ++r)
        for (int c = 0; c < 6; ++c)
            if (ours->index(r, c).data() != bare.rows.index(r, c).data())
                return u"the loans at %1,%2: \"%3\" beside \"%4\""_qs.arg(r).arg(c).arg(
                    ours->index(r, c).data().toString(), bare.rows.index(r, c).data().toString());
    return {};
}

benchpairs::Pair scanPair(Connection& conn, const LoanPicks& p, const std::string& name,
                          std::shared_ptr<Connection> keep = {})
{
    auto counter = openCounter(conn, p);
    counter->keep = keep;
    auto bare = std::make_shared<BareDesk>(conn);
    bare->keep = std::move(keep);
    // A floor that runs other statements than the counter measures nothing.
    const QStringList ours = statementsOf(conn, *counter, p), floors = bare->statements();
    QString drift;
    for (qsizetype i = 0; drift.isEmpty() && i < std::max(ours.size(), floors.size()); ++i)
        if (ours.value(i) != floors.value(i))
            drift = u"statement %1: the counter runs \"%2\", the floor \"%3\""_qs.arg(i + 1).arg(ours.value(i), floors.value(i));
    // Nor one that shows other texts.
    bare->connectEnter(p, conn.user());
    if (drift.isEmpty()) drift = bare->scanTwice(p) ? sameTexts(*counter->screen, *bare) : bare->failure;
    if (!drift.isEmpty()) {
        std::fprintf(stderr, "%s: the floor is out of step: %s\nthe counter's statements:\n", name.c_str(),
                     drift.toUtf8().constData());
        for (const QString& sql : ours) std::fprintf(stderr, "  %s\n", sql.toUtf8().constData());
    }
    auto path = [counter, p](benchmark::State& s) {
        for (auto _ : s) {
            if (!scanTwice(*counter, p)) {
                s.SkipWithError("the counter refused the scan");
                break;
            }
        }
    };
    auto floor = [bare, p, drift](benchmark::State& s) {
        if (!drift.isEmpty()) {
            s.SkipWithError("the floor runs other statements or shows other texts than the counter (see the error output)");
            return;
        }
        for (auto _ : s) {
            if (!bare->scanTwice(p)) {
                s.SkipWithError(bare->failure.toUtf8().constData());
                break;
            }
        }
    };
    return {name, 1.3, path, floor};
}

const benchpairs::Registrar deskPairs("3 counter", [](benchpairs::Context& ctx) {
    // A word of a title in the middle of the catalogue (many hits, the
    // first 50 by number), and a text no book holds (the whole scan).
    const QString title = ctx.conn
                              .scalar(u"select 书名 from 书籍信息 order by 书籍编号 limit 1 offset ?"_qs,
                                      {qMax<qint64>(0, ctx.books / 2)})
                              .toString();
    std::vector<benchpairs::Pair> pairs{
        searchPair(ctx.conn, "desk_search_word", title.left(2)),
        searchPair(ctx.conn, "desk_search_nothing", u"没有这本书"_qs),
        scanPair(ctx.conn, chooseLoan(ctx.conn), "desk_scan_lend_return"),
    };
    // On tmpfs no flush hides what the program itself costs.
    if (!ctx.tmpfs.isEmpty()) {
        const QString copy = ctx.tmpfs + u"/desk.mdb"_qs;
        if (!QFile::copy(ctx.source, copy)) throw DbError(u"cannot copy the library to tmpfs"_qs);
        auto conn = std::make_shared<Connection>();
        conn->open(u"data source="_qs + copy);
        pairs.push_back(scanPair(*conn, chooseLoan(*conn), "desk_scan_lend_return_tmpfs", conn));
    }
    return pairs;
});

} // namespace
