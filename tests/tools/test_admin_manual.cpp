// man lendra-admin lists every command that the usage text lists; every
// command answers --help with its own entries.
#include "testlibrary.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
struct Run {
    int code = -1;
    QString out, err;
};
Run admin(const QStringList& args)
{
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(LENDRA_ADMIN_PROGRAM), args);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
// The entry lines of the usage text ("  lendra-admin CMD …") by command.
QMultiMap<QString, QString> entries(const QString& usage)
{
    QMultiMap<QString, QString> out;
    static const QRegularExpression head(u"^  lendra-admin ([a-z-]+)"_s);
    for (const QString& l : usage.split(u'\n'))
        if (const auto m = head.match(l); m.hasMatch()) out.insert(m.captured(1), l);
    return out;
}
} // namespace

class TestAdminManual : public QObject {
    Q_OBJECT
private slots:
    void everyCommandOfTheUsage();
    void helpOfEveryCommand_data();
    void helpOfEveryCommand();
    void usageErrors_data();
    void usageErrors();
};

void TestAdminManual::everyCommandOfTheUsage()
{
    const ProgramRun r = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {}, QDir::tempPath());
    QCOMPARE(r.code, 64);
    // "lendra-admin init --server …": a command and the option that makes it another one.
    QStringList commands;
    const QRegularExpression line(u"^\\s*lendra-admin ([a-z-]+)( --[a-z-]+)?"_s, QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(r.out); it.hasNext();) commands << it.next().captured(0).trimmed();
    commands.removeDuplicates();
    QVERIFY(commands.contains(u"lendra-admin init --server"_s));
    QVERIFY(commands.contains(u"lendra-admin check --repair"_s));

    const QString man = QString::fromUtf8(fileBytes(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../docs/man/lendra-admin.1")));
    QStringList synopsis;
    for (const QString& l : man.split(u'\n'))
        if (l.startsWith(u".B lendra\\-admin "_s)) synopsis << l.mid(3).replace(u"\\-"_s, u"-"_s);
    for (const QString& c : commands)
        QVERIFY2(std::any_of(synopsis.begin(), synopsis.end(), [&](const QString& s) { return s == c || s.startsWith(c + u' '); }),
                 qPrintable(c));
}

void TestAdminManual::helpOfEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    const Run all = admin({u"--help"_s});
    QCOMPARE(all.code, 0);
    QVERIFY(all.out.startsWith(u"用法：\n"_s));
    // Each entry on a line of its own: none runs on after another's text.
    for (const QString& l : all.out.split(u'\n'))
        QVERIFY2(l.lastIndexOf(u"  lendra-admin "_s) <= 0, qPrintable(l));
    const QStringList commands = entries(all.out).uniqueKeys();
    QVERIFY(commands.size() >= 18);
    for (const QString& c : commands) QTest::newRow(qPrintable(c)) << c;
}

// CMD --help prints CMD's entries of the whole text, and only those, on
// standard output, and ends with 0 without touching a library.
void TestAdminManual::helpOfEveryCommand()
{
    QFETCH(QString, command);
    const QMultiMap<QString, QString> all = entries(admin({u"--help"_s}).out);
    for (const QString& help : {u"--help"_s, u"-h"_s}) {
        const Run r = admin({command, help});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.startsWith(u"用法：\n"_s));
        const QMultiMap<QString, QString> own = entries(r.out);
        QCOMPARE(own.uniqueKeys(), QStringList{command});
        QCOMPARE(own.values(command), all.values(command));
    }
}

void TestAdminManual::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing value") << QStringList{u"labels"_s, u"--sheet"_s} << u"“--sheet”后面缺少值"_s;
    QTest::newRow("unknown option") << QStringList{u"stats"_s, u"--month"_s, u"3"_s} << u"不认识的参数“--month”"_s;
    QTest::newRow("given twice") << QStringList{u"overdue"_s, u"--csv"_s, u"a.csv"_s, u"--csv"_s, u"b.csv"_s}
                                 << u"“--csv”只能给一次"_s;
    QTest::newRow("extra argument") << QStringList{u"backup"_s, u"a.mdb"_s, u"b.mdb"_s} << u"多余的参数“b.mdb”"_s;
    QTest::newRow("unknown stocktake step") << QStringList{u"stocktake"_s, u"begin"_s} << u"不认识的盘点命令“begin”"_s;
    QTest::newRow("unknown command") << QStringList{u"lend"_s} << QString();
}

// A usage error says why and the command's usage on standard error, ends
// with 64, and prints nothing on standard output.
void TestAdminManual::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const Run r = admin(args);
    QCOMPARE(r.code, 64);
    QVERIFY2(r.err.contains(says) && r.err.contains(u"用法：\n  lendra-admin "_s), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

QTEST_MAIN(TestAdminManual)
#include "test_admin_manual.moc"
