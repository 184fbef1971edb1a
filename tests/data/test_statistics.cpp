// The statistics against a plain recount of a random history: every
// table, on a file and (as a server suite) on PostgreSQL; the command's
// text, CSV folder and refusals.
#include "books.h"
#include "statistics.h"
#include "testlibrary.h"
#include "values.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <array>

namespace {

// A book with deleted set is not written to the books table, yet loans may name it. That is how
// the history comes to hold numbers without a book, which the category table and the ranking have
// to cope with.
struct Book {
    QString no, title, category, registered;
    bool deleted = false;
};
struct Reader {
    QString no, name, category;
    bool deleted = false;
};
// title and readerName are copies made when the book was lent, so they may differ from the current
// rows. Dates are kept as text, year first, and are compared as text further down.
struct Loan {
    QString reader, readerName, book, title, lent, due, returned; // returned empty: open
    bool lost = false; // ended by withdrawing the book as lost
};

// A small random library written through SQL as the desks would leave it:
// renamed books, deleted books and readers, anonymised history, books
// without loans, a category nobody uses and one missing from its table.
struct World {
    std::vector<Book> books;
    std::vector<Reader> readers;
    QStringList bookCats{u"文学"_qs, u"科技"_qs, u"历史"_qs, u"空类"_qs};
    QStringList readerCats{u"学生"_qs, u"教师"_qs, u"职工"_qs};
    std::vector<Loan> loans;

    // One seed gives one world, so a failing data row can be repeated. The draws share one
    // generator: adding or moving one changes everything drawn after it.
    explicit World(quint32 seed, int nBooks = 40, int nReaders = 15, int nHistory = 260)
    {
        QRandomGenerator rnd(seed);
        const QDate base(2024, 11, 1);
        // day(700) gives dates from 2024-11-01 to 2026-10-01, so the tested periods of a year, a
        // term and one day cut through the history instead of enclosing it.
        auto day = [&](int span) { return base.addDays(rnd.bounded(span)); };
        for (int i = 0; i < nBooks; ++i) {
            // "未登记" is used by books but not in the category table.
            const QString cat = rnd.bounded(10) == 0 ? u"未登记"_qs : bookCats[rnd.bounded(3)];
            // Numbers run down from B100 or up from B200, so they are unique but not in insertion
            // order. Titles repeat after 25 books: the books at i = 0 and i = 25 are both 书0, two
            // copies of one title.
            books.push_back({u"B%1"_qs.arg(rnd.bounded(2) ? 100 - i : 200 + i, 3, 10, QChar(u'0')), u"书%1"_qs.arg(i % 25),
                             cat, values::formatDate(day(700)), rnd.bounded(8) == 0});
        }
        for (int i = 0; i < nReaders; ++i)
            readers.push_back({u"R%1"_qs.arg(i, 2, 10, QChar(u'0')), u"读者%1"_qs.arg(i),
                               i == 3 ? u"未知类"_qs : readerCats[rnd.bounded(3)], rnd.bounded(7) == 0});
        for (int i = 0; i < nHistory; ++i) {
            // Popular books and readers, so that the rankings have ties and gaps.
            const Book& b = books[size_t(std::min(rnd.bounded(nBooks), rnd.bounded(nBooks)))];
            const Reader& r = readers[size_t(rnd.bounded(nReaders))];
            const QDate lent = day(700);
            // Due after 30 days but returned after 0 to 59, so some loans came back late. One in
            // five keeps an older title, which differs from the book's current one.
            Loan l{r.no, r.name, b.no, rnd.bounded(5) == 0 ? u"旧书名"_qs + b.title : b.title, values::formatDate(lent),
                   values::formatDate(lent.addDays(30)), values::formatDate(lent.addDays(rnd.bounded(60)))};
            if (rnd.bounded(9) == 0) l.reader = l.readerName = QString(); // anonymised
            l.lost = rnd.bounded(10) == 0;
            loans.push_back(l);
        }
        // Open loans of books still there, some of them overdue.
        for (int i = 0; i < 12; ++i) {
            // Deleted books are skipped, so there may be fewer than twelve open loans. Readers are
            // not checked: an open loan may belong to a deleted one.
            const Book& b = books[size_t(rnd.bounded(nBooks))];
            if (b.deleted) continue;
            const Reader& r = readers[size_t(rnd.bounded(nReaders))];
            const QDate lent = day(700);
            // The empty last value leaves returned empty, which marks the loan as open both for
            // write and for recount.
            loans.push_back({r.no, r.name, b.no, b.title, values::formatDate(lent), values::formatDate(lent.addDays(30)), {}});
        }
    }

    // Writes the world into an empty library in one transaction. Deleted books and readers are
    // left out while their loans are kept, and the categories 未登记 and 未知类 get no row in their
    // tables.
    void write(TestLibrary& lib) const
    {
        Transaction tx(lib.conn());
        // The numbers fall as i rises: 文学 gets 9 and 空类 gets 6. Ordered by number the categories
        // come out reversed, so a table in insertion order would fail the comparison.
        for (int i = 0; i < bookCats.size(); ++i) lib.addBookCategory(bookCats[i], QString::number(9 - i));
        for (const QString& c : readerCats) lib.addReaderCategory(c, 5, 4);
        for (const Book& b : books)
            if (!b.deleted)
                books::add(lib.conn(), {b.no, b.title, b.category, u"作者"_qs, u"出版社"_qs, u"2001-01-01"_qs, b.registered, u"否"_qs});
        for (const Reader& r : readers)
            if (!r.deleted) lib.addReader(r.no, r.name, r.category);
        // Counts history rows only, and open loans use up no number. The history insert names no
        // columns, so its values must match the table's columns in number and order.
        qint64 id = 1;
        for (const Loan& l : loans) {
            if (l.returned.isEmpty())
                lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?)"_qs,
                         {l.reader, l.readerName, l.book, l.title, l.lent, l.due});
            else
                lib.exec(u"insert into 借阅历史 values (?, ?, ?, ?, ?, ?, ?, ?, 0, 'admin', ?)"_qs,
                         {id++, l.reader, l.readerName, l.book, l.title, l.lent, l.due, l.returned,
                          l.lost ? u"遗失：admin"_qs : u"admin"_qs});
        }
        tx.commit();
    }
};

using Rows = std::vector<QStringList>;
QString num(qint64 n) { return QString::number(n); }

// Every table recounted from the world by the definitions, loan by loan.
std::map<QString, Rows> recount(const World& w, const statistics::Options& o)
{
    const QString from = values::formatDate(o.from), to = values::formatDate(o.to),
                  today = values::formatDate(o.today);
    // Both ends belong to the period: with from and to at 2025-03-14, that day counts and
    // 2025-03-15 does not. An open loan has no return date and so never counts as returned.
    auto inPeriod = [&](const QString& d) { return !d.isEmpty() && d >= from && d <= to; };
    // A QMap iterates by key, so books come in number order. The list of books never lent relies
    // on this for equal dates.
    QMap<QString, const Book*> book;
    for (const Book& b : w.books)
        if (!b.deleted) book.insert(b.no, &b);
    QMap<QString, const Reader*> reader;
    for (const Reader& r : w.readers)
        if (!r.deleted) reader.insert(r.no, &r);
    std::vector<const Loan*> lent;
    qint64 open = 0, overdue = 0, returns = 0, losses = 0;
    QSet<QString> borrowers;
    QMap<QString, std::array<qint64, 3>> months; // loans, returns, losses
    // Each month the period touches gets a row before anything is counted, so quiet months show
    // zeros. From 2025-08-01 to 2026-01-31 that makes six rows; a single day makes one.
    for (QDate m(o.from.year(), o.from.month(), 1); m <= o.to; m = m.addMonths(1))
        months[values::formatDate(m).left(7)] = {0, 0, 0};
    // Lending and return are counted separately, each by its own date: a book lent in December
    // 2024 and returned in January 2025 adds a return to the year 2025 but no loan. Open and
    // overdue loans are counted whatever the period, and a loan due today is not yet overdue.
    for (const Loan& l : w.loans) {
        if (l.returned.isEmpty()) {
            ++open;
            if (l.due < today) ++overdue;
        }
        if (inPeriod(l.lent)) {
            lent.push_back(&l);
            ++months[l.lent.left(7)][0];
            if (!l.reader.isEmpty()) borrowers.insert(l.reader);
        }
        if (inPeriod(l.returned)) {
            ++(l.lost ? losses : returns);
            ++months[l.returned.left(7)][l.lost ? 2 : 1];
        }
    }
    std::map<QString, Rows> t;
    // Tables without rows need an entry too, since the test looks each name up. 从未借出 is otherwise
    // touched only inside a loop over its rows, so with none it would be missing.
    for (const char16_t* name : {u"总览", u"每月借阅", u"图书类别", u"读者类别", u"借阅排行", u"读者排行", u"从未借出"})
        t[QString::fromUtf16(name)];
    t[u"总览"_qs] = {{u"图书"_qs, num(book.size())},        {u"借出中"_qs, num(open)},
                     {u"逾期"_qs, num(overdue)},             {u"读者"_qs, num(reader.size())},
                     {u"借阅次数"_qs, num(qint64(lent.size()))}, {u"归还次数"_qs, num(returns)},
                     {u"遗失"_qs, num(losses)},                 {u"借阅读者"_qs, num(borrowers.size())}};
    {
        // Copies share a title: here every copy of a 书名 (the rest is the same).
        QSet<QString> titles;
        for (const Book* b : book) titles.insert(b->title);
        t[u"总览"_qs].push_back({u"种数"_qs, num(titles.size())});
        t[u"总览"_qs].push_back({u"册数"_qs, num(book.size())});
    }
    for (auto it = months.begin(); it != months.end(); ++it)
        t[u"每月借阅"_qs].push_back({it.key(), num((*it)[0]), num((*it)[1]), num((*it)[2])});

    // Categories: the table's in their order (books by 种类编号, which the
    // world numbers downwards), then the unlisted ones, then the gone.
    auto cats = [&](QStringList listed, auto memberOf, auto membersByName, const QString& gone) {
        QMap<QString, qint64> members = membersByName(), loans;
        qint64 goneLoans = 0;
        for (const Loan* l : lent) {
            const QString c = memberOf(*l);
            if (c.isNull()) ++goneLoans;
            else ++loans[c];
        }
        QStringList extra;
        for (const QString& c : members.keys() + loans.keys())
            if (!listed.contains(c) && !extra.contains(c)) extra << c;
        // Categories missing from the table follow the listed ones, sorted by name, so 未登记 comes
        // after 文学.
        std::sort(extra.begin(), extra.end());
        Rows rows;
        for (const QString& c : listed + extra) rows.push_back({c, num(members.value(c)), num(loans.value(c))});
        if (goneLoans) rows.push_back({gone, u"0"_qs, num(goneLoans)});
        return rows;
    };
    QStringList bookOrder = w.bookCats;
    std::reverse(bookOrder.begin(), bookOrder.end());
    t[u"图书类别"_qs] = cats(
        bookOrder, [&](const Loan& l) { return book.contains(l.book) ? book[l.book]->category : QString(); },
        [&] {
            QMap<QString, qint64> m;
            for (const Book* b : book) ++m[b->category];
            return m;
        },
        u"（已删除的图书）"_qs);
    // Puts the number of different titles before the number of copies: 文学|12|30 with nine titles
    // becomes 文学|9|12|30. The row for deleted books gets 0, as no remaining book has that
    // category.
    for (QStringList& row : t[u"图书类别"_qs]) {
        QSet<QString> titles;
        for (const Book* b : book)
            if (b->category == row[0]) titles.insert(b->title);
        row.insert(1, num(titles.size()));
    }
    QStringList readerOrder = w.readerCats;
    std::sort(readerOrder.begin(), readerOrder.end());
    t[u"读者类别"_qs] = cats(
        readerOrder,
        [&](const Loan& l) { return !l.reader.isEmpty() && reader.contains(l.reader) ? reader[l.reader]->category : QString(); },
        [&] {
            QMap<QString, qint64> m;
            for (const Reader* r : reader) ++m[r->category];
            return m;
        },
        u"（未知读者）"_qs);

    // Rankings: a name from the current row, else from the book's or reader's latest loan.
    auto ranking = [&](auto keyOf, auto nameOf) {
        QMap<QString, qint64> n;
        for (const Loan* l : lent)
            if (!keyOf(*l).isEmpty()) ++n[keyOf(*l)];
        std::vector<std::pair<QString, qint64>> all(n.keyValueBegin(), n.keyValueEnd());
        // The pairs arrive in key order and the sort is stable, so equal counts stay in order of
        // number.
        std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.second > b.second; });
        Rows rows;
        // Equal counts share a place, and the next count takes the place after them (1, 1, 3).
        for (int i = 0, rank = 0; i < int(all.size()) && i < o.top; ++i) {
            if (i == 0 || all[size_t(i)].second != all[size_t(i) - 1].second) rank = i + 1;
            rows.push_back({num(rank), all[size_t(i)].first, nameOf(all[size_t(i)].first), num(all[size_t(i)].second)});
        }
        return rows;
    };
    // An open loan wins over returned ones, even if lent earlier; otherwise the later lending date
    // wins, and on the same day the loan further down the list. All loans are searched, so the
    // name may come from outside the period.
    auto latest = [&](const QString& key, bool ofBook) {
        const Loan* best = nullptr;
        for (const Loan& l : w.loans)
            if ((ofBook ? l.book : l.reader) == key
                && (!best || (l.returned.isEmpty() && !best->returned.isEmpty()) || (l.returned.isEmpty() == best->returned.isEmpty() && l.lent >= best->lent)))
                best = &l;
        return best ? (ofBook ? best->title : best->readerName) : QString();
    };
    t[u"借阅排行"_qs] = ranking([](const Loan& l) { return l.book; },
                              [&](const QString& no) { return book.contains(no) ? book[no]->title : latest(no, true); });
    // No reader waits for any title here: the ranking's 预约 stays empty.
    for (QStringList& row : t[u"借阅排行"_qs]) row << QString();
    t[u"读者排行"_qs] = ranking([](const Loan& l) { return l.reader; },
                              [&](const QString& no) { return reader.contains(no) ? reader[no]->name : latest(no, false); });

    std::vector<const Book*> unlent;
    for (const Book* b : book) {
        // Any loan counts here, open or returned, inside the period or not. Books registered after
        // the period's end are left out.
        const bool lentEver = std::any_of(w.loans.begin(), w.loans.end(), [&](const Loan& l) { return l.book == b->no; });
        if (!lentEver && b->registered <= to) unlent.push_back(b);
    }
    // Oldest registration first; books of the same day stay in number order.
    std::stable_sort(unlent.begin(), unlent.end(), [](auto* a, auto* b) { return a->registered < b->registered; });
    for (const Book* b : unlent) t[u"从未借出"_qs].push_back({b->no, b->title, b->category, b->registered});
    return t;
}

QString show(const Rows& rows)
{
    QStringList out;
    for (const QStringList& r : rows) out << r.join(u'|');
    return out.join(u'\n');
}

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    void everyTableAsRecounted_data();
    void everyTableAsRecounted();
    void emptyLibrary();
    void refusedOptions_data();
    void refusedOptions();
    void command();
    void commandRefusals_data();
    void commandRefusals();
    void alignedText();
};

void TestStatistics::everyTableAsRecounted_data()
{
    // QTest checks the type of each value against its column, hence the seeds written as 1u, 2u
    // and so on.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("top");
    // A year, a term across the turn of the year, one day, a period before
    // every loan, and a ranking longer than the books lent.
    QTest::newRow("year") << 1u << QDate(2025, 1, 1) << QDate(2025, 12, 31) << 20;
    QTest::newRow("term") << 2u << QDate(2025, 8, 1) << QDate(2026, 1, 31) << 5;
    QTest::newRow("one day") << 3u << QDate(2025, 3, 14) << QDate(2025, 3, 14) << 3;
    QTest::newRow("before all") << 4u << QDate(2020, 1, 1) << QDate(2020, 2, 29) << 20;
    QTest::newRow("everything") << 5u << QDate(2024, 1, 1) << QDate(2027, 12, 31) << 500;
}

void TestStatistics::everyTableAsRecounted()
{
    QFETCH(quint32, seed);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, top);
    TestLibrary lib;
    const World world(seed);
    world.write(lib);
    // Today is fixed, so the overdue count does not depend on the day the test runs.
    const statistics::Options o{from, to, top, QDate(2025, 6, 30)};
    const auto expected = recount(world, o);
    const auto tables = statistics::tables(statistics::compute(lib.conn(), o));
    QCOMPARE(int(tables.size()), 7);
    for (const statistics::Table& t : tables) {
        QVERIFY2(expected.count(t.name), qPrintable(t.name));
        QCOMPARE(int(t.columns.size()), int(t.numeric.size()));
        const QString got = show(t.rows), want = show(expected.at(t.name));
        // QCOMPARE shortens long strings, so both tables are printed whole first.
        if (got != want) qWarning().noquote() << t.name << "\n" << got << "\n---- expected\n" << want;
        QCOMPARE(got, want);
    }
    // The period left the connection as it was: writable, no transaction open.
    QVERIFY(!lib.conn().inTransaction());
    lib.exec(u"update 书籍信息 set 作者 = '某人'"_qs);
}

void TestStatistics::emptyLibrary()
{
    TestLibrary lib;
    // The period ends in mid-March and March still gets its row. The checks below rely on the
    // overview coming first and the months second.
    const auto tables = statistics::tables(statistics::compute(lib.conn(), {QDate(2026, 1, 1), QDate(2026, 3, 15), 20, {}}));
    QCOMPARE(show(tables[0].rows), u"图书|0\n借出中|0\n逾期|0\n读者|0\n借阅次数|0\n归还次数|0\n遗失|0\n借阅读者|0\n种数|0\n册数|0"_qs);
    QCOMPARE(show(tables[1].rows), u"2026-01|0|0|0\n2026-02|0|0|0\n2026-03|0|0|0"_qs);
    for (size_t i = 2; i < tables.size(); ++i) QVERIFY2(tables[i].rows.empty(), qPrintable(tables[i].name));
}

void TestStatistics::refusedOptions_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("message");
    QTest::newRow("from after to") << QDate(2026, 2, 1) << QDate(2026, 1, 31) << 20 << u"晚于结束日期"_qs;
    QTest::newRow("no day") << QDate() << QDate(2026, 1, 31) << 20 << u"起止日期不正确"_qs;
    QTest::newRow("top 0") << QDate(2026, 1, 1) << QDate(2026, 1, 31) << 0 << u"至少为 1"_qs;
}

void TestStatistics::refusedOptions()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, top);
    QFETCH(QString, message);
    TestLibrary lib;
    // Only a DbError carrying the expected text passes; a normal return ends in QFAIL.
    try {
        statistics::compute(lib.conn(), {from, to, top, {}});
        QFAIL("refused options were computed");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    }
}

void TestStatistics::command()
{
    TestLibrary lib;
    World(7, 12, 6, 40).write(lib);
    lib.exec(u"insert into 系统设置 values ('图书馆名称', '第一中学图书馆')"_qs);
    const QString dir = lib.dir() + u"/表"_qs;
    const QStringList args{u"stats"_qs, u"--from"_qs, u"2025-01-01"_qs, u"--to"_qs, u"2025-12-31"_qs, u"--top"_qs, u"3"_qs};
    const auto text = runProgram(LENDRA_ADMIN_PROGRAM, args, lib.dir());
    QCOMPARE(text.code, 0);
    QVERIFY2(text.out.startsWith(u"第一中学图书馆\n统计期间：2025-01-01 至 2025-12-31\n"_qs), qPrintable(text.out));
    QVERIFY(text.out.contains(u"\n借阅排行\n名次  书籍编号"_qs));

    const auto csv = runProgram(LENDRA_ADMIN_PROGRAM, args + QStringList{u"--csv"_qs, dir}, lib.dir());
    QCOMPARE(csv.code, 0);
    const auto report = statistics::compute(lib.conn(), {QDate(2025, 1, 1), QDate(2025, 12, 31), 3, {}});
    // Each file must be the UTF-8 byte order mark followed by exactly what toCsv gives for the
    // same period.
    for (const statistics::Table& t : statistics::tables(report))
        QCOMPARE(fileBytes(dir + u'/' + t.name + u".csv"_qs), "\xEF\xBB\xBF" + statistics::toCsv(t));
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 7);

    // A second run refuses before writing anything; --force replaces.
    QFile::remove(dir + u"/总览.csv"_qs);
    const auto again = runProgram(LENDRA_ADMIN_PROGRAM, args + QStringList{u"--csv"_qs, dir}, lib.dir());
    QVERIFY(again.code != 0);
    QVERIFY(!QFile::exists(dir + u"/总览.csv"_qs));
    QCOMPARE(runProgram(LENDRA_ADMIN_PROGRAM, args + QStringList{u"--csv"_qs, dir, u"--force"_qs}, lib.dir()).code, 0);
    QVERIFY(QFile::exists(dir + u"/总览.csv"_qs));
}

void TestStatistics::commandRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no calendar day") << QStringList{u"--from"_qs, u"2025-02-30"_qs} << u"日期“2025-02-30”不正确"_qs;
    QTest::newRow("from after to") << QStringList{u"--from"_qs, u"2025-03-01"_qs, u"--to"_qs, u"2025-01-01"_qs}
                                   << u"晚于结束日期"_qs;
    QTest::newRow("top 0") << QStringList{u"--top"_qs, u"0"_qs} << u"排行条数“0”"_qs;
    QTest::newRow("top text") << QStringList{u"--top"_qs, u"many"_qs} << u"排行条数“many”"_qs;
    QTest::newRow("missing value") << QStringList{u"--to"_qs} << u"缺少值"_qs;
}

void TestStatistics::commandRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestLibrary lib;
    // The bad arguments follow a valid --csv out, so the missing folder afterwards shows that
    // arguments are refused before any output is created.
    const auto run = runProgram(LENDRA_ADMIN_PROGRAM, QStringList{u"stats"_qs, u"--csv"_qs, u"out"_qs} + args,
                                lib.dir());
    QVERIFY(run.code != 0);
    QVERIFY2(run.out.contains(message), qPrintable(run.out));
    QVERIFY(!QFileInfo::exists(lib.dir() + u"/out"_qs));
}

void TestStatistics::alignedText()
{
    // A Chinese character takes two cells and a Latin letter one: 2 + 2 + 1 + 1 = 6.
    QCOMPARE(statistics::displayWidth(u"借阅ab"_qs), 6);
    // Filled by hand, without a library, so that the expected text can be written out in full.
    statistics::Report r;
    r.options = {QDate(2026, 1, 1), QDate(2026, 1, 31), 20, QDate(2026, 1, 31)};
    // The escape character is printed as eight visible ones, so the first title takes 6 + 8 + 3 =
    // 17 cells and sets the width of its column.
    r.topBooks = {{1, u"B1"_qs, u"红楼梦\x1b[2J"_qs, 12}, {2, u"B22"_qs, u"x"_qs, 3}};
    const QString text = statistics::toText(r);
    // Columns line up by display width; a control character in a title never reaches the terminal.
    QVERIFY2(text.contains(u"名次  书籍编号  书名               借阅次数  预约\n"
                           "   1  B1        红楼梦\\u{001b}[2J        12\n"
                           "   2  B22       x                         3\n"_qs),
             qPrintable(text));
}

// The class is declared in this source file, so its moc code has to be included here, after the
// declaration.
QTEST_MAIN(TestStatistics)
#include "test_statistics.moc"
