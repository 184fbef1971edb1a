/*
 * Checks, loads and describes the details of a book, finds its other copies and works out new book
 * numbers. check() turns typed text into Details, load() reads them from the title and copy
 * tables, and describe() puts them into one line. Numbers are a prefix and six digits, which
 * numberOf() takes apart and numbered() puts together.
 */
#include "bookdetails.h"
#include "isbn.h"
#include "schema.h"
#include "textrules.h"
#include "titles.h"
#include "values.h"
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(bookdetails)
};
} // namespace

namespace bookdetails {

QString describe(const std::optional<Details>& d)
{
    if (!d || d->empty()) return {};
    QStringList parts;
    if (!d->isbn.isEmpty()) parts << u"ISBN "_s + d->isbn;
    if (!d->callNumber.isEmpty()) parts << Texts::tr("索书号 ") + d->callNumber;
    if (!d->price.isEmpty()) parts << Texts::tr("价格 ") + d->price;
    // 0 stands for no page count, as check() leaves it when the field is empty, so it is not
    // shown.
    if (d->pages > 0) parts << Texts::tr("%1 页").arg(d->pages);
    if (!d->note.isEmpty()) parts << Texts::tr("备注 ") + d->note;
    return parts.join(u"　"_data);
}

bool available() { return schema::find(titles::kCopyDetails) != nullptr; }

std::optional<Details> load(Connection& conn, const QString& bookNo)
{
    if (!available() || !titles::available(conn)) return std::nullopt;
    // ISBN, call number and pages belong to the title, price and note to the single copy. The left
    // join keeps a book that has no 复本详情 row, and coalesce turns its missing price and note into
    // empty text.
    Statement st(conn, u"select t.isbn, t.索书号, coalesce(d.价格, ''), t.页数, coalesce(d.备注, '') from 书目复本 l "
                       "join 书目 t on t.书目编号 = l.书目编号 left join 复本详情 d on d.书籍编号 = l.书籍编号 "
                       "where l.书籍编号 = ?"_data,
                 {bookNo});
    if (!st.step()) return std::nullopt;
    Details d;
    d.isbn = st.value(0).toString();
    d.callNumber = st.value(1).toString();
    d.price = st.value(2).toString();
    d.pages = st.value(3).toInt();
    d.note = st.value(4).toString();
    return d;
}

// Returns empty text when all is well, otherwise the message, with the name of the refused field
// in *field if the caller wants it. The first refusal ends the check, and out is written only
// after every field has passed.
QString check(const Typed& typed, Details& out, QString* field)
{
    auto refuse = [field](const QString& f, const QString& why) {
        if (field) *field = f;
        return why;
    };
    Details d;
    const QString isbnText = typed.isbn.trimmed();
    if (!isbnText.isEmpty()) {
        const isbn::Result r = isbn::parse(isbnText);
        if (!r.ok()) return refuse(u"ISBN"_s, isbn::message(r));
        d.isbn = r.isbn13;
    }
    const QString pages = values::trimSpaces(typed.pages);
    if (!pages.isEmpty()) {
        const auto n = values::toInt16(pages);
        if (!n || *n < 0) return refuse(u"页数"_data, Texts::tr("页数必须是 0 到 32767 之间的整数"));
        d.pages = *n;
    }
    d.callNumber = values::trimSpaces(typed.callNumber);
    d.price = values::trimSpaces(typed.price);
    d.note = values::trimSpaces(typed.note);
    for (const auto& [name, text] : {std::pair{u"索书号"_data, d.callNumber}, std::pair{u"价格"_data, d.price},
                                     std::pair{u"备注"_data, d.note}}) {
        const QString why = textrules::refusal(name, text, textrules::kTextLength);
        if (!why.isEmpty()) return refuse(name, why);
    }
    out = d;
    return {};
}

QStringList booksWithIsbn(Connection& conn, const QString& isbn13, const QString& exceptBookNo)
{
    QStringList out;
    if (!available() || !titles::available(conn) || isbn13.isEmpty()) return out;
    Statement st(conn, u"select l.书籍编号 from 书目 t join 书目复本 l on l.书目编号 = t.书目编号 where t.isbn = ?"_data,
                 {isbn13});
    while (st.step()) {
        const QString no = st.value(0).toString();
        // Leaves out the book the caller is asking about, so it does not count as its own
        // duplicate.
        if (no != exceptBookNo) out << no;
    }
    return out;
}

Copies copiesOf(Connection& conn, const QString& isbn13, const QString& title)
{
    Copies c;
    c.byIsbn = booksWithIsbn(conn, isbn13);
    if (!title.isEmpty()) {
        Statement st(conn, u"select 书籍编号 from 书籍信息 where 书名 = ? order by 书籍编号"_data, {title});
        while (st.step()) c.byTitle << st.value(0).toString();
    }
    // The ISBN query has no order by, so its list is sorted here. A book that matches by both ISBN
    // and title stands in both lists.
    c.byIsbn.sort();
    return c;
}

// With the prefix "TP", "TP000042" gives 42, while "TP42" and "TP00004a" give -1. Six digits at
// most always fit an int.
int numberOf(const QString& no, const QString& prefix)
{
    if (no.size() != prefix.size() + 6 || !no.startsWith(prefix)) return -1;
    int n = 0;
    for (qsizetype i = prefix.size(); i < no.size(); ++i) {
        const QChar c = no.at(i);
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

QString numbered(const QString& prefix, int n)
{
    // A seventh digit would make a number that numberOf() no longer recognises, so the series ends
    // at 999999.
    if (n > 999999) throw DbError(Texts::tr("编号“%1”后面的六位数字已经用完。").arg(prefix));
    return prefix + QString::number(n).rightJustified(6, u'0');
}

// Goes one past the largest number and does not fill gaps: 1, 2 and 7 give 8. Numbers of another
// form count as -1 and are passed over, so a prefix not used before starts at 000001.
QString nextNumber(const QStringList& numbers, const QString& prefix)
{
    int largest = 0;
    for (const QString& no : numbers) largest = std::max(largest, numberOf(no, prefix));
    return numbered(prefix, largest + 1);
}

// Only reads; the number is not reserved, and a second call before the book is inserted gives the
// same one.
QString nextNumber(Connection& conn, const QString& prefix)
{
    QStringList numbers;
    Statement st(conn, u"select 书籍编号 from 书籍信息"_data);
    while (st.step()) numbers << st.value(0).toString();
    return nextNumber(numbers, prefix);
}

} // namespace bookdetails
