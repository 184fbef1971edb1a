/*
 * Turns typed or stored text into dates and 16-bit numbers, writes dates back as text, and checks
 * raw bytes for well-formed UTF-8. The date and number readers first trim the outer spaces, then
 * move one position through the text and accept it only if that position ends exactly at the end.
 * Bad input gives an empty optional or false, not an exception. No state is kept between calls.
 */
#include "values.h"

#include <array>

namespace values {

// Strips only U+0020; tabs and full-width spaces stay. A text of spaces alone becomes empty.
QString trimSpaces(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == u' ') ++b;
    while (e > b && text.at(e - 1) == u' ') --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads 1..maxLen ASCII digits at pos; returns -1 when there are none or too many.
int readNumber(const QString& s, qsizetype& pos, int minLen, int maxLen)
{
    int value = 0, len = 0;
    while (pos < s.size() && isDigit(s.at(pos))) {
        // Stopping at the first digit too many also keeps value from overflowing: with maxLen 4,
        // "20245" fails at its fifth digit.
        if (++len > maxLen) return -1;
        value = value * 10 + (s.at(pos).unicode() - u'0');
        ++pos;
    }
    return len >= minLen ? value : -1;
}
} // namespace

namespace {
// Year, month and day as the date test reads them, or nothing.
std::optional<std::array<int, 3>> dateParts(const QString& text)
{
    const QString s = trimSpaces(text);
    qsizetype pos = 0;
    const int year = readNumber(s, pos, 4, 4);
    // Catches both the -1 of a failed read and the year 0000.
    if (year < 1 || pos >= s.size()) return std::nullopt;
    const QChar sep = s.at(pos);
    if (sep != u'-' && sep != u'/' && sep != u'.') return std::nullopt;
    ++pos;
    const int month = readNumber(s, pos, 1, 2);
    // The second separator must equal the first, so "2024-3/5" is refused.
    if (month < 0 || pos >= s.size() || s.at(pos) != sep) return std::nullopt;
    ++pos;
    const int day = readNumber(s, pos, 1, 2);
    if (day < 0 || pos != s.size()) return std::nullopt;
    return std::array<int, 3>{year, month, day};
}
} // namespace

// Tests the shape only: "2023-02-30" passes here, while parseDate refuses it.
bool hasDateForm(const QString& text) { return dateParts(text).has_value(); }

std::optional<QDate> parseDate(const QString& text)
{
    const auto p = dateParts(text);
    if (!p) return std::nullopt;
    const QDate d((*p)[0], (*p)[1], (*p)[2]);
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString formatDate(const QDate& date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Written digit by digit: a format string is parsed again at every call,
    // and the counter formats two dates per loan at every scan. Years
    // outside four digits (never stored: the tables' CHECK refuses them)
    // keep Qt's own form.
    if (!date.isValid() || y < 0 || y > 9999) return date.toString(QStringLiteral("yyyy-MM-dd"));
    const char16_t text[10] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),   u'-',
                               char16_t(u'0' + m / 10),   char16_t(u'0' + m % 10),
                               u'-',                      char16_t(u'0' + d / 10),
                               char16_t(u'0' + d % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

std::optional<qint16> toInt16(const QString& text)
{
    const QString s = trimSpaces(text);
    qsizetype pos = 0;
    bool negative = false;
    if (pos < s.size() && (s.at(pos) == u'+' || s.at(pos) == u'-')) {
        negative = s.at(pos) == u'-';
        ++pos;
    }
    // Whole part: accumulate with a cap so that long inputs cannot overflow.
    long long whole = 0;
    int wholeDigits = 0;
    while (pos < s.size() && isDigit(s.at(pos))) {
        // Once whole reaches a million, further digits are counted but not added; it is then far
        // out of range and stays refused.
        if (whole < 1000000) whole = whole * 10 + (s.at(pos).unicode() - u'0');
        ++wholeDigits;
        ++pos;
    }
    int fracDigits = 0;
    bool roundUp = false;
    if (pos < s.size() && s.at(pos) == u'.') {
        ++pos;
        while (pos < s.size() && isDigit(s.at(pos))) {
            // The first fraction digit alone decides: 2.49 gives 2, 2.5 gives 3.
            if (fracDigits == 0) roundUp = s.at(pos) >= u'5';
            ++fracDigits;
            ++pos;
        }
    }
    // A bare sign or "." has no digits and is refused, but "5." and ".5" pass.
    if (pos != s.size() || (wholeDigits == 0 && fracDigits == 0)) return std::nullopt;
    // Rounding comes before the sign, so halves move away from zero: -2.5 becomes -3. The range is
    // tested last, so 32767.5 is refused.
    if (roundUp) ++whole;
    if (negative) whole = -whole;
    if (whole < -32768 || whole > 32767) return std::nullopt;
    return static_cast<qint16>(whole);
}

bool validUtf8(QByteArrayView b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned cp;
        // Lead bytes c0 and c1 could only start overlong two-byte forms, so length 2 needs no
        // check below.
        if (c >= 0xc2 && c <= 0xdf) len = 2, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) len = 3, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // Refuses overlong forms, surrogates and values past 10ffff: ed a0 80 decodes to d800 and
        // fails.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += len;
    }
    return true;
}

} // namespace values
