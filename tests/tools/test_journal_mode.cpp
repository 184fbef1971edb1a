// A library in WAL mode (made so by another tool, or a copy of one): check
// writes nothing beside it, and a backup or a restore always ends in a
// single file in rollback-journal mode with no side files left anywhere.
#include "admin.h"
#include "module1.h"
#include "testlibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
// Bytes 18 and 19 of the header: 1 and 1 in rollback-journal mode, 2 and 2 in WAL mode.
QByteArray modeBytes(const QString& file) { return fileBytes(file).mid(18, 2); }

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

class TestJournalMode : public QObject {
    Q_OBJECT
private slots:
    void walLibraryLeavesNoSideFiles_data();
    void walLibraryLeavesNoSideFiles();
    void replacedLibraryKeepsItsLog();
};

void TestJournalMode::walLibraryLeavesNoSideFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("after"); // every file in the folder afterwards
    QTest::newRow("check") << u"check"_s << QStringList{u"lendra.mdb"_s};
    QTest::newRow("the program opens it") << u"open"_s << QStringList{u"lendra.mdb"_s};
    QTest::newRow("backup") << u"backup"_s << QStringList{u"copy.mdb"_s, u"lendra.mdb"_s};
    QTest::newRow("restore from a WAL copy")
        << u"restore"_s << QStringList{u"lendra.mdb"_s, u"lendra.mdb.bak"_s, u"wal.mdb"_s};
}

void TestJournalMode::walLibraryLeavesNoSideFiles()
{
    QFETCH(QString, command);
    QFETCH(QStringList, after);
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"书"_s);
    Module1::db_conn.close();
    // Another tool's connection leaves WAL mode in the header; closing it
    // folds its -wal back in and removes the side files.
    QVERIFY(sqliteExec(lib.file(), "PRAGMA journal_mode=WAL"));
    QCOMPARE(modeBytes(lib.file()), QByteArray("\x02\x02"));
    if (command == u"restore"_s) {
        QVERIFY(QFile::copy(lib.file(), u"wal.mdb"_s));
        QVERIFY(sqliteExec(lib.file(), "PRAGMA journal_mode=DELETE"));
    }
    for (const QString& f : filesIn(lib.dir())) QVERIFY2(!f.endsWith(u"-wal"_s) && !f.endsWith(u"-shm"_s), qPrintable(f));

    if (command == u"check"_s) {
        const QByteArray before = fileBytes(lib.file());
        const admin::CheckReport r = admin::check(lib.file());
        QVERIFY2(r.ok(), qPrintable(r.integrity + r.problems.join(u'\n')));
        QCOMPARE(fileBytes(lib.file()), before);
    } else if (command == u"open"_s) {
        Connection program;
        program.open(Connection::libraryText());
        program.close();
        QCOMPARE(modeBytes(lib.file()), QByteArray("\x01\x01"));
    } else if (command == u"backup"_s) {
        admin::backup(lib.file(), u"copy.mdb"_s);
        QCOMPARE(modeBytes(u"copy.mdb"_s), QByteArray("\x01\x01"));
    } else {
        QVERIFY(admin::restore(u"wal.mdb"_s, u"lendra.mdb"_s));
        QCOMPARE(modeBytes(lib.file()), QByteArray("\x01\x01"));
        QCOMPARE(modeBytes(u"wal.mdb"_s), QByteArray("\x02\x02")); // the source is only read
    }
    QCOMPARE(filesIn(lib.dir()), after);
    // What was copied opens as a library and holds the book.
    Connection c;
    c.openReadOnly(command == u"backup"_s ? u"copy.mdb"_s : lib.file());
    QCOMPARE(c.scalar(u"select count(*) from 书籍信息"_s).toInt(), 1);
    c.close();
    QCOMPARE(filesIn(lib.dir()), after);
}

void TestJournalMode::replacedLibraryKeepsItsLog()
{
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"书"_s);
    Module1::db_conn.close();
    QVERIFY(QFile::copy(lib.file(), u"good.mdb"_s));
    // A damaged library with a log of committed pages still beside it
    // (copied while its writer held it, so nothing folded it back in).
    QVERIFY(QFile::copy(lib.file(), u"other.mdb"_s));
    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open("other.mdb", &writer), SQLITE_OK);
    QCOMPARE(sqlite3_exec(writer,
                          "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                          "insert into 书籍信息 (书籍编号, 出版日期, 登记日期) values ('B2', '2020-01-01', '2020-01-01')",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    QVERIFY(QFile::copy(u"other.mdb-wal"_s, u"lendra.mdb-wal"_s));
    sqlite3_close(writer);
    QFile damaged(lib.file());
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate) && damaged.write(QByteArray(4096, 'x')) == 4096);
    damaged.close();

    QVERIFY(admin::restore(u"good.mdb"_s, u"lendra.mdb"_s));
    // The log went with the old file; none of its pages is read into the restored one.
    QVERIFY(!QFileInfo::exists(u"lendra.mdb-wal"_s));
    QVERIFY(QFileInfo::exists(u"lendra.mdb.bak-wal"_s));
    Connection c;
    c.open(Connection::libraryText());
    QCOMPARE(c.scalar(u"select group_concat(书籍编号) from 书籍信息"_s).toString(), u"B1"_s);
}

QTEST_GUILESS_MAIN(TestJournalMode)
#include "test_journal_mode.moc"
