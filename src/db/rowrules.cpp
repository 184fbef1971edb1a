#include "rowrules.h"
#include "dberror.h"
#include "schema.h"
#include "textrules.h"
#include "values.h"
#include "datatext.h"
#include <QCoreApplication>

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

namespace {
// The tables these rules serve and, for each, the column naming its
// category and the table that lists the categories.
struct Served {
    const char* table;
    const char* category;
    const char* categories;
};
constexpr Served kServed[] = {
    {"图书类别"_data, nullptr, nullptr},
    {"书籍信息"_data, "类别"_data, "图书类别"_data},
    {"读者类别"_data, nullptr, nullptr},
    {"读者信息"_data, "读者类别"_data, "读者类别"_data},
};
const Served* served(const QString& table)
{
    for (const Served& s : kServed)
        if (table == QString::fromUtf8(s.table)) return &s;
    return nullptr;
}
// The ordinal of a column of the table, by its name.
int at(const schema::Table& t, QStringView name)
{
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].name == name) return int(i);
    throw DbError(Texts::tr("内部错误：表“%1”没有列“%2”").arg(t.name, name.toString()));
}
} // namespace

bool covers(const QString& table) { return served(table) && schema::find(table); }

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
    const Served* s = served(table);
    const schema::Table* t = schema::find(table);
    return s && t && s->category ? at(*t, QString::fromUtf8(s->category)) : -1;
}

QString defaultText(const QString& table, int column)
{
    const schema::Table* t = covers(table) ? schema::find(table) : nullptr;
    if (!t || column < 0 || size_t(column) >= t->columns.size()) return {};
    const schema::Column& c = t->columns[size_t(column)];
    if (c.is(schema::ZeroDefault)) return u"0"_s;
    if (table == u"书籍信息"_data && c.name == u"是否被借出"_data) return u"否"_data;
    return {};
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
    const auto col = [&](const QString& name) { return at(*t, name); };
    const Served& s = *served(table);
    // Each table's own tests first, by column name, in the order its screen
    // asks them (and with its messages); then every date and 16-bit column
    // by its type in the schema, the key, the category and the choices.
    if (table == u"图书类别"_data) {
        x.required(col(u"类别名称"_data), Texts::tr("图书种类不能为空"));
        x.required(col(u"种类编号"_data), Texts::tr("种类编号不能为空"));
    } else if (table == u"书籍信息"_data) {
        x.required(col(u"类别"_data), Texts::tr("请选择图书种类"));
        x.required(col(u"书籍编号"_data), Texts::tr("图书编号不能为空"));
        x.required(col(u"书名"_data), Texts::tr("书名不能为空"));
    } else if (table == u"读者类别"_data) {
        x.required(col(u"种类名称"_data), Texts::tr("读者种类不能为空"));
        x.required(col(u"借书数量"_data), Texts::tr("借书数量不能为空"));
        x.required(col(u"借书期限"_data), Texts::tr("借书期限不能为空"));
        x.required(col(u"有限期限"_data), Texts::tr("有限期限不能为空"));
    } else { // 读者信息
        x.required(col(u"读者类别"_data), Texts::tr("请选择读者种类"));
        x.required(col(u"读者姓名"_data), Texts::tr("读者姓名不能为空"));
        x.required(col(u"读者编号"_data), Texts::tr("读者编号不能为空"));
    }
    x.dates(*t);
    x.key(keyColumn(table), table == u"书籍信息"_data ? Texts::tr("图书编号重复！")
                            : table == u"读者信息"_data ? Texts::tr("读者编号重复！")
                            : table == u"图书类别"_data ? Texts::tr("图书类别重复！")
                                                      : Texts::tr("读者类别重复！"));
    if (s.category) x.category(at(*t, QString::fromUtf8(s.category)), QString::fromUtf8(s.categories));
    if (table == u"书籍信息"_data) x.choice(col(u"是否被借出"_data), {u"是"_data, u"否"_data}, Texts::tr("是否被借出只能是“是”或“否”"));
    if (table == u"读者信息"_data) x.choice(col(u"性别"_data), {u"男"_data, u"女"_data, QString()}, Texts::tr("性别只能是“男”、“女”或空"));
    // The numbers are read when the row is written, after the duplicate test.
    x.numbers(*t);
    x.texts(*t);
    if (x.failed()) return {x.refusal, {}};
    return {std::nullopt, x.values};
}

} // namespace rowrules
