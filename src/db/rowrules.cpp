#include "rowrules.h"
#include "schema.h"
#include "textrules.h"
#include "values.h"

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
    if (table == u"系统管理"_qs && column == u"密码"_qs) return 0;
    static const QStringList keys = {
        u"系统管理.用户名"_qs, u"读者类别.种类名称"_qs, u"读者信息.读者编号"_qs, u"读者信息.读者类别"_qs,
        u"图书类别.类别名称"_qs, u"图书类别.种类编号"_qs, u"书籍信息.书籍编号"_qs, u"书籍信息.类别"_qs,
        u"借阅信息.读者编号"_qs, u"借阅信息.书籍编号"_qs,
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
        if (!d) refuse(c, Kind::Date, u"请按照yyyy-mm-dd格式输入日期"_qs);
        else values[c] = values::formatDate(*d);
    }
    void number(int c, const QString& label)
    {
        if (failed()) return;
        const auto n = values::toInt16(typed.value(c));
        if (!n) refuse(c, Kind::Number, u"%1必须是 -32768 到 32767 之间的整数"_qs.arg(label));
        else values[c] = int(*n);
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
            refuse(c, Kind::Category, u"类别“%1”不在%2中"_qs.arg(trimmed(c), table));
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

bool covers(const QString& table) { return keyColumn(table) >= 0; }

int keyColumn(const QString& table)
{
    if (table == u"图书类别"_qs || table == u"书籍信息"_qs || table == u"读者类别"_qs) return 0;
    if (table == u"读者信息"_qs) return 1;
    return -1;
}

int categoryColumn(const QString& table)
{
    if (table == u"书籍信息"_qs) return 2;
    if (table == u"读者信息"_qs) return 3;
    return -1;
}

QString defaultText(const QString& table, int column)
{
    if (table == u"书籍信息"_qs && column == 7) return u"否"_qs;
    if (table == u"读者信息"_qs && column == 8) return u"0"_qs;
    return {};
}

Checked check(const QString& table, const QStringList& typed, const Lookups& lookups)
{
    const schema::Table* t = schema::find(table);
    Ctx x{typed, lookups, {}, {}};
    if (!t || !covers(table)) {
        x.refuse(-1, Kind::Blank, u"不能向“%1”添加行"_qs.arg(table));
        return {x.refusal, {}};
    }
    // Texts are stored trimmed; the rules below replace dates and numbers.
    for (int c = 0; c < int(t->columns.size()); ++c) x.values << x.trimmed(c);

    if (table == u"图书类别"_qs) {
        x.required(0, u"图书种类不能为空"_qs);
        x.required(1, u"种类编号不能为空"_qs);
        x.key(0, u"图书类别重复！"_qs);
    } else if (table == u"书籍信息"_qs) {
        x.required(2, u"请选择图书种类"_qs);
        x.required(0, u"图书编号不能为空"_qs);
        x.required(1, u"书名不能为空"_qs);
        x.date(5);
        x.date(6);
        x.key(0, u"图书编号重复！"_qs);
        x.category(2, u"图书类别"_qs);
        x.choice(7, {u"是"_qs, u"否"_qs}, u"是否被借出只能是“是”或“否”"_qs);
    } else if (table == u"读者类别"_qs) {
        x.required(0, u"读者种类不能为空"_qs);
        x.required(1, u"借书数量不能为空"_qs);
        x.required(2, u"借书期限不能为空"_qs);
        x.required(3, u"有限期限不能为空"_qs);
        x.key(0, u"读者类别重复！"_qs);
        // The numbers are read when the row is written, after the duplicate test.
        x.number(1, u"借书数量"_qs);
        x.number(2, u"借书期限"_qs);
        x.number(3, u"有限期限"_qs);
    } else { // 读者信息
        x.required(3, u"请选择读者种类"_qs);
        x.required(0, u"读者姓名不能为空"_qs);
        x.required(1, u"读者编号不能为空"_qs);
        x.date(7);
        x.key(1, u"读者编号重复！"_qs);
        x.category(3, u"读者类别"_qs);
        x.choice(2, {u"男"_qs, u"女"_qs, QString()}, u"性别只能是“男”、“女”或空"_qs);
        x.number(8, u"已借数量"_qs);
    }
    x.texts(*t);
    if (x.failed()) return {x.refusal, {}};
    return {std::nullopt, x.values};
}

} // namespace rowrules
