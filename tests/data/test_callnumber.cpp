/*
 * Checks how call numbers are read, ordered, matched to their class and numbered on, working on
 * plain strings with no library behind them. The order is tested twice over one hand-sorted list:
 * through the direct comparison and through the sort keys, which have to agree. Reading folds
 * spacing, width and case, and the tests of classes and of the next number rely on the same
 * folding. Text that isn't a call number is refused when read, sorts after the real ones and
 * counts for nothing in numbering.
 */
#include "callnumber.h"

#include <QTest>

class TestCallNumber : public QObject {
    Q_OBJECT
private slots:
    void shelfOrder();
    void parse_data();
    void parse();
    void classes_data();
    void classes();
    void nextSeq();
};

// A list ordered by hand as the shelves stand (auxiliary marks and letters
// after the digits as text: "(" < "-" < "C"); every pair must compare so.
void TestCallNumber::shelfOrder()
{
    // Digits of the class compare as decimals: I207.227 stands before I207.23, and I247.57 after
    // I247.5 but before I248. Numbers after the slash compare by value, 2 before 12 before 120,
    // and so do volumes, 12-2 before 12-10. A class alone stands before its numbered books.
    const QStringList shelf = {
        u"A81/1"_qs,         u"B94/3"_qs,       u"I206.7/5"_qs,     u"I207.227/1"_qs,    u"I207.23/1"_qs,
        u"I247/9"_qs,        u"I247.5"_qs,      u"I247.5/2"_qs,     u"I247.5/12"_qs,     u"I247.5/12-2"_qs,
        u"I247.5/12-10"_qs,  u"I247.5/120"_qs,  u"I247.5(1)/3"_qs,  u"I247.5-53/1"_qs,   u"I247.57/1"_qs,
        u"I248/1"_qs,        u"T/4"_qs,         u"T-0/2"_qs,        u"TB1/1"_qs,         u"TP3/7"_qs,
        u"TP312/5"_qs,       u"TP312-53/1"_qs,  u"TP312C/2"_qs,     u"TP312JA/1"_qs,    u"TU2/1"_qs,
        u"U4/1"_qs,          u"Z228/1"_qs,
        // not call numbers: after all of them, as text
        u"I247.5/"_qs,       u"XYZ"_qs,         u"小说"_qs,
    };
    // The pairs run both ways and include each entry against itself, so a comparison that isn't
    // symmetric, or not zero for equal texts, fails too.
    for (qsizetype i = 0; i < shelf.size(); ++i)
        for (qsizetype j = 0; j < shelf.size(); ++j) {
            const int c = callno::compare(shelf[i], shelf[j]);
            const int want = i < j ? -1 : i > j ? 1 : 0;
            // Just the sign of the result counts, so compare may return any positive or negative
            // number.
            if ((c > 0) - (c < 0) != want)
                QFAIL(qPrintable(u"%1 against %2: %3"_qs.arg(shelf[i], shelf[j]).arg(c)));
        }
    // Sorting from the reverse order by key must restore the shelf. The sort is stable, so two
    // entries that shared a key would stay reversed and fail the comparison.
    QStringList shuffled = shelf;
    std::reverse(shuffled.begin(), shuffled.end());
    std::stable_sort(shuffled.begin(), shuffled.end(),
                     [](const QString& a, const QString& b) { return callno::sortKey(a) < callno::sortKey(b); });
    QCOMPARE(shuffled, shelf);
}

void TestCallNumber::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("classNumber");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<qint64>("volume");
    // -1 stands for an absent number or volume.
    QTest::newRow("plain") << u"I247.5/12"_qs << true << u"I247.5"_qs << qint64(12) << qint64(-1);
    QTest::newRow("volume") << u"I247.5/12-2"_qs << true << u"I247.5"_qs << qint64(12) << qint64(2);
    QTest::newRow("spaces") << u" I 247.5 / 12 "_qs << true << u"I247.5"_qs << qint64(12) << qint64(-1);
    // Full-width letters, digits, dot and slash fold to the plain ones before reading.
    QTest::newRow("full width") << u"Ｉ２４７．５／１２"_qs << true << u"I247.5"_qs << qint64(12) << qint64(-1);
    QTest::newRow("lower case") << u"tp312/5"_qs << true << u"TP312"_qs << qint64(5) << qint64(-1);
    QTest::newRow("no seq") << u"K825.6"_qs << true << u"K825.6"_qs << qint64(-1) << qint64(-1);
    // The marks belong to the class number; the number starts after the slash.
    QTest::newRow("marks") << u"G623.2-44=6\"1\"<2>/3"_qs << true << u"G623.2-44=6\"1\"<2>"_qs << qint64(3)
                           << qint64(-1);
    QTest::newRow("empty seq") << u"I247.5/"_qs << false << QString() << qint64(-1) << qint64(-1);
    QTest::newRow("text") << u"中国小说"_qs << false << QString() << qint64(-1) << qint64(-1);
    QTest::newRow("three letters") << u"ABC12"_qs << false << QString() << qint64(-1) << qint64(-1);
    QTest::newRow("double dot") << u"I247..5/1"_qs << false << QString() << qint64(-1) << qint64(-1);
    QTest::newRow("open mark") << u"I247(1/2"_qs << false << QString() << qint64(-1) << qint64(-1);
    // Twenty digits exceed qint64, whose largest value has nineteen; the whole text is refused
    // rather than wrapped round.
    QTest::newRow("huge seq") << u"I247/99999999999999999999"_qs << false << QString() << qint64(-1) << qint64(-1);
    QTest::newRow("empty") << QString() << false << QString() << qint64(-1) << qint64(-1);
}

void TestCallNumber::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const callno::CallNumber c = callno::parse(text);
    QCOMPARE(c.ok, ok);
    // For a refused text the other columns are not compared.
    if (!ok) return;
    QTEST(c.classNumber, "classNumber");
    QTEST(c.seq, "seq");
    QTEST(c.volume, "volume");
}

void TestCallNumber::classes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reportClass");
    QTest::addColumn<QString>("name");
    QTest::newRow("literature") << u"I247.5/12"_qs << u"I"_qs << u"文学"_qs;
    QTest::newRow("computers") << u"TP312/5"_qs << u"TP"_qs << u"自动化技术、计算机技术"_qs;
    // The second place holds a mark, not a letter, so this is class T and none of its two-letter
    // classes.
    QTest::newRow("T itself") << u"T-0/2"_qs << u"T"_qs << u"工业技术"_qs;
    QTest::newRow("full width lower") << u"ｋ８２５/1"_qs << u"K"_qs << u"历史、地理"_qs;
    QTest::newRow("no such letter") << u"W12/1"_qs << QString() << QString();
    QTest::newRow("no such T class") << u"TZ12/1"_qs << QString() << QString();
    // Two letters make a class under T alone; here the text is refused, not cut down to I.
    QTest::newRow("two letters outside T") << u"IK12/1"_qs << QString() << QString();
    QTest::newRow("unreadable") << u"文学"_qs << QString() << QString();
}

void TestCallNumber::classes()
{
    QFETCH(QString, text);
    QFETCH(QString, reportClass);
    QCOMPARE(callno::reportClass(text), reportClass);
    // An empty class must give an empty name, which the rows without a class test.
    QTEST(callno::className(reportClass), "name");
    QCOMPARE(callno::topClasses().size(), 22);
    QCOMPARE(callno::industrialClasses().size(), 16);
}

void TestCallNumber::nextSeq()
{
    const QList<QString> used = {u"I247.5/2"_qs, u"I247.5/12-3"_qs, u"I247.5/9"_qs, u"I247.57/40"_qs,
                                 u"I247.5-53/30"_qs, u"Ｉ２４７．５／１１"_qs, u"nonsense"_qs};
    // The numbers in use are 2, 12, 9 and, in full width, 11. The highest plus one is 13; gaps
    // aren't filled and the volume in 12-3 isn't counted. I247.57/40 and I247.5-53/30 are other
    // classes, although they begin with the same text.
    QCOMPARE(callno::nextSeq(u"I247.5"_qs, used), qint64(13));
    QCOMPARE(callno::nextSeq(u"i247.5"_qs, used), qint64(13));
    QCOMPARE(callno::nextSeq(u"I247.57"_qs, used), qint64(41));
    // A class with no number in use starts at 1.
    QCOMPARE(callno::nextSeq(u"I248"_qs, used), qint64(1));
}

// Runs without an application object, which these string functions don't need.
QTEST_APPLESS_MAIN(TestCallNumber)
#include "test_callnumber.moc"
