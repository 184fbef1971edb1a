/*
 * Turns typed or scanned text into a checked 13-digit ISBN, or the reason it is refused. parse()
 * first reduces the text to digits and X, then picks the ten- or thirteen-digit rule by length and
 * recomputes the check character. message() and normalised() work from its Result, and nothing is
 * kept between calls.
 */
#include "isbn.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(isbn)
};
} // namespace

namespace isbn {

namespace {

// The ISBN-10 check character of nine digits: the weighted sum 10..2, mod 11.
QChar check10(const QString& nine)
{
    // For 013030552 the sum is 90, 90 % 11 is 2, and the check is 9. The outer % 11 turns 11 into
    // 0 when the sum divides evenly.
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * nine.at(i).digitValue();
    const int c = (11 - sum % 11) % 11;
    return c == 10 ? QChar(u'X') : QChar(u'0' + c);
}

// The EAN-13 check digit of twelve digits: weights 1, 3, 1, 3, ...
QChar check13(const QString& twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (i % 2 ? 3 : 1) * twelve.at(i).digitValue();
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// QChar::isDigit() would also accept digits of other scripts, which must not reach isbn13.
bool asciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

Result parse(const QString& text)
{
    Result r;
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        if (c == u' ' || c == u'-')
            continue;
        if (asciiDigit(c))
            s.append(c);
        else if (c == u'x' || c == u'X')
            s.append(u'X');
        else {
            r.status = Result::Status::BadForm;
            return r;
        }
    }
    // The status is still the default Empty here.
    if (s.isEmpty())
        return r;
    const qsizetype x = s.indexOf(u'X');
    if (s.size() == 10 && (x < 0 || x == 9)) {
        const QString body = s.left(9);
        const QChar want = check10(body);
        if (s.at(9) != want) {
            r.status = Result::Status::BadCheck;
            r.expected = want;
            return r;
        }
        // The old check character is dropped, as the new weights need their own: 0130305529
        // becomes 978013030552 plus 7.
        const QString twelve = QStringLiteral("978") + body;
        r.isbn13 = twelve + check13(twelve);
        r.status = Result::Status::Ok;
        return r;
    }
    // The prefix is tested before the check digit, so another EAN-13 is BadForm even when its sum
    // is right.
    if (s.size() == 13 && x < 0 && (s.startsWith(QLatin1String("978")) || s.startsWith(QLatin1String("979")))) {
        const QChar want = check13(s.left(12));
        if (s.at(12) != want) {
            r.status = Result::Status::BadCheck;
            r.expected = want;
            return r;
        }
        r.isbn13 = s;
        r.status = Result::Status::Ok;
        return r;
    }
    r.status = Result::Status::BadForm;
    return r;
}

QString message(const Result& r)
{
    switch (r.status) {
    case Result::Status::Ok:
        return {};
    case Result::Status::Empty:
        return Texts::tr("ISBN 不能为空");
    case Result::Status::BadForm:
        return Texts::tr("ISBN 应为 10 位或以 978、979 开头的 13 位数字");
    case Result::Status::BadCheck:
        return Texts::tr("ISBN 校验位不对，应为 %1").arg(r.expected);
    }
    return {};
}

QString normalised(const QString& text)
{
    const Result r = parse(text);
    return r.ok() ? r.isbn13 : QString();
}

} // namespace isbn
