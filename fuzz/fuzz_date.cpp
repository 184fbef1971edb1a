// The date test under random input: it never crashes, and whatever it
// accepts is a real calendar day that survives the stored form.
#include "values.h"

#include <QRegularExpression>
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
    const std::optional<QDate> d = values::parseDate(text);

    // An independent reading of the accepted forms: four-digit year, then
    // month and day of one or two digits, one separator used twice.
    static const QRegularExpression form(u"^ *([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2}) *\\z"_qs);
    const auto m = form.match(text);
    const bool real = m.hasMatch() && m.captured(1).toInt() >= 1 &&
                      QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt()).isValid();
    require(d.has_value() == real);
    if (!d) return 0;

    require(d->isValid() && d->year() >= 1 && d->year() <= 9999);
    require(d->year() == m.captured(1).toInt() && d->month() == m.captured(3).toInt() &&
            d->day() == m.captured(4).toInt());
    const QString stored = values::formatDate(*d);
    require(stored.size() == 10 && stored.at(4) == u'-' && stored.at(7) == u'-');
    const std::optional<QDate> again = values::parseDate(stored);
    require(again && *again == *d);
    require(values::formatDate(*again) == stored);
    return 0;
}
