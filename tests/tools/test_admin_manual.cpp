// man lendra-admin lists every command that the usage text lists.
#include "testlibrary.h"

#include <QRegularExpression>
#include <QTest>

// Runs lendra-admin without arguments, collects the command forms from the usage text it prints,
// and looks for each among the synopsis lines of the man page source. The check goes one way: a
// synopsis line that the usage text lacks passes.
class TestAdminManual : public QObject {
    Q_OBJECT
private slots:
    void everyCommandOfTheUsage();
};

void TestAdminManual::everyCommandOfTheUsage()
{
    const ProgramRun r = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {}, QDir::tempPath());
    QCOMPARE(r.code, 64);
    // "lendra-admin init --server …": a command and the option that makes it another one.
    QStringList commands;
    const QRegularExpression line(u"^\\s*lendra-admin ([a-z-]+)( --[a-z-]+)?"_qs, QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(r.out); it.hasNext();) commands << it.next().captured(0).trimmed();
    commands.removeDuplicates();
    QVERIFY(commands.contains(u"lendra-admin init --server"_qs));
    QVERIFY(commands.contains(u"lendra-admin check --repair"_qs));

    const QString man = QString::fromUtf8(fileBytes(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../docs/man/lendra-admin.1")));
    QStringList synopsis;
    // The page source writes each hyphen as \-, so hyphens are restored before comparing; mid(3)
    // drops the leading ".B ".
    for (const QString& l : man.split(u'\n'))
        if (l.startsWith(u".B lendra\\-admin "_qs)) synopsis << l.mid(3).replace(u"\\-"_qs, u"-"_qs);
    // A synopsis may go on with arguments, but only after a space, so a longer command name cannot
    // pass for a shorter one.
    for (const QString& c : commands)
        QVERIFY2(std::any_of(synopsis.begin(), synopsis.end(), [&](const QString& s) { return s == c || s.startsWith(c + u' '); }),
                 qPrintable(c));
}

QTEST_MAIN(TestAdminManual)
#include "test_admin_manual.moc"
