/*
 * Pins down how typed text becomes a 16-bit integer or a date, and how a date is written back. The
 * integer and date tests are tables of accepted and refused input, where a refusal is an empty
 * optional; accepted dates are compared through formatDate, which has its own test against Qt.
 * Trimming is tested alone, and the tables repeat its rule that only plain spaces around a value
 * are dropped.
 */
#include "values.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestValues : public QObject {
    Q_OBJECT
private slots:
    void int16_data();
    void int16();
    void date_data();
    void date();
    void formatDate();
    void trim();
};

void TestValues::int16_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // When false, the value column is only a filler and is not compared.
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "5" << true << 5;
    QTest::newRow("spaces around") << "  5  " << true << 5;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("minus sign") << "-12" << true << -12;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("fraction down") << "2.4" << true << 2;
    QTest::newRow("fraction up") << "2.6" << true << 3;
    QTest::newRow("half away from zero") << "2.5" << true << 3;
    // Together with 2.5 giving 3, this rules out rounding half to even, which would give 2 and -2.
    QTest::newRow("negative half") << "-2.5" << true << -3;
    QTest::newRow("leading point") << ".5" << true << 1;
    QTest::newRow("trailing point") << "5." << true << 5;
    QTest::newRow("max") << "32767" << true << 32767;
    QTest::newRow("min") << "-32768" << true << -32768;
    // The range applies after rounding: 32767.5 becomes 32768, one above the maximum.
    QTest::newRow("max rounded over") << "32767.5" << false << 0;
    QTest::newRow("over") << "32768" << false << 0;
    QTest::newRow("under") << "-32769" << false << 0;
    // 400 nines exceed even the range of a double, so overflow during conversion must also end in
    // a refusal.
    QTest::newRow("long digits") << QString(400, u'9') << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("spaces only") << "   " << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    // A point may lack digits on one side, as in ".5" and "5.", but not on both.
    QTest::newRow("point only") << "." << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    // These are digits to Unicode, so a check by character class such as QChar::isDigit() would
    // let them through.
    QTest::newRow("full-width digits") << u"２５"_s << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("inner space") << "1 2" << false << 0;
    QTest::newRow("two signs") << "--1" << false << 0;
    QTest::newRow("comma") << "1,000" << false << 0;
    QTest::newRow("hex") << "0x10" << false << 0;
    QTest::newRow("tab is not a space") << "\t5" << false << 0;
}

void TestValues::int16()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    const auto r = values::toInt16(text);
    QCOMPARE(r.has_value(), ok);
    if (ok) QCOMPARE(int(*r), value);
}

void TestValues::date_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("iso") << "2003-02-28" << "2003-02-28";
    QTest::newRow("one-digit parts") << "2003-2-3" << "2003-02-03";
    QTest::newRow("spaces around") << "  2003-02-03 " << "2003-02-03";
    QTest::newRow("slashes") << "2003/2/3" << "2003-02-03";
    QTest::newRow("dots") << "2003.02.03" << "2003-02-03";
    QTest::newRow("leap day") << "2024-02-29" << "2024-02-29";
    QTest::newRow("leap century") << "2000-02-29" << "2000-02-29";
    QTest::newRow("first year") << "0001-01-01" << "0001-01-01";
    QTest::newRow("last day") << "9999-12-31" << "9999-12-31";
    QTest::newRow("30 February") << "2003-02-30" << "";
    QTest::newRow("no leap day") << "2023-02-29" << "";
    // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 divides by 400 and has
    // one.
    QTest::newRow("not leap century") << "1900-02-29" << "";
    QTest::newRow("month 13") << "2003-13-01" << "";
    QTest::newRow("day 0") << "2003-01-00" << "";
    QTest::newRow("year 0") << "0000-01-01" << "";
    // The year needs exactly four digits, while month and day may have one or two.
    QTest::newRow("two-digit year") << "03-02-03" << "";
    QTest::newRow("five-digit year") << "20030-02-03" << "";
    QTest::newRow("three-digit month") << "2003-002-03" << "";
    QTest::newRow("mixed separators") << "2003-02/03" << "";
    QTest::newRow("day first") << "03-02-2003" << "";
    QTest::newRow("time of day") << "2003-02-03 10:00" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("words") << u"昨天"_s << "";
    QTest::newRow("full-width digits") << u"２００３-０２-０３"_s << "";
    QTest::newRow("trailing separator") << "2003-02-03-" << "";
}

void TestValues::date()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    const auto d = values::parseDate(text);
    QCOMPARE(d.has_value(), !stored.isEmpty());
    // Comparing the formatted date shows that each accepted spelling ends in one form: "2003/2/3"
    // and "2003.02.03" both give "2003-02-03".
    if (d) QCOMPARE(values::formatDate(*d), stored);
}

void TestValues::formatDate()
{
    // The hand-written digits against Qt's own form, across the years a table accepts.
    for (QDate d(1, 1, 1); d.year() <= 9999; d = d.addDays(37))
        QCOMPARE(values::formatDate(d), d.toString(u"yyyy-MM-dd"_s));
    // Steps of 37 days from 0001-01-01 last land on 9999-12-21, so the final day needs its own
    // check.
    QCOMPARE(values::formatDate(QDate(9999, 12, 31)), u"9999-12-31"_s);
    // An invalid date, a five-digit year and a negative year lie outside the four-digit form; the
    // result must still equal Qt's.
    for (const QDate& d : {QDate(), QDate(10000, 1, 1), QDate(-1, 12, 31)})
        QCOMPARE(values::formatDate(d), d.toString(u"yyyy-MM-dd"_s));
}

void TestValues::trim()
{
    QCOMPARE(values::trimSpaces(u"  a b  "_s), u"a b"_s);
    QCOMPARE(values::trimSpaces(u"   "_s), QString());
    // Only spaces are trimmed; a tab or a full-width space is text.
    QCOMPARE(values::trimSpaces(u"\ta\u3000"_s), u"\ta\u3000"_s);
}

// No widgets are used, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestValues)
#include "test_values.moc"
