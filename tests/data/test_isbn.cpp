/*
 * Runs isbn::parse() over typed forms and checks the 13-digit number or the Chinese refusal
 * message that results. Each row gives one or the other, and parse() also requires normalised() to
 * agree, returning an empty text for whatever is refused.
 */
#include "isbn.h"

#include <QTest>

class TestIsbn : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestIsbn::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("isbn13");  // empty: refused
    QTest::addColumn<QString>("message"); // the refusal, empty when accepted
    const QString none;
    QTest::newRow("13 plain") << "9787111123453" << "9787111123453" << none;
    QTest::newRow("13 hyphens") << "978-7-111-12345-3" << "9787111123453" << none;
    QTest::newRow("13 spaces") << " 978 7 111 12345 3 " << "9787111123453" << none;
    QTest::newRow("979 prefix") << "979-10-90636-07-1" << "9791090636071" << none;
    // Conversion puts 978 in front and computes a new check digit: the weighted sum for
    // 978030640615 is 93, so the old 2 becomes 7.
    QTest::newRow("10 to 13") << "0-306-40615-2" << "9780306406157" << none;
    QTest::newRow("10 upper X") << "080442957X" << "9780804429573" << none;
    QTest::newRow("10 lower x") << "0-8044-2957-x" << "9780804429573" << none;
    QTest::newRow("13 wrong check") << "9787111123454" << none << u"ISBN 校验位不对，应为 3"_qs;
    QTest::newRow("10 wrong check") << "0-306-40615-3" << none << u"ISBN 校验位不对，应为 2"_qs;
    // The sum is 199, one more than 18 times 11, so the check value is 10, written X.
    QTest::newRow("10 check should be X") << "0804429570" << none << u"ISBN 校验位不对，应为 X"_qs;
    const QString form = u"ISBN 应为 10 位或以 978、979 开头的 13 位数字"_qs;
    // Its check digit is correct; the prefix alone rules it out.
    QTest::newRow("EAN not a book") << "4006381333931" << none << form;
    QTest::newRow("X inside") << "08044X9570" << none << form;
    QTest::newRow("X in 13") << "978711112345X" << none << form;
    QTest::newRow("11 digits") << "97871111234" << none << form;
    QTest::newRow("letters") << "ISBN 9787111123453" << none << form;
    QTest::newRow("full-width digits") << u"９７８７１１１１２３４５３"_qs << none << form;
    QTest::newRow("empty") << "" << none << u"ISBN 不能为空"_qs;
    // Separators are dropped before the test for emptiness, so this gets the same message as no
    // text.
    QTest::newRow("hyphens only") << " - - " << none << u"ISBN 不能为空"_qs;
}

void TestIsbn::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, isbn13);
    QFETCH(QString, message);
    const isbn::Result r = isbn::parse(text);
    QCOMPARE(r.ok(), !isbn13.isEmpty());
    QCOMPARE(r.isbn13, isbn13);
    QCOMPARE(isbn::message(r), message);
    QCOMPARE(isbn::normalised(text), isbn13);
}

QTEST_GUILESS_MAIN(TestIsbn)
#include "test_isbn.moc"
