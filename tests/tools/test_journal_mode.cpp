// A library in WAL mode (made so by another tool, or a copy of one): check
// writes nothing beside it, and a backup or a restore always ends in a
// single file in rollback-journal mode with no side files left anywhere.
#include "admin.h"
#include "module1.h"
#include "testlibrary.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
};

void TestJournalMode::walLibraryLeavesNoSideFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("after"); // every file in the folder afterwards
    QTest::newRow("check") << u"check"_qs << QStringList{u"lendra.mdb"_qs};
    QTest::newRow("the program opens it") << u"open"_qs << QStringList{u"lendra.mdb"_qs};
    QTest::newRow("backup") << u"backup"_qs << QStringList{u"copy.mdb"_qs, u"lendra.mdb"_qs};
    QTest::newRow("restore from a WAL copy")
        << u"restore"_qs << QStringList{u"lendra.mdb"_qs, u"lendra.mdb.bak"_qs, u"wal.mdb"_qs};
}

void TestJournalMode::walLibraryLeavesNoSideFiles()
{
    QFETCH(QString, command);
    QFETCH(QStringList, after);
    TestLibrary lib;
    lib.addBook(u"B1"_qs, u"书"_qs);
    Module1::db_conn.close();
    // Another tool's connection leaves WAL mode in the header; closing it
    // folds its -wal back in and removes the side files.
    QVERIFY(sqliteExec(lib.file(), "PRAGMA journal_mode=WAL"));
    QCOMPARE(modeBytes(lib.file()), QByteArray("\x02\x02"));
    if (command == u"restore"_qs) {
        QVERIFY(QFile::copy(lib.file(), u"wal.mdb"_qs));
        QVERIFY(sqliteExec(lib.file(), "PRAGMA journal_mode=DELETE"));
    }
    for (const QString& f : filesIn(lib.dir())) QVERIFY2(!f.endsWith(u"-wal"_qs) && !f.endsWith(u"-shm"_qs), qPrintable(f));

    if (command == u"check"_qs) {
        const QByteArray before = fileBytes(lib.file());
        const admin::CheckReport r = admin::check(lib.file());
        QVERIFY2(r.ok(), qPrintable(r.integrity + r.problems.join(u'\n')));
        QCOMPARE(fileBytes(lib.file()), before);
    } else if (command == u"open"_qs) {
        Connection program;
        program.open(Connection::libraryText());
        program.close();
        QCOMPARE(modeBytes(lib.file()), QByteArray("\x01\x01"));
    } else if (command == u"backup"_qs) {
        admin::backup(lib.file(), u"copy.mdb"_qs);
        QCOMPARE(modeBytes(u"copy.mdb"_qs), QByteArray("\x01\x01"));
    } else {
        QVERIFY(admin::restore(u"wal.mdb"_qs, u"lendra.mdb"_qs));
        QCOMPARE(modeBytes(lib.file()), QByteArray("\x01\x01"));
        QCOMPARE(modeBytes(u"wal.mdb"_qs), QByteArray("\x02\x02")); // the source is only read
    }
    QCOMPARE(filesIn(lib.dir()), after);
    // What was copied opens as a library and holds the book.
    Connection c;
    c.openReadOnly(command == u"backup"_qs ? u"copy.mdb"_qs : lib.file());
    QCOMPARE(c.scalar(u"select count(*) from 书籍信息"_qs).toInt(), 1);
    c.close();
    QCOMPARE(filesIn(lib.dir()), after);
}

QTEST_GUILESS_MAIN(TestJournalMode)
#include "test_journal_mode.moc"
