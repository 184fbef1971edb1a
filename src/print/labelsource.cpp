/*
 * Reads the chosen books or readers from the database and makes a label of each. books() and
 * readers() describe their table in a Query and pass it to the shared select(), with a function
 * that builds a label from a row. Category, unit and date narrow the SQL, while the number range
 * and the list are applied to the rows as they are read. A choice that yields no label throws, so
 * a returned Selection holds at least one.
 */
#include "labelsource.h"
#include "callnumber.h"
#include "bookdetails.h"
#include "dberror.h"
#include "settings.h"
#include "values.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(labelsource)
};
} // namespace

namespace labelsource {

// Keeps the order of first appearance: "12, 7；12" gives 12 and 7. A space does not separate, so "A
// 1" stays one number.
QStringList parseNumbers(const QString& text)
{
    static const QRegularExpression sep(Texts::tr("[\\r\\n\\t,;，；]+"));
    QStringList out;
    QSet<QString> seen;
    for (const QString& raw : text.split(sep, Qt::SkipEmptyParts)) {
        const QString n = values::trimSpaces(raw);
        if (n.isEmpty() || seen.contains(n)) continue;
        seen.insert(n);
        out << n;
    }
    return out;
}

namespace {
// The key must come first in `columns`, since select() reads it from there. `table` and
// `keyColumn` carry no alias because the lookup of unknown numbers uses them without `from`.
struct Query {
    QString table, keyColumn, categoryColumn, what; // what: 图书 / 读者
    QString columns;
    QString from;       // the FROM clause, when it is more than the table
    QString dateColumn; // for `since`
    QString unitColumn; // for `unit`
};

// Rows of the SQL part of the choice (category, date); the range and the
// list are applied here, so text compares the same way on both engines.
template <typename Make>
Selection select(Connection& conn, const Query& q, const Choice& c, Make make)
{
    QStringList where;
    QVariantList binds;
    // Each condition adds its bind in the same step, which keeps the values in the order of the
    // question marks.
    if (!c.category.isEmpty()) {
        where << q.categoryColumn + u" = ?"_s;
        binds << c.category;
    }
    if (!c.unit.isEmpty()) {
        where << q.unitColumn + u" = ?"_s;
        binds << c.unit;
    }
    if (c.since) {
        where << q.dateColumn + u" >= ?"_s;
        binds << values::formatDate(*c.since);
    }
    const QSet<QString> listed(c.numbers.begin(), c.numbers.end());
    QString sql = u"select "_s + q.columns + u" from "_s + (q.from.isEmpty() ? q.table : q.from);
    if (!where.isEmpty()) sql += u" where "_s + where.join(u" and "_s);
    Statement st(conn, sql, binds);
    Selection out;
    QSet<QString> found;
    while (st.step()) {
        const QString key = st.value(0).toString();
        // Compared as text, not by value: from "10" to "20" takes in "100" but leaves out "9".
        if (!c.from.isEmpty() && key.compare(c.from) < 0) continue;
        if (!c.to.isEmpty() && key.compare(c.to) > 0) continue;
        if (!c.numbers.isEmpty()) {
            if (!listed.contains(key)) continue;
            found.insert(key);
        }
        out.labels.push_back(make(st));
    }
    // A listed number left out by the other choices is known, only not chosen.
    for (const QString& n : c.numbers) {
        // Say the list is A1, A2, A3, where A2 falls outside the range and A3 has no row: A2 is
        // passed over quietly and only A3 becomes unknown.
        if (found.contains(n)) continue;
        if (!conn.scalar(u"select count(*) from "_s + q.table + u" where "_s + q.keyColumn + u" = ?"_s, {n}).toLongLong())
            out.unknown << n;
    }
    // With nothing left to print, unknown numbers throw even when skipUnknown is set; the next
    // check lets them pass only if there are labels.
    if (!out.unknown.isEmpty() && out.labels.empty())
        throw DbError(Texts::tr("名单中的编号都不是%1的编号：%2。没有打印任何标签。").arg(q.what, out.unknown.join(Texts::tr("、"))));
    if (!out.unknown.isEmpty() && !c.skipUnknown)
        throw DbError(Texts::tr("名单中有 %1 个编号不是任何%2的编号：%3。没有打印；要打印其余的，请去掉这些编号（命令行可加 --skip-unknown）。")
                          .arg(out.unknown.size())
                          .arg(q.what, out.unknown.join(Texts::tr("、"))));
    if (out.labels.empty()) throw DbError(Texts::tr("没有符合所选条件的%1，没有打印任何标签。").arg(q.what));
    std::sort(out.labels.begin(), out.labels.end(),
              [](const labels::Label& a, const labels::Label& b) { return a.code.compare(b.code) < 0; });
    return out;
}
} // namespace

Selection books(Connection& conn, const Choice& choice, const QString& library)
{
    // The call number (索书号) is the book's title's.
    if (!choice.unit.isEmpty()) throw DbError(Texts::tr("图书标签不能按班级/单位选择"));
    const bool details = bookdetails::available();
    Query q{u"书籍信息"_data, u"书籍编号"_data, u"b.类别"_data, Texts::tr("图书"), u"b.书籍编号, b.书名"_data, u"书籍信息 b"_data,
            u"b.登记日期"_data, {}};
    // Without the details the row has no third column, so the label builder reads it under the
    // same condition. The left joins keep books that have no title record, with an empty call
    // number.
    if (details) {
        q.columns += u", coalesce(t.索书号, '')"_data;
        q.from += u" left join 书目复本 k on k.书籍编号 = b.书籍编号 left join 书目 t on t.书目编号 = k.书目编号"_data;
    }
    Selection out = select(conn, q, choice, [&](const Statement& st) {
        labels::Label l;
        l.kind = labels::Label::Book;
        l.library = library;
        l.code = st.value(0).toString();
        l.title = st.value(1).toString();
        if (details) l.callNumber = st.value(2).toString();
        return l;
    });
    if (choice.shelfOrder) {
        // Spine labels go on in the order the books stand: one key each, then a stable sort.
        std::vector<std::pair<QByteArray, labels::Label>> keyed;
        keyed.reserve(out.labels.size());
        for (labels::Label& l : out.labels) keyed.emplace_back(callno::sortKey(l.callNumber), std::move(l));
        // The labels arrive from select() in number order, and the stable sort keeps that order
        // among equal call numbers.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out.labels.clear();
        for (auto& [key, l] : keyed) out.labels.push_back(std::move(l));
    }
    return out;
}

Selection readers(Connection& conn, const Choice& choice, const QString& library)
{
    if (choice.since) throw DbError(Texts::tr("读者证不能按登记日期选择"));
    const Query q{u"读者信息"_data, u"读者编号"_data, u"读者类别"_data, Texts::tr("读者"),
                  u"读者编号, 读者姓名, 读者类别, 登记日期, 工作单位"_data,
                  {}, {}, u"工作单位"_data};
    // Each category's day, read once for the run.
    QHash<QString, QString> validity;
    // If the setting does not parse, no category gets a day. When a category is named twice, its
    // first day counts.
    if (const auto days = settings::parseCardValidity(settings::value(conn, settings::kCardValidity)))
        for (const auto& [category, day] : *days)
            if (!validity.contains(category)) validity.insert(category, values::formatDate(day));
    return select(conn, q, choice, [&](const Statement& st) {
        labels::Label l;
        l.kind = labels::Label::Card;
        l.library = library;
        l.code = st.value(0).toString();
        l.name = st.value(1).toString();
        l.category = st.value(2).toString();
        l.registered = st.value(3).toString();
        l.unit = st.value(4).toString();
        // A category without a day gives an empty string, and the card then leaves out that line.
        l.validUntil = validity.value(l.category);
        return l;
    });
}

} // namespace labelsource
