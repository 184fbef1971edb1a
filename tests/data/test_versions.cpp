// Schema versions and their upgrade, from a library file that the release
// before versions wrote (library-v1.mdb: its lendra-admin init and demo).
#include "admin.h"
#include "connection.h"
#include "history.h"
#include "lending.h"
#include "pg_schema.h"
#include "schema.h"
#include "search.h"
#include "sqlite_schema.h"
#include "sqlite_terms.h"
#include "testlibrary.h"
#include "upgrade.h"
#include "upgradeoffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

class TestVersions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void schemaOfEveryVersion_data();
    void schemaOfEveryVersion();
    void upgradesTheOldFile();
    void upgradesALaterFile_data();
    void upgradesALaterFile();
    void currentFileUntouched();
    void refusedBeforeAnyWrite_data();
    void refusedBeforeAnyWrite();
    void newerRefusedEverywhere();
    void oldFileNeedsUpgrade();
    void programAsksFirst_data();
    void programAsksFirst();
    void backupNeverOverwritten();
    void restoreAndMigrateTakeTheOldFile();
    void killedAtRandomMoments();
    void diskFullKeepsTheOldFile();
    void serverUpgrade();

private:
    QString fixture() const { return QFINDTESTDATA("library-v1.mdb"); }
    // The fixture as lendra.mdb in a new working directory.
    void useFixture(QTemporaryDir& dir)
    {
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(fixture(), dir.filePath(u"lendra.mdb"_qs)));
        QFile::setPermissions(dir.filePath(u"lendra.mdb"_qs), QFile::ReadOwner | QFile::WriteOwner);
        QDir::setCurrent(dir.path());
    }
    QString oldCwd_ = QDir::currentPath();
};

namespace {
// The whole schema and the header marks, as one text to compare.
QString schemaOf(const QString& file)
{
    Connection c;
    c.openReadOnly(file);
    return dumpRows(c, u"select type, name, tbl_name, sql from sqlite_schema where name <> 'sqlite_stat1' "
                       "order by type, name"_qs) +
           u"\n"_qs + dumpRows(c, u"select * from pragma_user_version, pragma_application_id"_qs);
}

// Every row of the six tables.
QString rowsOf(const QString& file)
{
    Connection c;
    c.openReadOnly(file);
    QString all;
    for (const schema::Table* t : schema::tablesOf(1))
        all += t->name + u":\n"_qs + dumpRows(c, u"select * from "_qs + t->name + u" order by rowid"_qs) + u"\n"_qs;
    return all;
}

QStringList backups() { return QDir().entryList({u"*.bak"_qs}, QDir::Files | QDir::Hidden); }

// The program started in dir with every box on standard error and every
// question answered 否; its exit code and what it said.
ProgramRun runLendra(const QString& dir)
{
    QProcess program;
    program.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LENDRA_MESSAGES"_qs, u"stderr"_qs);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LENDRA_PROGRAM), {});
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return {-1, u"did not end"_qs};
    }
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}
} // namespace

void TestVersions::init()
{
    QDir::setCurrent(oldCwd_);
    if (TestLibrary::onServer() && QByteArray(QTest::currentTestFunction()) != "serverUpgrade")
        QSKIP("a file test");
}

void TestVersions::schemaOfEveryVersion_data()
{
    QTest::addColumn<int>("version");
    for (const schema::Version& v : schema::versions()) QTest::addRow("version %d", v.number) << v.number;
}

// The check knows each version's schema without making it: a database
// that the version's own statements made, with the planner's statistics,
// passes; without one of its indexes, or with an index more, it does not.
void TestVersions::schemaOfEveryVersion()
{
    QFETCH(int, version);
    auto make = [version](const QString& extra) {
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK || !registerTermTokenizer(db)) qFatal("no in-memory database");
        const QByteArray ddl = (sqlite_schema::createSql(version) + u"ANALYZE;"_qs + extra).toUtf8();
        if (sqlite3_exec(db, ddl.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) qFatal("%s", sqlite3_errmsg(db));
        return std::unique_ptr<sqlite3, decltype(&sqlite3_close)>(db, &sqlite3_close);
    };
    try {
        sqlite_schema::check(make({}).get(), version);
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.description()));
    }
    QVERIFY_THROWS_EXCEPTION(DbError, sqlite_schema::check(make(u"DROP INDEX 书籍信息_书名;"_qs).get(), version));
    QVERIFY_THROWS_EXCEPTION(DbError, sqlite_schema::check(make(u"CREATE INDEX x ON 书籍信息 (书名);"_qs).get(), version));
}

void TestVersions::upgradesTheOldFile()
{
    QTemporaryDir dir;
    useFixture(dir);
    const QString before = rowsOf(u"lendra.mdb"_qs);
    QCOMPARE(admin::fileVersion(u"lendra.mdb"_qs), 1);

    const admin::UpgradeReport r = admin::upgradeFile(u"lendra.mdb"_qs);
    QCOMPARE(r.from, 1);
    QCOMPARE(r.to, schema::current().number);
    QVERIFY2(QFileInfo(r.backup).fileName().startsWith(u"lendra.mdb.v1-"_qs), qPrintable(r.backup));
    QCOMPARE(backups(), QStringList{QFileInfo(r.backup).fileName()});
    QVERIFY(r.lines.join(u'\n').contains(u"借阅历史"_qs));
    // The backup is the old library as it was, with the library's mode.
    QCOMPARE(admin::fileVersion(r.backup), 1);
    QCOMPARE(rowsOf(r.backup), before);
    QCOMPARE(QFileInfo(r.backup).permissions(), QFileInfo(u"lendra.mdb"_qs).permissions());

    // Exactly the schema of a library made new, every old row kept.
    admin::createLibrary(dir.filePath(u"fresh.mdb"_qs), u"admin"_qs, u"x"_qs);
    QCOMPARE(schemaOf(u"lendra.mdb"_qs), schemaOf(dir.filePath(u"fresh.mdb"_qs)));
    QCOMPARE(rowsOf(u"lendra.mdb"_qs), before);
    QVERIFY(admin::check(u"lendra.mdb"_qs).ok());

    // A loan from before the upgrade has no side row: it comes back with no
    // renewals and no lending account, and a history row all the same.
    Connection c;
    c.open(Connection::libraryText());
    c.setUser(u"lib"_qs);
    lending::returnLoan(c, 1, QDate(2027, 1, 5));
    QCOMPARE(dumpRows(c, u"select * from 借阅历史"_qs),
             u"1|T001|张伟|WX001|红楼梦|2026-12-25|2027-01-22|2027-01-05|0||lib"_qs);
}

// Files the releases before wrote (their lendra-admin init and demo):
// library-v2.mdb before the book details, library-v3.mdb before withdrawals and stocktakes, library-v4.mdb (with a
// withdrawal and an open stocktake) before the search terms, library-v5.mdb
// (two withdrawals, an open stocktake with scans, copies of one title from
// a CSV and a MARC import, full-width and case variants, one ISBN under two
// titles, one title and author under two publishers), library-v6.mdb
// (titles over copies; two copies of one title and full-width and case
// variants from a CSV import) before the search index, library-v7.mdb
// (three copies of one title, one withdrawn; weekends closed) before holds,
// library-v8.mdb (the demo, with its loans and a hold) before the readers' PINs,
// library-v9.mdb (repeated digits and a full-width number from a CSV
// import) before the server's index held pieces of three characters. Every row of their
// tables kept, the schema exactly that of a new library, the search terms
// made for the books that were there. The file of the newest version opens
// as it is: its schema is the one this program makes.
void TestVersions::upgradesALaterFile_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 2") << 2;
    QTest::newRow("version 3") << 3;
    QTest::newRow("version 4") << 4;
    QTest::newRow("version 5") << 5;
    QTest::newRow("version 6") << 6;
    QTest::newRow("version 7") << 7;
    QTest::newRow("version 8") << 8;
    QTest::newRow("version 9") << 9;
}

void TestVersions::upgradesALaterFile()
{
    QFETCH(int, version);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fixture = QFINDTESTDATA(u"library-v%1.mdb"_qs.arg(version));
    QVERIFY(QFile::copy(fixture, dir.filePath(u"lendra.mdb"_qs)));
    QFile::setPermissions(dir.filePath(u"lendra.mdb"_qs), QFile::ReadOwner | QFile::WriteOwner);
    QDir::setCurrent(dir.path());
    QCOMPARE(admin::fileVersion(u"lendra.mdb"_qs), version);
    const auto rows = [version](const QString& file) {
        Connection c;
        c.openReadOnly(file);
        QString all;
        // 图书详情 goes with version 6 (its rows are in 书目 and 复本详情, test_titles),
        // 图书检索词 with version 7 (the search index holds the books' terms).
        for (const schema::Table* t : schema::tablesOf(version))
            if (schema::find(t->name)) all += t->name + u":\n"_qs + dumpRows(c, u"select * from "_qs + t->name + u" order by rowid"_qs);
        return all;
    };
    const QString before = rows(u"lendra.mdb"_qs);
    if (version == schema::current().number) {
        const QByteArray digest = fileDigest(u"lendra.mdb"_qs);
        Connection c;
        c.open(Connection::libraryText());
        QCOMPARE(c.schemaVersion(), version);
        c.close();
        const admin::CheckReport check = admin::check(u"lendra.mdb"_qs);
        QVERIFY2(check.ok(), qPrintable(check.problems.join(u'\n')));
        QCOMPARE(fileDigest(u"lendra.mdb"_qs), digest);
        return;
    }

    const admin::UpgradeReport r = admin::upgradeFile(u"lendra.mdb"_qs);
    QCOMPARE(r.from, version);
    QCOMPARE(r.to, schema::current().number);
    QVERIFY2(QFileInfo(r.backup).fileName().startsWith(u"lendra.mdb.v%1-"_qs.arg(version)), qPrintable(r.backup));
    QCOMPARE(rows(r.backup), before);
    admin::createLibrary(dir.filePath(u"fresh.mdb"_qs), u"admin"_qs, u"x"_qs);
    QCOMPARE(schemaOf(u"lendra.mdb"_qs), schemaOf(dir.filePath(u"fresh.mdb"_qs)));
    QCOMPARE(rows(u"lendra.mdb"_qs), before);
    const admin::CheckReport check = admin::check(u"lendra.mdb"_qs);
    QVERIFY2(check.ok(), qPrintable(check.problems.join(u'\n')));
    Connection c;
    c.open(Connection::libraryText());
    QStringList found;
    for (const search::BookHit& h : search::booksContaining(c, u"传"_qs)) found << h.no;
    QCOMPARE(found, QStringList{u"WX003"_qs});
    if (version == 6) {
        found.clear();
        for (const search::BookHit& h : search::booksContaining(c, u"999"_qs)) found << h.no;
        QCOMPARE(found, QStringList{u"V605"_qs});
    }
    if (version == 9) {
        found.clear();
        for (const search::BookHit& h : search::booksContaining(c, u"9999"_qs)) found << h.no;
        QCOMPARE(found, QStringList{u"V79999"_qs});
        found.clear();
        for (const search::BookHit& h : search::booksContaining(c, u"九九九九"_qs)) found << h.no;
        QCOMPARE(found, QStringList{u"V7999"_qs});
    }
}

void TestVersions::currentFileUntouched()
{
    TestLibrary lib;
    lib.conn().close();
    const QByteArray digest = fileDigest(lib.file());
    const admin::UpgradeReport r = admin::upgradeFile(lib.file());
    QCOMPARE(r.from, r.to);
    QVERIFY(r.lines.join(u'\n').contains(u"已是当前版本"_qs));
    QVERIFY(r.backup.isEmpty());
    QCOMPARE(fileDigest(lib.file()), digest);
    QVERIFY(backups().isEmpty());
}

void TestVersions::refusedBeforeAnyWrite_data()
{
    QTest::addColumn<bool>("old");    // the fixture, else a current file
    QTest::addColumn<QString>("sql"); // what a plain SQLite tool did to it ("" : damage a table)
    QTest::addColumn<QString>("said");
    const QString id = QString::number(0x4C4E4452);
    const int newer = schema::current().number + 1; // its user_version is one less
    QTest::newRow("newer version") << true
                                   << u"PRAGMA application_id = %1; PRAGMA user_version = %2"_qs.arg(id).arg(newer - 1)
                                   << u"较新版本的 lendra 创建（架构版本 %1），本程序只能打开版本 %2 及以前"_qs.arg(newer).arg(
                                          schema::current().number);
    QTest::newRow("negative version") << true << u"PRAGMA application_id = %1; PRAGMA user_version = -3"_qs.arg(id)
                                      << u"架构版本号 -3 无效"_qs;
    QTest::newRow("another program's file") << true << u"PRAGMA application_id = 1234"_qs << u"application_id 1234"_qs;
    QTest::newRow("old file with a trigger")
        << true << u"create trigger t after insert on 图书类别 begin delete from 借阅信息; end"_qs << u"触发器"_qs;
    QTest::newRow("old file with a new table's name")
        << true << u"create table 借阅历史 (借阅编号 integer)"_qs << u"借阅历史"_qs;
    QTest::newRow("history with an extra column")
        << false << u"alter table 借阅历史 add column 备注 text"_qs << u"借阅历史"_qs;
    QTest::newRow("settings with a trigger")
        << false << u"create trigger s after update on 系统设置 begin delete from 借阅历史; end"_qs << u"触发器"_qs;
    QTest::newRow("damaged old file") << true << QString() << u"损坏"_qs;
}

void TestVersions::refusedBeforeAnyWrite()
{
    QFETCH(bool, old);
    QFETCH(QString, sql);
    QFETCH(QString, said);
    QTemporaryDir dir;
    if (old) {
        useFixture(dir);
    } else {
        QDir::setCurrent(dir.path());
        admin::createLibrary(u"lendra.mdb"_qs, u"admin"_qs, u"x"_qs);
    }
    if (sql.isEmpty()) damageTable(u"lendra.mdb"_qs, u"书籍信息"_qs);
    else {
        QString why;
        QVERIFY2(sqliteExec(u"lendra.mdb"_qs, sql.toUtf8(), &why), qPrintable(why));
    }
    const QByteArray digest = fileDigest(u"lendra.mdb"_qs);
    try {
        admin::upgradeFile(u"lendra.mdb"_qs);
        QFAIL("upgraded");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(said), qPrintable(e.description()));
    }
    QCOMPARE(fileDigest(u"lendra.mdb"_qs), digest);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{u"lendra.mdb"_qs});
}

void TestVersions::newerRefusedEverywhere()
{
    QTemporaryDir dir;
    useFixture(dir);
    // One version newer than the newest this program knows.
    const int newer = schema::current().userVersion + 1;
    QVERIFY(sqliteExec(u"lendra.mdb"_qs, "PRAGMA application_id = 1280197714; PRAGMA user_version = " + QByteArray::number(newer)));
    const QByteArray digest = fileDigest(u"lendra.mdb"_qs);
    const QString said = u"架构版本 %1），本程序只能打开版本 %2 及以前的图书馆"_qs.arg(newer + 1).arg(schema::current().number);
    const QList<QStringList> commands = {
        {u"check"_qs},   {u"demo"_qs},  {u"upgrade"_qs}, {u"backup"_qs, u"b.mdb"_qs}, {u"history"_qs},
        {u"export"_qs, u"书籍信息"_qs, u"b.csv"_qs},      {u"overdue"_qs},           {u"migrate"_qs, u"dbname=x"_qs},
    };
    for (const QStringList& args : commands) {
        const ProgramRun run = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, dir.path());
        QVERIFY2(run.code != 0 && run.out.contains(said), qPrintable(args.join(u' ') + u": "_qs + run.out));
    }
    // The program says it and ends.
    const ProgramRun program = runLendra(dir.path());
    QVERIFY(program.code != 0);
    QVERIFY2(program.out.contains(said), qPrintable(program.out));
    QCOMPARE(fileDigest(u"lendra.mdb"_qs), digest);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{u"lendra.mdb"_qs});
}

void TestVersions::oldFileNeedsUpgrade()
{
    // What reads or writes rows asks for the upgrade first; the checks and
    // backups read the old file as it is.
    QTemporaryDir dir;
    useFixture(dir);
    const QByteArray digest = fileDigest(u"lendra.mdb"_qs);
    Connection c;
    try {
        c.open(Connection::libraryText());
        QFAIL("opened");
    } catch (const FileRefused& e) {
        QCOMPARE(e.reason(), FileRefused::Reason::Outdated);
        QVERIFY2(e.description().contains(u"旧版本（版本 1）"_qs) && e.description().contains(u"lendra-admin upgrade"_qs),
                 qPrintable(e.description()));
    }
    QVERIFY(admin::check(u"lendra.mdb"_qs).ok());
    admin::backup(u"lendra.mdb"_qs, u"copy.mdb"_qs);
    QCOMPARE(admin::fileVersion(u"copy.mdb"_qs), 1);
    QCOMPARE(fileDigest(u"lendra.mdb"_qs), digest);
}

void TestVersions::programAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("是") << true;
    QTest::newRow("否") << false;
}

void TestVersions::programAsksFirst()
{
    QFETCH(bool, yes);
    QTemporaryDir dir;
    useFixture(dir);
    const QByteArray digest = fileDigest(u"lendra.mdb"_qs);
    MessageRecorder rec;
    rec.answers = {yes};
    const upgradeoffer::Outcome o = upgradeoffer::offer(u"lendra.mdb"_qs);
    QCOMPARE(rec.count(), 1);
    const QString asked = rec.lastText();
    QVERIFY2(asked.startsWith(u"这个图书馆文件是旧版本（版本 1），需要升级后才能使用。升级前会先把它备份为 lendra.mdb.v1-"_qs) &&
                 asked.endsWith(u".bak。现在升级吗？"_qs),
             qPrintable(asked));
    if (!yes) {
        QCOMPARE(o, upgradeoffer::Outcome::Declined);
        QCOMPARE(fileDigest(u"lendra.mdb"_qs), digest);
        QVERIFY(backups().isEmpty());
        // The program itself, where no one answers (否), ends and writes nothing.
        const ProgramRun run = runLendra(dir.path());
        QVERIFY2(run.code == 1 && run.out.contains(u"现在升级吗"_qs), qPrintable(run.out));
        QCOMPARE(fileDigest(u"lendra.mdb"_qs), digest);
        QVERIFY(backups().isEmpty());
        return;
    }
    QCOMPARE(o, upgradeoffer::Outcome::Upgraded);
    // The backup has the name the question gave.
    QCOMPARE(backups(), QStringList{asked.section(u"备份为 "_qs, 1).section(u"。"_qs, 0, 0)});
    Connection c;
    c.open(Connection::libraryText());
    QCOMPARE(c.schemaVersion(), schema::current().number);
}

void TestVersions::backupNeverOverwritten()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QDateTime at(QDate(2027, 3, 4), QTime(5, 6, 7));
    const QString first = admin::upgradeBackupName(u"lendra.mdb"_qs, 1, at);
    QCOMPARE(QFileInfo(first).fileName(), u"lendra.mdb.v1-20270304-050607.bak"_qs);
    QVERIFY(QFile::link(u"nowhere"_qs, first)); // a dangling link counts as taken
    const QString second = admin::upgradeBackupName(u"lendra.mdb"_qs, 1, at);
    QCOMPARE(QFileInfo(second).fileName(), u"lendra.mdb.v1-20270304-050607-2.bak"_qs);
}

void TestVersions::restoreAndMigrateTakeTheOldFile()
{
    // restore: an old backup comes back at the current version.
    TestLibrary lib;
    lib.conn().close();
    admin::restore(fixture(), lib.file());
    QCOMPARE(admin::fileVersion(lib.file()), schema::current().number);
    QCOMPARE(rowsOf(lib.file()), rowsOf(fixture()));
    QVERIFY(admin::check(lib.file()).ok());
    // init makes the current version directly.
    QCOMPARE(admin::fileVersion(lib.dir() + u"/lendra.mdb.bak"_qs), schema::current().number);
}

void TestVersions::killedAtRandomMoments()
{
    // Each run is killed after a random time within what a whole upgrade
    // takes, or (every other run) a random moment after its transaction
    // began to write, which the journal beside the file shows; afterwards
    // the file is the old version untouched or the new one complete, and
    // the next upgrade finishes the work.
    QTemporaryDir dir;
    useFixture(dir);
    const QString before = rowsOf(u"lendra.mdb"_qs);
    QElapsedTimer whole;
    whole.start();
    {
        QTemporaryDir probe;
        QVERIFY(QFile::copy(fixture(), probe.filePath(u"lendra.mdb"_qs)));
        QVERIFY(runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"upgrade"_qs}, probe.path()).code == 0);
    }
    const qint64 span = std::max<qint64>(whole.elapsed(), 5);
    int sawOld = 0, sawNew = 0, inside = 0;
    for (int round = 0; round < 12; ++round) {
        QDir::setCurrent(dir.path());
        QFile::remove(u"lendra.mdb"_qs);
        QVERIFY(QFile::copy(fixture(), u"lendra.mdb"_qs));
        QFile::setPermissions(u"lendra.mdb"_qs, QFile::ReadOwner | QFile::WriteOwner);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"upgrade"_qs});
        QVERIFY(p.waitForStarted());
        if (round % 2 == 1) {
            QElapsedTimer waited;
            waited.start();
            while (!QFileInfo::exists(u"lendra.mdb-journal"_qs) && p.state() == QProcess::Running && waited.elapsed() < 20000)
                ;
            QThread::usleep(quint64(QRandomGenerator::global()->bounded(500)));
        } else {
            QThread::usleep(quint64(QRandomGenerator::global()->bounded(span * 1000)));
        }
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished();
        // A journal left behind: the kill landed after the first step wrote
        // and before the last one committed.
        if (QFileInfo(u"lendra.mdb-journal"_qs).size() > 0) ++inside;
        // The check rolls back what a killed write left in its journal.
        QVERIFY(admin::check(u"lendra.mdb"_qs).ok());
        const int v = admin::fileVersion(u"lendra.mdb"_qs);
        QVERIFY(v == 1 || v == schema::current().number);
        (v == 1 ? sawOld : sawNew)++;
        QCOMPARE(rowsOf(u"lendra.mdb"_qs), before);
        const ProgramRun again = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"upgrade"_qs}, dir.path());
        QVERIFY2(again.code == 0, qPrintable(again.out));
        QCOMPARE(admin::fileVersion(u"lendra.mdb"_qs), schema::current().number);
        QCOMPARE(rowsOf(u"lendra.mdb"_qs), before);
        for (const QString& b : backups()) QFile::remove(b);
    }
    qInfo("killed runs left the old version %d times and the new one %d times; %d kills landed inside the "
          "upgrade's transaction",
          sawOld, sawNew, inside);
    QVERIFY2(inside > 0, "no kill landed between the upgrade's first step and its last");
}

void TestVersions::diskFullKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString mnt = dir.filePath(u"small"_qs);
    QDir().mkpath(mnt);
    const qint64 size = QFileInfo(fixture()).size();
    // Room for the file and its backup, not for the new tables.
    const QByteArray opts = "size=" + QByteArray::number(2 * size + 24 * 1024);
    if (::mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, opts.constData()) != 0)
        QSKIP("this machine does not allow mounting a small file system");
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(mnt)};
    QVERIFY(QFile::copy(fixture(), mnt + u"/lendra.mdb"_qs));
    QDir::setCurrent(mnt);
    const QByteArray digest = fileDigest(u"lendra.mdb"_qs);
    try {
        admin::upgradeFile(u"lendra.mdb"_qs);
        QFAIL("upgraded on a full disk");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"磁盘已满"_qs), qPrintable(e.description()));
    }
    QVERIFY(admin::check(u"lendra.mdb"_qs).ok());
    QCOMPARE(admin::fileVersion(u"lendra.mdb"_qs), 1);
    QCOMPARE(fileDigest(u"lendra.mdb"_qs), digest);
    QDir::setCurrent(oldCwd_);
}

void TestVersions::serverUpgrade()
{
    if (!TestLibrary::onServer()) QSKIP("a server test");
    TestLibrary lib; // for the cluster; the old library is a database of its own
    lib.conn().close();
    const QString db = u"lendra_v1_%1"_qs.arg(QCoreApplication::applicationPid());
    Connection cluster;
    cluster.openServer(TestLibrary::serverConninfo(u"postgres"_qs), false);
    cluster.exec(u"drop database if exists "_qs + db);
    cluster.exec(u"create database "_qs + db);
    const QString conninfo = TestLibrary::serverConninfo(db);
    {
        // A server of version 1, as the release before versions made it.
        Connection old;
        old.openServer(conninfo, false);
        for (const QString& st : pg_schema::createStatements(1)) old.exec(st);
        old.exec(u"insert into 系统管理 (用户名, 密码, 权限) values ('admin', 'x', 'system')"_qs);
        old.exec(u"insert into 图书类别 (类别名称, 种类编号) values ('文学', '01')"_qs);
    }
    QTemporaryDir desk;
    QDir::setCurrent(desk.path());
    {
        QFile f(u"lendra.connection"_qs);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(conninfo.toUtf8() + '\n') > 0);
    }
    // A desk never upgrades a server: it says to run the upgrade.
    Connection deskConn;
    try {
        deskConn.open(Connection::workingLibraryText());
        QFAIL("a desk opened an old server");
    } catch (const FileRefused& e) {
        QCOMPARE(e.reason(), FileRefused::Reason::Outdated);
        QVERIFY2(e.description().contains(u"lendra-admin upgrade"_qs), qPrintable(e.description()));
    }
    {
        // Refused while another session is connected; nothing written.
        Connection other;
        other.openServer(conninfo, false);
        try {
            admin::upgradeServer(Connection::serverText(conninfo));
            QFAIL("upgraded with another session connected");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(u"其他连接"_qs), qPrintable(e.description()));
        }
        QCOMPARE(pg_schema::storedVersion(other), 1);
    }
    const admin::UpgradeReport r = admin::upgradeServer(Connection::serverText(conninfo));
    QCOMPARE(r.from, 1);
    QVERIFY(QFileInfo(r.backup).fileName().startsWith(u"lendra-server-before-upgrade-"_qs));
    QVERIFY(admin::check(r.backup).ok());
    Connection now;
    now.open(Connection::workingLibraryText()); // verified at the current version
    QCOMPARE(now.schemaVersion(), schema::current().number);
    QCOMPARE(dumpRows(now, u"select 类别名称 from 图书类别"_qs), u"文学"_qs);
    QVERIFY(admin::upgradeServer(Connection::serverText(conninfo)).lines.join(u'\n').contains(u"已是当前版本"_qs));
    now.close();

    // migrate takes the old file to a server at the current version.
    const QString db2 = db + u"_m"_qs;
    cluster.exec(u"drop database if exists "_qs + db2);
    cluster.exec(u"create database "_qs + db2);
    QTemporaryDir moved;
    useFixture(moved);
    admin::migrate(u"lendra.mdb"_qs, TestLibrary::serverConninfo(db2));
    Connection m;
    m.open(Connection::workingLibraryText());
    QCOMPARE(m.schemaVersion(), schema::current().number);
    QCOMPARE(m.scalar(u"select count(*) from 借阅信息"_qs).toLongLong(), 5);
    m.close();
    QDir::setCurrent(oldCwd_);
    cluster.exec(u"drop database if exists "_qs + db + u" with (force)"_qs);
    cluster.exec(u"drop database if exists "_qs + db2 + u" with (force)"_qs);
}

QTEST_GUILESS_MAIN(TestVersions)
#include "test_versions.moc"
