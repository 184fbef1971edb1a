// The two programs as a librarian starts them.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// What a finished program left behind. A program that had to be killed is reported as code -1 with
// "timeout" as its error text.
struct Run {
    int code;
    QString out;
    QString err;
};

// Runs a program to its end in the given folder and collects its output. The folder matters
// because the programs look for lendra.mdb where they are started. With closeInput false the input
// stays open, so a program reading to the end of it would wait.
Run run(const QString& program, const QStringList& args, const QString& dir, const QByteArray& input = {},
        bool closeInput = true)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window program run without a display. The next variable is
    // set so that messages arrive on the error stream, where the tests look for them.
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    env.insert(u"LENDRA_MESSAGES"_qs, u"stderr"_qs);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty()) p.write(input);
    // Gives the program an end of input after the written bytes, or at once if there are none.
    if (closeInput) p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed.
        p.waitForFinished();
        return {-1, {}, u"timeout"_qs};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray bytes(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

// Unlike tests that call classes directly, these start the built programs as child processes, each
// in its own temporary folder. They judge by exit code, output and the bytes of the files left
// there.
class TestPrograms : public QObject {
    Q_OBJECT
private slots:
    void initFromStdin();
    void initGeneratesAPassword();
    void initNeverOverwrites();
    void programRefusesAMissingLibrary_data();
    void programRefusesAMissingLibrary();
    void programRefusesAForeignFile();
};

void TestPrograms::initFromStdin()
{
    QTemporaryDir dir;
    const Run r = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"init"_qs, u"--user"_qs, u"馆长"_qs, u"--password-stdin"_qs},
                      dir.path(), "s3cret-Word\n");
    QCOMPARE(r.code, 0);
    QVERIFY(!r.out.contains(u"s3cret-Word"_qs));
    QVERIFY(!r.err.contains(u"s3cret-Word"_qs));
    const QByteArray file = bytes(dir.filePath(u"lendra.mdb"_qs));
    // The password must appear neither in the output nor in the file. The file holds an Argon2id
    // hash instead, recognised by its standard prefix.
    QVERIFY(!file.contains("s3cret-Word"));
    QVERIFY(file.contains("$argon2id$"));
    QVERIFY(file.contains(QString(u"馆长"_qs).toUtf8()));
    // A second process in the same folder must accept the library just made.
    const Run c = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"check"_qs}, dir.path());
    QCOMPARE(c.code, 0);
}

void TestPrograms::initGeneratesAPassword()
{
    QTemporaryDir dir;
    const Run r = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"init"_qs}, dir.path());
    QCOMPARE(r.code, 0);
    // The password follows the first full-width colon after the words 生成的密码. The rest of the
    // output is taken and trimmed, so nothing may be printed after it.
    const qsizetype at = r.out.indexOf(u"："_qs, r.out.indexOf(u"生成的密码"_qs));
    QVERIFY(at > 0);
    const QString pw = r.out.mid(at + 1).trimmed();
    QCOMPARE(pw.size(), 12);
    QVERIFY(!bytes(dir.filePath(u"lendra.mdb"_qs)).contains(pw.toUtf8()));
}

void TestPrograms::initNeverOverwrites()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"lendra.mdb"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Not even a library: init must refuse because the name is taken, whatever the file contains.
    f.write("precious");
    f.close();
    const Run r = run(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"init"_qs, u"--password-stdin"_qs}, dir.path(), "x\n");
    QVERIFY(r.code != 0);
    QVERIFY(r.err.contains(u"不会覆盖"_qs));
    QCOMPARE(bytes(dir.filePath(u"lendra.mdb"_qs)), QByteArray("precious"));
}

void TestPrograms::programRefusesAMissingLibrary_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("the program") << QStringLiteral(LENDRA_PROGRAM) << QStringList();
    QTest::newRow("check") << QStringLiteral(LENDRA_ADMIN_PROGRAM) << QStringList{u"check"_qs};
    // backup and export name an output file, so these rows also show that no copy.mdb or b.csv is
    // left behind after a refusal.
    QTest::newRow("backup") << QStringLiteral(LENDRA_ADMIN_PROGRAM) << QStringList{u"backup"_qs, u"copy.mdb"_qs};
    QTest::newRow("export") << QStringLiteral(LENDRA_ADMIN_PROGRAM) << QStringList{u"export"_qs, u"书籍信息"_qs, u"b.csv"_qs};
}

// Started in a folder without a library: the folder is named as the cause
// first, then how to make a library there; nothing is created.
void TestPrograms::programRefusesAMissingLibrary()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const Run r = run(program, args, dir.path());
    // The same code for the window program and for the admin commands.
    QCOMPARE(r.code, 2);
    const qsizetype where = r.err.indexOf(u"请在存放 lendra.mdb 的文件夹中启动"_qs);
    QVERIFY2(where >= 0, qPrintable(r.err));
    QVERIFY2(r.err.indexOf(dir.filePath(u"lendra.mdb"_qs)) > where, qPrintable(r.err));
    QVERIFY(r.err.indexOf(u"lendra-admin init"_qs) > where);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList()); // nothing created
}

void TestPrograms::programRefusesAForeignFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"lendra.mdb"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file exists but is no library. It is refused with the same code 2 as a missing one, and
    // its bytes stay as they were.
    f.write(QByteArray(8192, 'z'));
    f.close();
    const Run r = run(QStringLiteral(LENDRA_PROGRAM), {}, dir.path());
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains(u"lendra-admin init"_qs));
    QCOMPARE(bytes(dir.filePath(u"lendra.mdb"_qs)), QByteArray(8192, 'z'));
}

// No GUI is needed in this process, as the windows belong to the child programs.
QTEST_GUILESS_MAIN(TestPrograms)
#include "test_programs.moc"
