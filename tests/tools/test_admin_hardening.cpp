// lendra-admin keeps its promises: init never makes an account without a
// password, new files are the owner's only, every check sees CHECK
// constraints, check changes nothing, and a hash that would stall the desk
// never gets verified.
#include "admin.h"
#include "connection.h"
#include "password.h"
#include "testlibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
ProgramRun runAdmin(const QStringList& args, const QString& dir, const QByteArray& input = {})
{
    return runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, dir, input);
}

QByteArray digest(const QString& file) { return fileDigest(file); }

// Writes as a foreign tool could, skipping the CHECK constraints if told.
void rawExec(const QString& file, const QByteArray& sql)
{
    QString why;
    QVERIFY2(sqliteExec(file, sql, &why), qPrintable(why));
}

mode_t modeOf(const QString& file)
{
    struct stat s{};
    ::stat(QFile::encodeName(file).constData(), &s);
    return s.st_mode & 07777;
}

QString newLibrary(const QTemporaryDir& dir)
{
    const QString file = dir.filePath(u"lendra.mdb"_s);
    admin::createLibrary(file, u"admin"_s, u"secret"_s);
    return file;
}
} // namespace

class TestAdminHardening : public QObject {
    Q_OBJECT
private slots:
    void initWithoutPassword_data();
    void initWithoutPassword();
    void filesForTheOwnerOnly();
    void everyCheckSeesCheckConstraints_data();
    void everyCheckSeesCheckConstraints();
    void checkChangesNothing_data();
    void checkChangesNothing();
    void checkRollsBackAHotJournal();
    void reportInsertsEachValueOnce();
    void costlyHashNeverVerified();
    void backupRefusesTheJournalNames_data();
    void backupRefusesTheJournalNames();
    void killedBackupLeavesNothing();
    void restoreThroughASymbolicLink();
    void restoreSeesAnOpenLibraryWithoutProc();
};

void TestAdminHardening::initWithoutPassword_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("no line at all") << QByteArray();
    QTest::newRow("an empty line") << QByteArray("\n");
    QTest::newRow("spaces only") << QByteArray("   \r\n");
}

void TestAdminHardening::initWithoutPassword()
{
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const ProgramRun r = runAdmin({u"init"_s, u"--password-stdin"_s}, dir.path(), input);
    QVERIFY2(r.code != 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"没有创建图书馆数据库"_s), qPrintable(r.out));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestAdminHardening::filesForTheOwnerOnly()
{
    QTemporaryDir dir;
    const ProgramRun r = runAdmin({u"init"_s, u"--password-stdin"_s}, dir.path(), "pw-1\n");
    QCOMPARE(r.code, 0);
    const QString lib = dir.filePath(u"lendra.mdb"_s);
    QCOMPARE(modeOf(lib), mode_t(0600));
    QCOMPARE(runAdmin({u"backup"_s, u"a.mdb"_s}, dir.path()).code, 0);
    QCOMPARE(modeOf(dir.filePath(u"a.mdb"_s)), mode_t(0600));
    // Shared with a group: the copy is, too, and never wider.
    ::chmod(QFile::encodeName(lib).constData(), 0640);
    QCOMPARE(runAdmin({u"backup"_s, u"b.mdb"_s}, dir.path()).code, 0);
    QCOMPARE(modeOf(dir.filePath(u"b.mdb"_s)), mode_t(0640));
}

void TestAdminHardening::everyCheckSeesCheckConstraints_data()
{
    QTest::addColumn<QString>("reader");
    for (const char* r : {"program", "check", "backup", "restore"}) QTest::newRow(r) << QString::fromLatin1(r);
}

// A row no screen could write (an impossible date) is found by every check.
void TestAdminHardening::everyCheckSeesCheckConstraints()
{
    QFETCH(QString, reader);
    QTemporaryDir dir;
    const QString file = reader == u"restore"_s ? dir.filePath(u"given.mdb"_s) : dir.filePath(u"lendra.mdb"_s);
    admin::createLibrary(file, u"admin"_s, u"secret"_s);
    rawExec(file, "PRAGMA ignore_check_constraints=ON; insert into 书籍信息 values "
                  "('B1', '书', '文学', '作者', '社', '2003-02-30', '2020-01-01', '否')");
    const QByteArray before = digest(file);
    if (reader == u"program"_s) {
        Connection conn;
        QVERIFY_THROWS_EXCEPTION(FileRefused, conn.open(u"data source="_s + file));
    } else {
        QStringList args{reader};
        if (reader == u"backup"_s) args << u"copy.mdb"_s;
        if (reader == u"restore"_s) args << file;
        const ProgramRun r = runAdmin(args, dir.path());
        QVERIFY2(r.code != 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(u"2003-02-30"_s), qPrintable(r.out));
        QVERIFY(!QFile::exists(dir.filePath(u"copy.mdb"_s)));
    }
    QCOMPARE(digest(file), before);
}

void TestAdminHardening::checkChangesNothing_data()
{
    QTest::addColumn<QByteArray>("journal"); // beside the library; null: none
    QTest::newRow("no journal") << QByteArray();
    QTest::newRow("empty journal") << QByteArray("");
    QTest::newRow("zeroed journal") << QByteArray(4096, '\0');
    QTest::newRow("foreign journal") << QByteArray(4096, 'j');
}

void TestAdminHardening::checkChangesNothing()
{
    QFETCH(QByteArray, journal);
    QTemporaryDir dir;
    const QString lib = newLibrary(dir);
    if (!journal.isNull()) {
        QFile j(lib + u"-journal"_s);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write(journal);
    }
    const QByteArray before = digest(lib);
    const ProgramRun r = runAdmin({u"check"_s}, dir.path());
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"完整性检查：ok"_s), qPrintable(r.out));
    QCOMPARE(digest(lib), before);
}

// A copy of the library and its journal taken in the middle of a write:
// check rolls the journal back, says so, and finds the state before it.
void TestAdminHardening::checkRollsBackAHotJournal()
{
    QTemporaryDir dir, hot;
    const QString lib = newLibrary(dir);
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(lib).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; begin; insert into 图书类别 values ('半', '01');", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA cache_size=0", nullptr, nullptr, nullptr);
        // Force the change into the file while the journal is still there.
        sqlite3_db_cacheflush(db);
        QVERIFY(QFile::copy(lib, hot.filePath(u"lendra.mdb"_s)));
        QVERIFY(QFile::copy(lib + u"-journal"_s, hot.filePath(u"lendra.mdb-journal"_s)));
        QVERIFY(QFile::copy(lib, hot.filePath(u"half.mdb"_s)));
        QVERIFY(QFile::copy(lib + u"-journal"_s, hot.filePath(u"half.mdb-journal"_s)));
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Given to restore, such a half-written file is damaged, not "read-only".
    const ProgramRun half = runAdmin({u"restore"_s, u"half.mdb"_s}, hot.path());
    QVERIFY2(half.code != 0, qPrintable(half.out));
    QVERIFY2(half.out.contains(u"已损坏"_s) && !half.out.contains(u"只读"_s), qPrintable(half.out));
    const ProgramRun r = runAdmin({u"check"_s}, hot.path());
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"回滚"_s), qPrintable(r.out));
    Connection c;
    c.openReadOnly(hot.filePath(u"lendra.mdb"_s));
    QCOMPARE(c.scalar(u"select count(*) from 图书类别"_s).toInt(), 0);
}

void TestAdminHardening::reportInsertsEachValueOnce()
{
    QTemporaryDir dir;
    const QString lib = newLibrary(dir);
    rawExec(lib, "insert into 书籍信息 values ('%2', '书', '文学', '作者', '社', '2001-01-01', '2020-01-01', '%1');"
                 "insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values "
                 "('R%1', '某', '%2', '书', '2020-01-01', '2020-02-01');");
    const admin::CheckReport r = admin::check(lib);
    QVERIFY2(r.problems.contains(u"图书“%2”有借阅记录，但借出标记为“%1”"_s), qPrintable(r.problems.join(u'\n')));
    QVERIFY2(r.problems.contains(u"借阅记录 1 的读者“R%1”不存在"_s), qPrintable(r.problems.join(u'\n')));
}

// A stored hash edited to a huge cost is refused at once, like a wrong
// password; check names the account.
void TestAdminHardening::costlyHashNeverVerified()
{
    const QString ours = password::hash(u"pw"_s);
    QVERIFY(!password::isDamaged(ours));
    QVERIFY(password::matches(ours, u"pw"_s));
    QTemporaryDir dir;
    const QString lib = newLibrary(dir);
    for (const QString& cost : {u"m=1048576,t=16,p=1"_s, u"m=65536,t=3,p=1"_s, u"m=65536,t=2,p=4"_s}) {
        QString stored = ours;
        stored.replace(u"m=65536,t=2,p=1"_s, cost);
        QVERIFY(password::isDamaged(stored));
        QVERIFY(!password::matches(stored, u"pw"_s, u"admin"_s));
        rawExec(lib, (u"update 系统管理 set 密码 = '"_s + stored + u"'"_s).toUtf8());
        const admin::CheckReport r = admin::check(lib);
        QVERIFY2(r.problems.size() == 1 && r.problems[0].contains(u"账号“admin”"_s), qPrintable(r.problems.join(u'\n')));
        QVERIFY(!r.problems[0].contains(stored));
    }
}

void TestAdminHardening::backupRefusesTheJournalNames_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("journal") << u"lendra.mdb-journal"_s;
    QTest::newRow("wal") << u"lendra.mdb-wal"_s;
    QTest::newRow("shm") << u"lendra.mdb-shm"_s;
    QTest::newRow("through another path") << u"sub/../lendra.mdb-journal"_s;
    QTest::newRow("through a linked folder") << u"link/lendra.mdb-journal"_s;
}

void TestAdminHardening::backupRefusesTheJournalNames()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString lib = newLibrary(dir);
    QDir(dir.path()).mkdir(u"sub"_s);
    QFile::link(dir.path(), dir.filePath(u"link"_s));
    const QByteArray before = digest(lib);
    const ProgramRun r = runAdmin({u"backup"_s, target}, dir.path());
    QVERIFY2(r.code != 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"日志文件名"_s), qPrintable(r.out));
    QVERIFY(!QFile::exists(dir.filePath(target)));
    QCOMPARE(digest(lib), before);
}

// A backup is made under a temporary name; what a killed one left there is
// removed by the next run, and the copy appears only when checked.
void TestAdminHardening::killedBackupLeavesNothing()
{
    QTemporaryDir dir;
    QCOMPARE(runAdmin({u"init"_s, u"--password-stdin"_s}, dir.path(), "pw-1\n").code, 0);
    for (const QString& n : {u".lendra-backup-ABC123"_s, u".lendra-backup-ABC123-journal"_s}) {
        QFile f(dir.filePath(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half a copy");
    }
    QCOMPARE(runAdmin({u"backup"_s, u"copy.mdb"_s}, dir.path()).code, 0);
    const QStringList left = QDir(dir.path()).entryList({u".lendra-*"_s}, QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList());
    QCOMPARE(runAdmin({u"check"_s}, dir.path()).code, 0);
    // A second backup to the same name is refused and leaves no temporary file.
    const ProgramRun again = runAdmin({u"backup"_s, u"copy.mdb"_s}, dir.path());
    QVERIFY(again.code != 0);
    QCOMPARE(QDir(dir.path()).entryList({u".lendra-*"_s}, QDir::Files | QDir::Hidden), QStringList());
}

// lendra.mdb links to the real file elsewhere: that file is restored, its
// .bak kept beside it, the link stays a link; a killed restore's temporary
// file is gone afterwards.
void TestAdminHardening::restoreThroughASymbolicLink()
{
    QTemporaryDir work, store;
    const QString real = store.filePath(u"real.mdb"_s);
    admin::createLibrary(real, u"admin"_s, u"old"_s);
    QVERIFY(QFile::link(real, work.filePath(u"lendra.mdb"_s)));
    const QString given = work.filePath(u"given.mdb"_s);
    admin::createLibrary(given, u"restored"_s, u"pw"_s);
    QFile stale(store.filePath(u".lendra-restore-ABC123"_s));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    const QByteArray old = digest(real);

    const ProgramRun r = runAdmin({u"restore"_s, u"given.mdb"_s}, work.path());
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY(QFileInfo(work.filePath(u"lendra.mdb"_s)).isSymLink());
    QCOMPARE(digest(store.filePath(u"real.mdb.bak"_s)), old);
    Connection c;
    c.openReadOnly(work.filePath(u"lendra.mdb"_s));
    QCOMPARE(c.scalar(u"select 用户名 from 系统管理"_s).toString(), u"restored"_s);
    QCOMPARE(QDir(store.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"real.mdb"_s, u"real.mdb.bak"_s}));
}

// A program with core dumps off hides its open files in /proc; its
// connection's shared lock still keeps restore out.
void TestAdminHardening::restoreSeesAnOpenLibraryWithoutProc()
{
    QTemporaryDir dir;
    const QString lib = newLibrary(dir);
    const QString given = dir.filePath(u"given.mdb"_s);
    admin::createLibrary(given, u"restored"_s, u"pw"_s);
    const QByteArray before = digest(lib);
    {
        Connection desk; // in this process, which /proc does not report
        desk.open(u"data source="_s + lib);
        try {
            admin::restore(given, lib);
            QFAIL("restored under an open connection");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(u"正在使用中"_s), qPrintable(e.description()));
        }
    }
    QCOMPARE(digest(lib), before);
    QVERIFY(admin::restore(given, lib)); // closed, it goes
}

QTEST_GUILESS_MAIN(TestAdminHardening)
#include "test_admin_hardening.moc"
