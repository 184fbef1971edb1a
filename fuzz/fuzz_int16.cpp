// The 16-bit conversion under random input: it never crashes, and an
// accepted number is the input's decimal value rounded half away from zero.
#include "values.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
void require(bool ok)
{
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qint16> n = values::toInt16(text);

    static const QRegularExpression form(u"^ *([+-]?)([0-9]*)(?:\\.([0-9]*))? *\\z"_qs);
    const auto m = form.match(text);
    const QString whole = m.captured(2), frac = m.captured(3);
    const bool number = m.hasMatch() && !(whole.isEmpty() && frac.isEmpty());
    if (!number) {
        require(!n);
        return 0;
    }

    // The exact value, by another road: as a double, rounded half away
    // from zero. Only where a double is exact enough to tell a half from
    // its neighbours: few significant digits.
    QString w = whole;
    while (w.size() > 1 && w.startsWith(u'0')) w.remove(0, 1);
    QString f = frac;
    while (f.endsWith(u'0')) f.chop(1);
    if (w.size() > 7) {
        require(!n); // at least a million: never in range
        return 0;
    }
    if (w.size() + f.size() <= 15) {
        const QString ascii = m.captured(1) + (w.isEmpty() ? u"0"_qs : w) + u"."_qs + (f.isEmpty() ? u"0"_qs : f);
        const double value = std::round(std::strtod(ascii.toLatin1().constData(), nullptr));
        const bool inRange = value >= -32768 && value <= 32767;
        require(n.has_value() == inRange);
        if (n) require(double(*n) == value);
    } else if (n) {
        // Long fractions: the result must still be one of the two neighbours.
        const double approx = std::strtod((m.captured(1) + (w.isEmpty() ? u"0"_qs : w) + u"."_qs + f.left(10))
                                              .toLatin1().constData(), nullptr);
        require(std::fabs(double(*n) - approx) <= 0.5 + 1e-9);
    }

    // The shown form of an accepted number converts back to itself.
    if (n) require(values::toInt16(QString::number(*n)) == n);
    return 0;
}
