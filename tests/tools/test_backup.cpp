// lendra-admin backup and restore: consistent copies while another process
// writes, refusals that leave every file as it was, and the kept .bak.
#include "books.h"
#include "searchterms.h"
#include "titles.h"
#include "sqlite_terms.h"
#include "admin.h"
#include "module1.h"
#include "schema.h"
#include "testlibrary.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Checks admin::backup and admin::restore by calling them directly, and at the end through the
// command line, comparing library files row by row or byte by byte. Where a second process is
// needed, the test starts its own executable again: main hands the modes --write, --hold and
// --try-write to helperMain, and Helper starts the first two and waits until they report ready.
// Cases that restore close this process's connection first, so that any refusal comes from the
// situation they set up.
QByteArray bytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& data)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Every row of every table, to compare two library files.
QString contents(const QString& file)
{
    // Opened read-only, so comparing cannot change either file. Ordering by rowid makes the text
    // repeatable, and the table name before each row keeps equal rows of different tables apart.
    Connection c;
    c.openReadOnly(file);
    QStringList out;
    for (const auto& t : schema::tables()) {
        Statement st(c, u"select * from "_s + t.name + u" order by rowid"_s);
        while (st.step()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i) row << st.value(i).toString();
            out << t.name + u':' + row.join(u'|');
        }
    }
    return out.join(u'\n');
}

qlonglong countIn(const QString& file, const QString& sql)
{
    Connection c;
    c.openReadOnly(file);
    return c.scalar(sql).toLongLong();
}

// The names begin with a dot, so without QDir::Hidden the list would be empty even when files were
// left.
QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList({u".lendra-restore-*"_s}, QDir::Files | QDir::Hidden);
}

// A second process on the library: "--write FILE" commits a book category
// and a book together, again and again; "--hold FILE" keeps the file open
// without a transaction, as an idle lendra does. Both say "ready" first.
class Helper {
public:
    // A failing check returns from the constructor only, not from the test. ready then stays
    // false, which is why callers test it straight afterwards.
    Helper(const QString& mode, const QString& file)
    {
        p.start(QCoreApplication::applicationFilePath(), {mode, file});
        QVERIFY(p.waitForStarted());
        QVERIFY(p.waitForReadyRead(10000));
        QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
        ready = true;
    }
    // Closing the channel ends --hold, which reads its input until the end. --write never reads
    // its input, so it is killed after three seconds; a transaction cut off that way is rolled
    // back from its journal by the next connection.
    ~Helper()
    {
        p.closeWriteChannel();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished();
        }
    }
    QProcess p;
    bool ready = false;
};

int helperMain(const char* mode, const char* file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    // Handled before the busy timeout is set, so a lock held elsewhere makes BEGIN IMMEDIATE fail
    // at once. Any other SQL error also prints "refused".
    if (std::strcmp(mode, "--try-write") == 0) {
        // One write, not waiting for a lock: "wrote" or "refused".
        const bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE; insert into 图书类别 values ('intruder', 'x'); COMMIT",
                                     nullptr, nullptr, nullptr) == SQLITE_OK;
        std::printf(ok ? "wrote\n" : "refused\n");
        sqlite3_close(db);
        return 0;
    }
    // From here on a locked file is waited for up to five seconds, so the backup's reads do not
    // make the writer fail right away.
    sqlite3_busy_timeout(db, 5000);
    if (std::strcmp(mode, "--hold") == 0) {
        // Opening alone does not read the database; this query does. It takes no lasting lock, so
        // afterwards only the open file itself gives this process away.
        sqlite3_exec(db, "select count(*) from 系统管理", nullptr, nullptr, nullptr);
        std::printf("ready\n");
        // Output to a pipe is buffered, so without the flush the parent would wait for "ready" in
        // vain.
        std::fflush(stdout);
        char buf[64];
        // Blocks until the parent closes the channel, which ends the loop and lets the file go.
        while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {}
        sqlite3_close(db);
        return 0;
    }
    sqlite3_stmt* cat = nullptr;
    sqlite3_stmt* book = nullptr;
    sqlite3_prepare_v2(db, "insert into 图书类别 values (?, 'w')", -1, &cat, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into 书籍信息 values (?, 'written', 'w', 'a', 'p', '2020-01-01', '2020-01-01', '否')",
                       -1, &book, nullptr);
    // The book in the search index in the same transaction, as the program writes it.
    sqlite3_stmt* term = nullptr;
    // Tokenizers are registered for one connection at a time, so this has to come before the
    // statement that writes to the index is prepared.
    registerTermTokenizer(db);
    sqlite3_prepare_v2(db, "insert into 图书检索 (rowid, 书名, 作者, 书籍编号) select rowid, 书名, 作者, 书籍编号 "
                           "from 书籍信息 where 书籍编号 = ?", -1, &term, nullptr);
    // And its title with the link, as the program writes them.
    sqlite3_stmt* title = nullptr;
    sqlite3_stmt* link = nullptr;
    // Every written book has the same title, author and publisher, so one key serves them all. It
    // is bound once, because sqlite3_reset keeps bindings.
    const QByteArray key = titles::key({}, u"written"_s, u"a"_s, u"p"_s).toUtf8();
    sqlite3_prepare_v2(db, "insert into 书目 (书名, 作者, 出版社, 归并键) values ('written', 'a', 'p', ?)", -1, &title, nullptr);
    sqlite3_bind_text(title, 1, key.constData(), -1, SQLITE_TRANSIENT);
    // last_insert_rowid() is the row of the latest insert on this connection, so the title has to
    // be inserted directly before the link. Any other insert in between would tie the copy to a
    // wrong row.
    sqlite3_prepare_v2(db, "insert into 书目复本 values (?, last_insert_rowid())", -1, &link, nullptr);
    for (int n = 1; n < 200000; ++n) {
        const QByteArray c = "wc" + QByteArray::number(n);
        const QByteArray b = "wb" + QByteArray::number(n);
        // Takes the write lock at the start, so waiting for others happens here and not halfway
        // through the inserts. A turn that cannot get it is skipped along with its number.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) continue;
        sqlite3_bind_text(cat, 1, c.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(book, 1, b.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(term, 1, b.constData(), -1, SQLITE_TRANSIENT);
        // The order matters: the index row is selected from the book that was just inserted. After
        // a failed step the rest are not run.
        bool ok = sqlite3_step(cat) == SQLITE_DONE && sqlite3_step(book) == SQLITE_DONE &&
                  sqlite3_step(term) == SQLITE_DONE;
        // Each statement is reset whatever its result, since one that has been stepped cannot take
        // new bindings until then.
        sqlite3_reset(term);
        sqlite3_bind_text(link, 1, b.constData(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(title) == SQLITE_DONE && sqlite3_step(link) == SQLITE_DONE;
        sqlite3_reset(title);
        sqlite3_reset(link);
        sqlite3_reset(cat);
        sqlite3_reset(book);
        // A failure at any point undoes the whole turn, so category and book are either both there
        // or both missing. backupWhileAnotherProcessWrites counts on this.
        if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            continue;
        }
        // Reported only after the first commit, so the parent finds the writer already at work and
        // wb1 in the file.
        if (n == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        sqlite3_sleep(2); // a busy librarian, not a flood: readers get their turn

    }
    return 0;
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void backupCopiesEveryRow();
    void backupRefuses_data();
    void backupRefuses();
    void backupWhileAnotherProcessWrites();
    void restoreReplacesAndKeepsTheOldFile_data();
    void restoreReplacesAndKeepsTheOldFile();
    void restoreWithoutALibrary();
    void restoreKeepsOtherProcessesOutDuringTheSwap();
    void restoreRefuses_data();
    void restoreRefuses();
    void theCommands();
};

void TestBackup::backupCopiesEveryRow()
{
    TestLibrary lib;
    // The demo data gives the copy rows in many tables to compare; the fixed date keeps them from
    // depending on the day of the run.
    admin::fillDemo(lib.conn(), QDate(2026, 3, 2));
    QList<QPair<int, int>> steps;
    admin::backup(lib.file(), u"copy.mdb"_s, [&](int done, int total) { steps.append({done, total}); }, 2);
    QCOMPARE(contents(u"copy.mdb"_s), contents(lib.file()));
    QVERIFY(admin::check(u"copy.mdb"_s).ok());
    // Small steps report progress along the way, ending at the full count.
    QVERIFY(steps.size() > 3);
    for (qsizetype i = 1; i < steps.size(); ++i) QVERIFY(steps[i].first >= steps[i - 1].first);
    // The last report must have done equal to total, so a progress bar would end full.
    QCOMPARE(steps.last().first, steps.last().second);
    // A journal left beside the copy would mean that a write to it had not been finished.
    QVERIFY(!QFile::exists(u"copy.mdb-journal"_s));
}

void TestBackup::backupRefuses_data()
{
    QTest::addColumn<QString>("source");    // "" = the library itself
    QTest::addColumn<QByteArray>("dest");   // existing contents, or null for none
    QTest::addColumn<QString>("message");
    QTest::newRow("existing file") << QString() << QByteArray("keep me") << u"已经存在，不会覆盖它"_s;
    // QByteArray("") is empty but not null, so the file is created with no bytes; QByteArray() is
    // null and creates none. An existing file is refused even when it holds nothing.
    QTest::newRow("existing empty file") << QString() << QByteArray("") << u"已经存在，不会覆盖它"_s;
    QTest::newRow("missing library") << u"missing.mdb"_s << QByteArray() << u"文件不存在"_s;
    QTest::newRow("foreign file") << u"foreign.txt"_s << QByteArray() << u"不是图书馆数据库文件"_s;
}

void TestBackup::backupRefuses()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, dest);
    QFETCH(QString, message);
    TestLibrary lib;
    // Long enough to hold a database header, so it is the contents and not the size that give it
    // away.
    writeFile(u"foreign.txt"_s, QByteArray(8192, 'x'));
    if (!dest.isNull()) writeFile(u"copy.mdb"_s, dest);
    try {
        admin::backup(source.isEmpty() ? lib.file() : source, u"copy.mdb"_s);
        // Reached only if nothing was thrown, and it returns from the test.
        QFAIL("backup went ahead");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    }
    // A refused or failed backup leaves no file, and never touches one that was there.
    QCOMPARE(QFile::exists(u"copy.mdb"_s), !dest.isNull());
    if (!dest.isNull()) QCOMPARE(bytes(u"copy.mdb"_s), dest);
}

void TestBackup::backupWhileAnotherProcessWrites()
{
    TestLibrary lib;
    // Large enough (about 3 MB) that the copy takes many steps.
    lib.exec(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
             "insert into 书籍信息 select 'B' || i, printf('%0200d', i), '文学', '作者', '出版社', "
             "'2020-01-01', '2020-01-01', '否' from n"_s);
    // The insert above fills 书籍信息 alone, without the rows that go with a book in other tables. The
    // copy is expected to pass admin::check further down.
    books::repair(lib.conn());
    Module1::db_conn.close();
    const QString written = u"select count(*) from 书籍信息 where 书籍编号 like 'wb%'"_s;

    Helper writer(u"--write"_s, lib.file());
    QVERIFY(writer.ready);
    const qlonglong before = countIn(lib.file(), written);
    int calls = 0;
    // Waiting a millisecond at each progress call gives the writer time to commit between steps,
    // so the copy really is made from a file that keeps changing.
    admin::backup(lib.file(), u"copy.mdb"_s, [&](int, int) { ++calls; QTest::qWait(1); }, 16);
    const qlonglong after = countIn(lib.file(), written);
    QVERIFY2(after > before, "the writer went on during the backup");
    QVERIFY(calls > 3);

    // The writer's numbers begin with wb, so this counts only the 6000 rows from before.
    QCOMPARE(countIn(u"copy.mdb"_s, u"select count(*) from 书籍信息 where 书籍编号 like 'B%'"_s), 6000);
    QVERIFY(admin::check(u"copy.mdb"_s).ok());
    // Each of the writer's transactions is in the copy whole or not at all.
    const qlonglong books = countIn(u"copy.mdb"_s, written);
    // Whatever was committed before the backup began must be in the copy. Later books may be there
    // too, as the copy can show a later state.
    QVERIFY(books >= before);
    // The writer adds one category with each book, so a copy holding half a transaction would give
    // two different counts.
    QCOMPARE(countIn(u"copy.mdb"_s, u"select count(*) from 图书类别 where 类别名称 like 'wc%'"_s), books);
}

void TestBackup::restoreReplacesAndKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("sound library") << false;
    QTest::newRow("damaged library") << true;
}

void TestBackup::restoreReplacesAndKeepsTheOldFile()
{
    QFETCH(bool, damaged);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"红楼梦"_s);
    admin::backup(lib.file(), u"saved.mdb"_s);
    // Added after the backup, so the restored library differs from the old one: it holds B1 and
    // not B2.
    lib.addBook(u"B2"_s, u"水浒传"_s);
    Module1::db_conn.close();
    // Overwrites everything, the header included, so the old file no longer reads as a database.
    // Restoring has to work all the same and keep those bytes as the .bak.
    if (damaged) writeFile(lib.file(), QByteArray(16384, '\x5a'));
    // A journal left by a crashed write belongs to the old file; beside the
    // restored one it would be played back into it.
    writeFile(lib.file() + u"-journal"_s, QByteArray(512, '\1'));
    // Read after the damage, so that the .bak is compared with the file as restore found it.
    const QByteArray old = bytes(lib.file());

    // True means that an old file was kept as .bak; restoreWithoutALibrary gets false.
    QVERIFY(admin::restore(u"saved.mdb"_s, lib.file()));
    QCOMPARE(contents(lib.file()), contents(u"saved.mdb"_s));
    QCOMPARE(bytes(lib.file() + u".bak"_s), old);
    QVERIFY(!QFile::exists(lib.file() + u"-journal"_s));
    QVERIFY(leftovers(lib.dir()).isEmpty());
    // The restored file is what the program opens.
    Module1::db_conn.open(Module1::connectionText());
    // Only B1 is counted, so the connection is reading the restored file and not the old one with
    // two books.
    QCOMPARE(lib.count(u"书籍信息"_s), 1);
}

void TestBackup::restoreWithoutALibrary()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    admin::backup(lib.file(), u"saved.mdb"_s);
    Module1::db_conn.close();
    QVERIFY(QFile::remove(lib.file()));
    // With no library there is nothing to keep: the result is false and no .bak appears, but the
    // copy is still put in place.
    QVERIFY(!admin::restore(u"saved.mdb"_s, lib.file()));
    QCOMPARE(contents(lib.file()), contents(u"saved.mdb"_s));
    QVERIFY(!QFile::exists(lib.file() + u".bak"_s));
    QVERIFY(leftovers(lib.dir()).isEmpty());
}

void TestBackup::restoreKeepsOtherProcessesOutDuringTheSwap()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    admin::backup(lib.file(), u"saved.mdb"_s);
    Module1::db_conn.close();
    QByteArray answer;
    // Called by restore while it holds its lock, with the attempt to write made from another
    // process. If that process does not finish, answer stays empty and the comparison below fails.
    admin::setRestoreLockedHook([&] {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {u"--try-write"_s, lib.file()});
        if (p.waitForFinished(10000)) answer = p.readAllStandardOutput().trimmed();
    });
    const bool made = admin::restore(u"saved.mdb"_s, lib.file());
    // The hook refers to local variables of this case, so it is cleared before they go away and
    // before another case restores anything.
    admin::setRestoreLockedHook({});
    QVERIFY(made);
    QCOMPARE(answer, QByteArray("refused"));
    // One category in the kept file and one in the new: the intruder's row got into neither.
    QCOMPARE(countIn(lib.file() + u".bak"_s, u"select count(*) from 图书类别"_s), 1);
    QCOMPARE(countIn(lib.file(), u"select count(*) from 图书类别"_s), 1);
}

void TestBackup::restoreRefuses_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a library") << u"foreign"_s << u"不是图书馆数据库文件"_s;
    QTest::newRow("damaged copy") << u"damaged"_s << u"不能用"_s;
    QTest::newRow("the library itself") << u"self"_s << u"就是当前的图书馆数据库"_s;
    QTest::newRow(".bak exists") << u"bak"_s << u"lendra.mdb.bak”已经存在"_s;
    // This row and the next expect the same message for two different reasons: here the file is
    // merely open elsewhere, there a transaction holds a lock.
    QTest::newRow("open in another process") << u"held"_s << u"正在使用中"_s;
    QTest::newRow("write under way") << u"writing"_s << u"正在使用中"_s;
}

void TestBackup::restoreRefuses()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    admin::backup(lib.file(), u"saved.mdb"_s);
    // The saved copy has no book, so the count of one at the end shows that the library was not
    // replaced.
    lib.addBook(u"B1"_s, u"红楼梦"_s);
    Module1::db_conn.close();

    QString from = u"saved.mdb"_s;
    if (situation == u"foreign"_s) {
        from = u"foreign.mdb"_s;
        writeFile(from, QByteArray(8192, 'x'));
    } else if (situation == u"damaged"_s) {
        // Garbage over the pages after the first: the header still reads as SQLite.
        QByteArray data = bytes(from);
        // Fills the bytes from 4096 on with a running pattern that wraps at 256, starting 0, 7,
        // 14, so the file keeps its length but its later pages make no sense.
        for (qsizetype i = 4096; i < data.size(); ++i) data[i] = char(i * 7);
        writeFile(from, data);
    } else if (situation == u"self"_s) {
        from = lib.file();
    } else if (situation == u"bak"_s) {
        writeFile(lib.file() + u".bak"_s, "earlier");
    }
    // Lives until the end of the case, so the file is still held open while restore runs and
    // during the checks after it.
    std::unique_ptr<Helper> holder;
    if (situation == u"held"_s) {
        holder = std::make_unique<Helper>(u"--hold"_s, lib.file());
        QVERIFY(holder->ready);
    }
    // A transaction of this process: invisible to the look at open files,
    // so it is the lock that refuses.
    sqlite3* writer = nullptr;
    if (situation == u"writing"_s) {
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(lib.file()).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        // The delete is never committed. Had it reached the library, the last count would be 0 and
        // not 1.
        QCOMPARE(sqlite3_exec(writer, "BEGIN IMMEDIATE; delete from 书籍信息", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const QByteArray before = bytes(lib.file());
    const QByteArray bakBefore = bytes(lib.file() + u".bak"_s);

    try {
        admin::restore(from, lib.file());
        QFAIL("restore went ahead");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    }
    if (writer) sqlite3_close(writer); // rolls back
    QCOMPARE(bytes(lib.file()), before);
    // bytes returns an empty array for a file that does not exist, so this holds both that
    // "earlier" is unchanged and that no .bak appeared in the other situations.
    QCOMPARE(bytes(lib.file() + u".bak"_s), bakBefore);
    QVERIFY(leftovers(lib.dir()).isEmpty());
    QCOMPARE(countIn(lib.file(), u"select count(*) from 书籍信息"_s), 1);
}

void TestBackup::theCommands()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    Module1::db_conn.close();
    // Joins both streams, so the messages are found whichever one they were printed on.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(lib.dir());
        p.start(QStringLiteral(LENDRA_ADMIN_PROGRAM), args);
        p.waitForFinished(30000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    auto r = run({u"backup"_s, u"b.mdb"_s});
    QCOMPARE(r.first, 0);
    QVERIFY(r.second.contains(u"完整性检查通过"_s));
    // The same command again meets the file it has just written: exit code 2, where the missing
    // argument in the last check gives 64.
    r = run({u"backup"_s, u"b.mdb"_s});
    QCOMPARE(r.first, 2);
    QVERIFY(r.second.contains(u"不会覆盖"_s));
    r = run({u"restore"_s, u"b.mdb"_s});
    QCOMPARE(r.first, 0);
    QVERIFY(r.second.contains(u"lendra.mdb.bak"_s));
    QCOMPARE(run({u"restore"_s}).first, 64);
}

// Written out in place of QTEST_MAIN because the helper modes have to be caught before QTest reads
// the arguments; it would take them for options of its own. They also run without a QApplication.
int main(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--write") == 0 || std::strcmp(argv[1], "--hold") == 0 ||
                      std::strcmp(argv[1], "--try-write") == 0))
        return helperMain(argv[1], argv[2]);
    QApplication app(argc, argv);
    TestBackup t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup.moc"
