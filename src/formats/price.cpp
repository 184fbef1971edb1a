/*
 * Converts price text to whole fen and back in integer arithmetic, so no binary rounding enters.
 * cents() first normalises width and drops blanks, then strips at most one prefix and one suffix,
 * and only then reads the digits strictly.
 */
#include "price.h"
#include "datatext.h"

using namespace Qt::StringLiterals;

namespace price {

std::optional<qint64> cents(const QString& text)
{
    QString s;
    for (QChar c : text) {
        char16_t u = c.unicode();
        // Full-width forms sit 0xFEE0 above ASCII: U+FF15 becomes 0x35, "5". The full-width yen
        // sign U+FFE5 is outside this range, so the prefix list has to name it.
        if (u >= 0xFF01 && u <= 0xFF5E) u = char16_t(u - 0xFEE0);
        if (u == u' ' || u == 0x3000 || u == u'\t') continue;
        s += QChar(u);
    }
    s = s.toUpper();
    for (const QString& prefix : {u"CNY"_s, u"RMB"_s, u"￥"_data, u"¥"_s})
        if (s.startsWith(prefix)) {
            s = s.mid(prefix.size());
            break;
        }
    for (const QString& suffix : {u"元"_data, u"圆"_data})
        if (s.endsWith(suffix)) {
            s.chop(suffix.size());
            break;
        }
    // At most 15 digits keep whole * 100 below 10^17, well within qint64.
    if (s.isEmpty() || s.size() > 15) return std::nullopt;
    qint64 whole = 0, frac = 0;
    int fracDigits = -1;
    for (QChar c : s) {
        if (c == u'.') {
            if (fracDigits >= 0) return std::nullopt;
            fracDigits = 0;
        } else if (c >= u'0' && c <= u'9') {
            if (fracDigits < 0) {
                whole = whole * 10 + (c.unicode() - u'0');
            } else {
                if (++fracDigits > 2) return std::nullopt;
                frac = frac * 10 + (c.unicode() - u'0');
            }
        } else {
            return std::nullopt;
        }
    }
    if (fracDigits == 0 && s.size() == 1) return std::nullopt; // "."
    // A single decimal means tens of fen: "45.5" has frac 5, which becomes 50 and gives 4550.
    if (fracDigits == 1) frac *= 10;
    return whole * 100 + frac;
}

QString yuan(qint64 cents)
{
    return u"%1.%2"_s.arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
}

} // namespace price
