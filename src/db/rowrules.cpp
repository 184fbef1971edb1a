#include "rowrules.h"
#include "dberror.h"
#include "schema.h"
#include "textrules.h"
#include "values.h"
#include "datatext.h"
#include <QCoreApplication>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rowrules)
};
} // namespace

namespace rowrules {

int maxLength(const QString& table, const QString& column)
{
    const schema::Table* t = schema::find(table);
    if (!t) return 0;
    for (const schema::Column& c : t->columns) {
        if (c.name != column) continue;
        if (c.type != schema::ColumnType::Text) return 0;
        break;
    }
    if (table == u"系统管理"_data && column == u"密码"_data) return 0;
    static const QStringList keys = {
        u"系统管理.用户名"_data, u"读者类别.种类名称"_data, u"读者信息.读者编号"_data, u"读者信息.读者类别"_data,
        u"图书类别.类别名称"_data, u"图书类别.种类编号"_data, u"书籍信息.书籍编号"_data, u"书籍信息.类别"_data,
        u"借阅信息.读者编号"_data, u"借阅信息.书籍编号"_data,
    };
    return keys.contains(table + u'.' + column) ? textrules::kKeyLength : textrules::kTextLength;
}

int maxLength(const schema::Table& table, int column)
{
    // Worked out once for the current tables: an import asks for every text
    // of every row.
    static const std::vector<std::vector<int>> limits = [] {
        std::vector<std::vector<int>> out;
        for (const schema::Table& t : schema::tables()) {
            std::vector<int> cols;
            for (const schema::Column& c : t.columns) cols.push_back(maxLength(t.name, c.name));
            out.push_back(std::move(cols));
        }
        return out;
    }();
    const std::vector<schema::Table>& all = schema::tables();
    for (size_t i = 0; i < all.size(); ++i)
        if (&all[i] == &table && size_t(column) < limits[i].size()) return limits[i][size_t(column)];
    return maxLength(table.name, table.columns.at(size_t(column)).name);
}

QString refusal(const QString& table, const QString& column, const QString& text)
{
    const int max = maxLength(table, column);
    if (max == 0) return {};
    return textrules::refusal(column, text, max);
}


namespace {
// One rule: the column it reads and what it tests. A rule either passes
// (and may leave the value to store) or refuses with its message.
struct Ctx {
    const QStringList& typed;
    const Lookups& lookups;
    QVariantList values;
    std::optional<Refusal> refusal;

    QString trimmed(int c) const { return values::trimSpaces(typed.value(c)); }
    bool failed() const { return refusal.has_value(); }
    void refuse(int c, Kind k, const QString& m)
    {
        if (!refusal) refusal = Refusal{c, k, m};
    }
    void required(int c, const QString& message)
    {
        if (failed()) return;
        if (trimmed(c).isEmpty()) refuse(c, Kind::Blank, message);
    }
    void date(int c)
    {
        if (failed()) return;
        const auto d = values::parseDate(typed.value(c));
        if (!d) refuse(c, Kind::Date, Texts::tr("请按照yyyy-mm-dd格式输入日期"));
        else values[c] = values::formatDate(*d);
    }
    void number(int c, const QString& label)
    {
        if (failed()) return;
        const auto n = values::toInt16(typed.value(c));
        if (!n) refuse(c, Kind::Number, Texts::tr("%1必须是 -32768 到 32767 之间的整数").arg(label));
        else values[c] = int(*n);
    }
    // Every date column, by the schema's types, in column order.
    void dates(const schema::Table& t)
    {
        for (size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].type == schema::ColumnType::Date) date(int(c));
    }
    // Every 16-bit column, named by its column, in column order.
    void numbers(const schema::Table& t)
    {
        for (size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].type == schema::ColumnType::Int16) number(int(c), t.columns[c].name);
    }
    void key(int c, const QString& message)
    {
        if (failed() || !lookups.keyExists) return;
        if (lookups.keyExists(trimmed(c))) refuse(c, Kind::Duplicate, message);
    }
    void category(int c, const QString& table)
    {
        if (failed() || !lookups.categoryExists) return;
        if (!lookups.categoryExists(trimmed(c)))
            refuse(c, Kind::Category, Texts::tr("类别“%1”不在%2中").arg(trimmed(c), table));
    }
    // Control characters, lone bidi controls and lengths, in every text
    // column; after the screens' own tests, which keep their messages.
    void texts(const schema::Table& t)
    {
        for (int c = 0; c < int(t.columns.size()) && !failed(); ++c) {
            if (t.columns[size_t(c)].type != schema::ColumnType::Text) continue;
            const int max = maxLength(t, c);
            if (max == 0) continue;
            const QString why = textrules::refusal(t.columns[size_t(c)].name, trimmed(c), max);
            if (!why.isEmpty()) refuse(c, Kind::Text, why);
        }
    }
    void choice(int c, const QStringList& allowed, const QString& message)
    {
        if (failed()) return;
        if (!allowed.contains(trimmed(c))) refuse(c, Kind::Choice, message);
    }
};
} // namespace

// The tables whose columns ask something of a new row.
bool covers(const QString& table)
{
    const schema::Table* t = schema::find(table);
    if (!t) return false;
    for (const schema::Column& c : t->columns)
        if (c.rules.asked > 0) return true;
    return false;
}

int keyColumn(const QString& table)
{
    const schema::Table* t = covers(table) ? schema::find(table) : nullptr;
    if (!t) return -1;
    for (size_t i = 0; i < t->columns.size(); ++i)
        if (t->columns[i].is(schema::Key)) return int(i);
    return -1;
}

int categoryColumn(const QString& table)
{
    const schema::Table* t = covers(table) ? schema::find(table) : nullptr;
    if (!t) return -1;
    for (size_t i = 0; i < t->columns.size(); ++i)
        if (!t->columns[i].rules.listedIn.isEmpty()) return int(i);
    return -1;
}

QString defaultText(const QString& table, int column)
{
    const schema::Table* t = covers(table) ? schema::find(table) : nullptr;
    if (!t || column < 0 || size_t(column) >= t->columns.size()) return {};
    const schema::Column& c = t->columns[size_t(column)];
    if (c.is(schema::ZeroDefault)) return u"0"_s;
    return c.rules.absent;
}

Checked check(const QString& table, const QStringList& typed, const Lookups& lookups)
{
    const schema::Table* t = schema::find(table);
    Ctx x{typed, lookups, {}, {}};
    if (!t || !covers(table)) {
        x.refuse(-1, Kind::Blank, Texts::tr("不能向“%1”添加行").arg(table));
        return {x.refusal, {}};
    }
    // Texts are stored trimmed; the rules below replace dates and numbers.
    for (int c = 0; c < int(t->columns.size()); ++c) x.values << x.trimmed(c);
    // All from the schema's columns: first the required ones, in the order
    // the table's add screen tests them (and with its messages); then every
    // date and 16-bit column by its type, the key, the category and the
    // choices.
    std::vector<int> asked;
    for (int c = 0; c < int(t->columns.size()); ++c)
        if (t->columns[size_t(c)].rules.asked > 0) asked.push_back(c);
    std::sort(asked.begin(), asked.end(), [t](int a, int b) {
        return t->columns[size_t(a)].rules.asked < t->columns[size_t(b)].rules.asked;
    });
    for (int c : asked) x.required(c, Texts::tr(t->columns[size_t(c)].rules.blank));
    x.dates(*t);
    const int key = keyColumn(table);
    if (key >= 0) x.key(key, Texts::tr(t->columns[size_t(key)].rules.duplicate));
    for (int c = 0; c < int(t->columns.size()); ++c) {
        const schema::Rules& r = t->columns[size_t(c)].rules;
        if (!r.listedIn.isEmpty()) x.category(c, r.listedIn);
    }
    for (int c = 0; c < int(t->columns.size()); ++c) {
        const schema::Rules& r = t->columns[size_t(c)].rules;
        if (!r.choices.isEmpty()) x.choice(c, r.choices, Texts::tr(r.notChoice));
    }
    // The numbers are read when the row is written, after the duplicate test.
    x.numbers(*t);
    x.texts(*t);
    if (x.failed()) return {x.refusal, {}};
    return {std::nullopt, x.values};
}

} // namespace rowrules
