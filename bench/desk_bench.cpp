// The lending counter: its contains-search over the whole catalogue, and a
// scanned loan and return from Enter to the refreshed list of the reader's
// loans.
//
// The search's floor is the same LIKE over the same three columns with the
// same limit and order, prepared once. The scan's floor is, each way, one
// transaction of bare statements with the same reads and writes, then the
// bare query of the reader's loans; no widgets.
#include "bare.h"
#include "connection.h"
#include "sqlite_engine.h"
#include "frmdesk.h"
#include "pairs.h"
#include "search.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <memory>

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
    std::unique_ptr<frmdesk> screen;
    QLineEdit* book = nullptr;
    QRadioButton* lend = nullptr;
    QRadioButton* back = nullptr;
    QLabel* status = nullptr;
};

std::shared_ptr<Counter> openCounter(const LoanPicks& p)
{
    auto c = std::make_shared<Counter>();
    c->screen = std::make_unique<frmdesk>();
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

benchpairs::Pair scanPair(Connection& conn, const LoanPicks& p)
{
    auto counter = openCounter(p);
    auto path = [counter, p](benchmark::State& s) {
        Counter& c = *counter;
        for (auto _ : s) {
            c.lend->setChecked(true);
            c.book->setText(p.book);
            pressEnter(c.book);
            c.back->setChecked(true);
            c.book->setText(p.book);
            pressEnter(c.book);
            if (!c.status->text().startsWith(u"已归还"_qs)) {
                s.SkipWithError("the counter refused the scan");
                break;
            }
        }
    };
    // The same checks as bare reads inside the transactions, the same writes,
    // and the reader's loans read again after each.
    struct Bare {
        BareLoanWrites writes;
        BareStatement reader, category, book, loanOfBook, loans;
        explicit Bare(Connection& c)
            : writes(c), reader(c, "select * from 读者信息 where 读者编号 = ?"),
              category(c, "select * from 读者类别 where 种类名称 = ?"), book(c, "select * from 书籍信息 where 书籍编号 = ?"),
              loanOfBook(c, "select * from 借阅信息 where 书籍编号 = ? order by 借阅编号"),
              loans(c, "select * from 借阅信息 where 读者编号 = ? order by 借书日期, 借阅编号")
        {
        }
    };
    auto bare = std::make_shared<Bare>(conn);
    const QString category = conn.scalar(u"select 读者类别 from 读者信息 where 读者编号 = ?"_qs, {p.reader}).toString();
    auto floor = [bare, p, category](benchmark::State& s) {
        const QDate today = QDate::currentDate();
        const QString on = today.toString(u"yyyy-MM-dd"_qs), due = today.addDays(14).toString(u"yyyy-MM-dd"_qs);
        BareLoanWrites& w = bare->writes;
        for (auto _ : s) {
            bool ok = w.begin.run({});
            benchmark::DoNotOptimize(bare->reader.fetch({p.reader}) + bare->category.fetch({category}) +
                                     bare->book.fetch({p.book}));
            ok = ok && w.insert.run({p.reader, p.readerName, p.book, p.title, on, due});
            const qint64 loan = sqlite3_last_insert_rowid(w.handle());
            ok = ok && w.flag.run({u"是"_qs, p.book}) && w.count.run({1, p.reader}) && w.commit.run({});
            benchmark::DoNotOptimize(bare->loans.fetch({p.reader}));
            ok = ok && w.begin.run({});
            benchmark::DoNotOptimize(bare->loanOfBook.fetch({p.book}));
            ok = ok && w.remove.run({loan}) && w.flag.run({u"否"_qs, p.book}) && w.count.run({-1, p.reader}) &&
                 w.commit.run({});
            benchmark::DoNotOptimize(bare->loans.fetch({p.reader}));
            if (!ok) {
                s.SkipWithError(w.error());
                break;
            }
        }
    };
    return {"desk_scan_lend_return", 1.3, path, floor};
}

const benchpairs::Registrar deskPairs("3 counter", [](benchpairs::Context& ctx) {
    // A word of a title in the middle of the catalogue (many hits, the
    // first 50 by number), and a text no book holds (the whole scan).
    const QString title = ctx.conn
                              .scalar(u"select 书名 from 书籍信息 order by 书籍编号 limit 1 offset ?"_qs,
                                      {qMax<qint64>(0, ctx.books / 2)})
                              .toString();
    return std::vector<benchpairs::Pair>{
        searchPair(ctx.conn, "desk_search_word", title.left(2)),
        searchPair(ctx.conn, "desk_search_nothing", u"没有这本书"_qs),
        scanPair(ctx.conn, chooseLoan(ctx.conn)),
    };
});

} // namespace
