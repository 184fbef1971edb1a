// The two programs as a librarian starts them.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
struct Run {
    int code;
    QString out;
    QString err;
};

// Runs a program to its end in dir and collects its exit code and both outputs. A program that
// doesn't finish within 20 seconds is killed and reported as code -1 with "timeout" as its error
// text, so a hang fails the caller's checks instead of blocking the tests.
Run run(const QString& program, const QStringList& args, const QString& dir, const QByteArray& input = {},
        bool closeInput = true)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // Starts from the test's own environment, so that search paths and locale stay as they are,
    // and adds to it. The offscreen platform lets the windowed program run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Puts the program's messages on standard error, where the tests look for them in Run::err.
    env.insert(u"LENDRA_MESSAGES"_s, u"stderr"_s);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty()) p.write(input);
    // The child sees the end of its input once the written bytes are through, so a program that
    // reads to the end doesn't wait for more.
    if (closeInput) p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, u"timeout"_s};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Reads a whole file as raw bytes, also from /proc. A file that can't be opened gives an empty
// array, so callers that look for something absent need another check that the content is there.
QByteArray bytes(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The processor time a running process has used so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = bytes(u"/proc/%1/stat"_s.arg(pid));
    // The second field is the program name in brackets and may itself hold spaces or brackets, so
    // the split starts after the last ')'. f[0] is then field 3, the state, and f[11] and f[12]
    // are fields 14 and 15, user and system time.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // An empty read, as for a process that is gone, splits into one piece and gives -1.
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

// The libraries opened on their first use, by the names they have on disk.
const QRegularExpression kLazy(u"/(libpq|libyaz|libxml2|libsodium|libzint)\\.so[^\\s]*"_s);
} // namespace

// Every test starts the built programs as separate processes in a temporary folder of its own and
// judges them from outside: exit code, outputs and the files left behind. The library is found
// through the working directory, so that folder decides which one a program sees.
class TestPrograms : public QObject {
    Q_OBJECT
private slots:
    void initFromStdin();
    void initGeneratesAPassword();
    void initNeverOverwrites();
    void programRefusesAMissingLibrary_data();
    void programRefusesAMissingLibrary();
    void programRefusesAForeignFile();
    void startLoadsNoLazyLibrary_data();
    void startLoadsNoLazyLibrary();
};

void TestPrograms::initFromStdin()
{
    QTemporaryDir dir;
    const Run r = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"init"_s, u"--user"_s, u"馆长"_s, u"--password-stdin"_s},
                      dir.path(), "s3cret-Word\n");
    QCOMPARE(r.code, 0);
    QVERIFY(!r.out.contains(u"s3cret-Word"_s));
    QVERIFY(!r.err.contains(u"s3cret-Word"_s));
    const QByteArray file = bytes(dir.filePath(u"lendra.mdb"_s));
    QVERIFY(!file.contains("s3cret-Word"));
    // The stored form is an encoded Argon2id hash, recognised by its prefix.
    QVERIFY(file.contains("$argon2id$"));
    QVERIFY(file.contains(QString(u"馆长"_s).toUtf8()));
    const Run c = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"check"_s}, dir.path());
    QCOMPARE(c.code, 0);
}

void TestPrograms::initGeneratesAPassword()
{
    QTemporaryDir dir;
    const Run r = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"init"_s}, dir.path());
    QCOMPARE(r.code, 0);
    // Finds the label first, then the first full-width colon after it. All that follows, trimmed,
    // is taken as the password, so the size check of 12 also proves that nothing else is printed
    // behind it.
    const qsizetype at = r.out.indexOf(u"："_s, r.out.indexOf(u"生成的密码"_s));
    QVERIFY(at > 0);
    const QString pw = r.out.mid(at + 1).trimmed();
    QCOMPARE(pw.size(), 12);
    QVERIFY(!bytes(dir.filePath(u"lendra.mdb"_s)).contains(pw.toUtf8()));
}

void TestPrograms::initNeverOverwrites()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"lendra.mdb"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    // The password is supplied, so a missing one can't be the cause of the failure.
    const Run r = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"init"_s, u"--password-stdin"_s}, dir.path(), "x\n");
    QVERIFY(r.code != 0);
    QVERIFY(r.err.contains(u"不会覆盖"_s));
    QCOMPARE(bytes(dir.filePath(u"lendra.mdb"_s)), QByteArray("precious"));
}

void TestPrograms::programRefusesAMissingLibrary_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("the program") << QStringLiteral(LENDRA_PROGRAM) << QStringList();
    QTest::newRow("check") << QStringLiteral(LENDRA_ADMIN_PROGRAM) << QStringList{u"check"_s};
    QTest::newRow("backup") << QStringLiteral(LENDRA_ADMIN_PROGRAM) << QStringList{u"backup"_s, u"copy.mdb"_s};
    // Like backup above, this command names an output file; it must not appear when there is no
    // library to read.
    QTest::newRow("export") << QStringLiteral(LENDRA_ADMIN_PROGRAM) << QStringList{u"export"_s, u"书籍信息"_s, u"b.csv"_s};
}

// Started in a folder without a library: the folder is named as the cause
// first, then how to make a library there; nothing is created.
void TestPrograms::programRefusesAMissingLibrary()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const Run r = run(program, args, dir.path());
    QCOMPARE(r.code, 2);
    const qsizetype where = r.err.indexOf(u"请在存放 lendra.mdb 的文件夹中启动"_s);
    QVERIFY2(where >= 0, qPrintable(r.err));
    // The order is checked by position. A text that is missing has position -1, which is never
    // above where, so absence fails here too.
    QVERIFY2(r.err.indexOf(dir.filePath(u"lendra.mdb"_s)) > where, qPrintable(r.err));
    QVERIFY(r.err.indexOf(u"lendra-admin init"_s) > where);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList()); // nothing created
}

void TestPrograms::programRefusesAForeignFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"lendra.mdb"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Content that is no database, large enough not to pass for an empty or cut-off file. It must
    // come through the refusal byte for byte.
    f.write(QByteArray(8192, 'z'));
    f.close();
    const Run r = run(QStringLiteral(LENDRA_PROGRAM), {}, dir.path());
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains(u"lendra-admin init"_s));
    QCOMPARE(bytes(dir.filePath(u"lendra.mdb"_s)), QByteArray(8192, 'z'));
}

void TestPrograms::startLoadsNoLazyLibrary_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("the program at its login window") << QStringLiteral(LENDRA_PROGRAM) << QStringList();
    QTest::newRow("lendra-admin check") << QStringLiteral(LENDRA_ADMIN_PROGRAM) << QStringList{u"check"_s};
    QTest::newRow("lendra-admin export") << QStringLiteral(LENDRA_ADMIN_PROGRAM)
                                         << QStringList{u"export"_s, u"书籍信息"_s, u"b.csv"_s};
}

// What a start loads, seen from inside the running process rather than in
// its links (start_libraries reads those with ldd): the dynamic loader's
// log of every file it opened, dlopen included, and for the program the
// files mapped once it sits idle at its login window.
void TestPrograms::startLoadsNoLazyLibrary()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    // A valid library has to exist first; without one the programs would stop with code 2 before
    // loading what a normal start loads.
    QCOMPARE(run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"init"_s, u"--password-stdin"_s}, dir.path(), "pw-4-start\n").code,
             0);
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"LD_DEBUG"_s, u"files"_s);
    // The loader adds the process id to this name, which is why the logs are gathered below as
    // "loader.*".
    env.insert(u"LD_DEBUG_OUTPUT"_s, dir.filePath(u"loader"_s));
    p.setProcessEnvironment(env);
    p.start(program, args);
    QVERIFY(p.waitForStarted());
    QString mapped;
    if (program == QStringLiteral(LENDRA_PROGRAM)) {
        // At the login window once it has used no processor time for half a
        // second: started, painted, the file checked, waiting for a key.
        QElapsedTimer t;
        t.start();
        qint64 last = -1;
        int still = 0;
        // Samples every 100 ms; any change sets the count back. Readings of 40, 47, 47, 47, 47,
        // 47, 47 end the loop, the last five being repeats. An exit or 30 seconds ends it too, and
        // the two checks below tell these apart.
        while (still < 5 && t.elapsed() < 30000 && p.state() == QProcess::Running) {
            QThread::msleep(100);
            const qint64 now = cpuTicks(p.processId());
            still = now == last ? still + 1 : 0;
            last = now;
        }
        QVERIFY2(p.state() == QProcess::Running, qPrintable(QString::fromUtf8(p.readAllStandardError())));
        QVERIFY2(still >= 5, "the program never sat idle");
        // Read before the kill, as the map vanishes with the process. Finding Qt's widgets in it
        // proves that the map was really read, so that the search for lazy libraries can't succeed
        // on empty text.
        mapped = QString::fromUtf8(bytes(u"/proc/%1/maps"_s.arg(p.processId())));
        QVERIFY(mapped.contains(u"libQt6Widgets"_s));
        p.kill();
    }
    QVERIFY(p.waitForFinished(30000));
    QString log;
    for (const QString& f : QDir(dir.path()).entryList({u"loader.*"_s}, QDir::Files))
        log += QString::fromUtf8(bytes(dir.filePath(f)));
    QVERIFY2(log.contains(u"libQt6Core"_s), "no loader log");
    // The platform plugin is loaded with dlopen, so its name shows that the log covers such loads.
    // The windowed program was killed and has no exit code worth checking; the others must have
    // done their work.
    if (program == QStringLiteral(LENDRA_PROGRAM)) QVERIFY(log.contains(u"libqoffscreen"_s));
    else QCOMPARE(p.exitCode(), 0);
    // For the command-line rows mapped stays empty and the loader log alone decides.
    const QRegularExpressionMatch inMaps = kLazy.match(mapped), inLog = kLazy.match(log);
    QVERIFY2(!inMaps.hasMatch(), qPrintable(inMaps.captured(0)));
    QVERIFY2(!inLog.hasMatch(), qPrintable(inLog.captured(0)));
}

// No GUI application is needed here: the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestPrograms)
#include "test_programs.moc"
