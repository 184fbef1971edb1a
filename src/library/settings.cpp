/*
 * Keeps the library's settings as rows of name and text in 系统设置, beside a fixed table of the known
 * names, their defaults and their explanations. A change goes through set, which checks the right,
 * asks refusal for a reason against the text, and stores what normalised makes of it. Reading goes
 * through value, which falls back to the default when there is no row. The typed readers parse the
 * stored text again and have their own fallback for one that does not parse, so a bad row does not
 * stop them.
 */
#include "settings.h"
#include "rights.h"
#include "z3950.h"
#include "calendar.h"
#include "cataloguing.h"
#include "connection.h"
#include "values.h"
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(settings)
};
} // namespace

namespace settings {

namespace {
// The settings that normalised stores as a plain integer; 借阅历史保留天数 is among them although it may
// also be empty.
bool isNumber(const QString& name)
{
    return name == kMaxRenewals || name == kHistoryDays || name == kMaxHolds || name == kHoldDays;
}

// A count from 1 on; nullopt for anything else (0, negative, no number).
std::optional<int> positive(const QString& text)
{
    // Parsing as 16 bits sets the upper limit of 32767 that the messages of refusal name.
    const std::optional<qint16> n = values::toInt16(text);
    if (!n || *n < 1) return std::nullopt;
    return *n;
}

// The name must be in known(): the default is looked up even when the stored value is good. A
// stored 0 for either hold setting gives 3.
int positiveOrDefault(Connection& db, const QString& name)
{
    return positive(value(db, name)).value_or(find(name)->defaultValue.toInt());
}

// Texts printed on one line of a notice.
constexpr int kMaxTextLength = 100;
// A list of closed periods: a school year's holidays and more.
constexpr int kMaxListLength = 4000;
} // namespace

const std::vector<Known>& known()
{
    // Built once, at the first call, and constant from then on, so the pointers find returns stay
    // valid; the explanations keep the language in force at that call.
    static const std::vector<Known> all = {
        {kLibraryName, {}, Texts::tr("印在催还单上的图书馆名称；为空时印“图书管理系统”。")},
        {kAddress, {}, Texts::tr("印在催还单上的地址；为空时不印。")},
        {kPhone, {}, Texts::tr("印在催还单上的电话；为空时不印。")},
        {kMaxRenewals, u"2"_s, Texts::tr("一次借阅最多可以续借几次；0 表示不能续借。")},
        {kHistoryDays, {}, Texts::tr("借阅历史中读者编号和读者姓名保留的天数；为空表示一直保留。")},
        {kOverdueBlocksLoans, u"否"_data, Texts::tr("“是”：有逾期未还图书的读者不能再借书，先还书；“否”：照常借书。")},
        {kClosedDays, {}, Texts::tr("闭馆的日期，如“2027-01-20..2027-02-28; 2027-05-01”；应还日期落在闭馆日时顺延到下一个开馆日。")},
        {kWeekendsClosed, u"否"_data, Texts::tr("“是”：周六、周日闭馆，应还日期不落在周末；“否”：周末照常开馆。")},
        {kMaxHolds, u"3"_s, Texts::tr("每位读者最多同时有几个预约（等待中或已到书）。")},
        {kHoldDays, u"3"_s, Texts::tr("预约的书到馆后保留几个开馆日（闭馆日不算），过期未取就给下一位预约的读者。")},
        {kCardValidity, {}, Texts::tr("读者证印的有效期，每类读者一个日期，如“学生=2027-07-31; 教师=2029-07-31”；没写的类别不印有效期。")},
        {kCatalogueTargets, {}, Texts::tr("编目时检索的其他图书馆目录，用“;”隔开，每个是“主机:端口/数据库 语法 格式 编码”。")},
        {kClassMap, {}, Texts::tr("编目时按索书号的中图法类号推荐的图书类别，如“I=文学; TP=计算机”；没写的类号按类别名称推荐。")},
    };
    return all;
}

const Known* find(const QString& name)
{
    for (const Known& k : known())
        if (k.name == name) return &k;
    return nullptr;
}

QString value(Connection& db, const QString& name)
{
    // A row with an empty text still counts as set: it is returned as it is, and the default does
    // not replace it.
    const QVariant v = db.scalar(u"select 值 from 系统设置 where 名称 = ?"_data, {name});
    if (v.isValid()) return v.toString();
    const Known* k = find(name);
    return k ? k->defaultValue : QString();
}

// Returns the reason a text cannot be stored, or an empty string when it can. Each setting with
// its own format returns from its branch; a name without one falls through to the rule for a
// single printed line at the end.
QString refusal(const QString& name, const QString& text)
{
    const Known* k = find(name);
    if (!k) return Texts::tr("“%1”不是本程序的设置").arg(name);
    if (name == kMaxRenewals) {
        const std::optional<qint16> n = values::toInt16(text);
        if (!n || *n < 0) return Texts::tr("“最多续借次数”应是 0 到 32767 之间的整数");
        return {};
    }
    if (name == kMaxHolds || name == kHoldDays) {
        if (!positive(text)) return Texts::tr("“%1”应是 1 到 32767 之间的整数").arg(name);
        return {};
    }
    if (name == kHistoryDays) {
        if (values::trimSpaces(text).isEmpty()) return {};
        const std::optional<qint16> n = values::toInt16(text);
        if (!n || *n < 1) return Texts::tr("“借阅历史保留天数”应为空（一直保留）或 1 到 32767 之间的整数");
        return {};
    }
    if (name == kOverdueBlocksLoans || name == kWeekendsClosed) {
        const QString t = values::trimSpaces(text);
        return t == u"是"_data || t == u"否"_data ? QString() : Texts::tr("“%1”应是“是”或“否”").arg(name);
    }
    if (name == kClosedDays) {
        QString why;
        if (!calendar::parse(text, &why)) return Texts::tr("“闭馆日期”中%1").arg(why);
        // The length is that of the text as typed, before normalised rewrites the periods.
        if (text.size() > kMaxListLength) return Texts::tr("“闭馆日期”最多 %1 个字").arg(kMaxListLength);
        return {};
    }
    if (name == kCardValidity) {
        QString why;
        if (!parseCardValidity(text, &why)) return Texts::tr("“读者证有效期”中%1").arg(why);
        if (text.size() > kMaxListLength) return Texts::tr("“读者证有效期”最多 %1 个字").arg(kMaxListLength);
        return {};
    }
    if (name == kClassMap) {
        QString why;
        if (!cataloguing::parseClassMap(text, &why)) return Texts::tr("“中图法类别”中%1").arg(why);
        if (text.size() > kMaxListLength) return Texts::tr("“中图法类别”最多 %1 个字").arg(kMaxListLength);
        return {};
    }
    if (name == kCatalogueTargets) {
        // This parser reports a bad entry by throwing, so its description becomes the returned
        // reason.
        try {
            (void)z3950::parseTargets(text);
        } catch (const DbError& e) {
            return e.description();
        }
        return {};
    }
    if (text.size() > kMaxTextLength) return Texts::tr("“%1”最多 %2 个字").arg(name).arg(kMaxTextLength);
    // The two Unicode separators have categories of their own, so the control test alone would let
    // them break the line.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return Texts::tr("“%1”不能含有换行或控制字符").arg(name);
    return {};
}

// Expects a text that refusal has accepted: closed days that do not parse would come out as an
// empty list here.
QString normalised(const QString& name, const QString& text)
{
    if (name == kOverdueBlocksLoans || name == kWeekendsClosed) return values::trimSpaces(text);
    if (name == kClosedDays) return calendar::format(calendar::parse(text).value_or(std::vector<calendar::Period>{}));
    if (!isNumber(name)) return text;
    if (values::trimSpaces(text).isEmpty()) return {};
    const std::optional<qint16> n = values::toInt16(text);
    return n ? QString::number(*n) : text;
}

void set(Connection& db, const QString& name, const QString& text)
{
    // The right is checked before the text, so a user without it learns nothing about the value
    // and changes nothing.
    rights::require(db, rights::Action::ChangeSettings);
    if (const QString why = refusal(name, text); !why.isEmpty()) throw DbError(why);
    db.exec(u"insert into 系统设置 (名称, 值) values (?, ?) on conflict (名称) do update set 值 = excluded.值"_data,
            {name, normalised(name, text)});
}

int maxRenewals(Connection& db)
{
    // Zero is a valid answer here (no renewals), so positiveOrDefault cannot serve; a stored -1
    // gives the default 2.
    const std::optional<qint16> n = values::toInt16(value(db, kMaxRenewals));
    if (!n || *n < 0) return find(kMaxRenewals)->defaultValue.toInt();
    return *n;
}

std::optional<int> historyDays(Connection& db)
{
    // Nullopt means the history is kept for good, and a stored value that is no number from 1 on
    // has the same effect.
    const std::optional<qint16> n = values::toInt16(value(db, kHistoryDays));
    if (!n || *n < 1) return std::nullopt;
    return *n;
}

int maxHolds(Connection& db) { return positiveOrDefault(db, kMaxHolds); }
int holdDays(Connection& db) { return positiveOrDefault(db, kHoldDays); }

QStringList storedProblems(Connection& db)
{
    QStringList out;
    // Reads the rows directly instead of through value, so that a setting without a row is not
    // reported. These three fall back to a numeric default, which the message names.
    for (const QString& name : {kMaxRenewals, kMaxHolds, kHoldDays}) {
        const QVariant v = db.scalar(u"select 值 from 系统设置 where 名称 = ?"_data, {name});
        if (v.isValid() && !refusal(name, v.toString()).isEmpty())
            out << Texts::tr("系统设置“%1”的值“%2”无效，按默认值 %3 使用").arg(name, v.toString(), find(name)->defaultValue);
    }
    return out;
}

bool overdueBlocksLoans(Connection& db) { return values::trimSpaces(value(db, kOverdueBlocksLoans)) == u"是"_data; }

// An empty text gives an empty list, while a single bad entry makes the whole result nullopt. A
// line break separates entries just as a semicolon does.
std::optional<std::vector<std::pair<QString, QDate>>> parseCardValidity(const QString& text, QString* why)
{
    std::vector<std::pair<QString, QDate>> out;
    for (QString part : QString(text).replace(u'\n', u';').split(u';')) {
        part = values::trimSpaces(part);
        if (part.isEmpty()) continue;
        // The last equals sign splits the entry, so a category may contain one: “A=B=2027-07-31”
        // gives the category “A=B”. An entry that starts with its only equals sign has no category
        // and is refused.
        const qsizetype eq = part.lastIndexOf(u'=');
        const QString category = eq > 0 ? values::trimSpaces(part.left(eq)) : QString();
        const std::optional<QDate> day = eq > 0 ? values::parseDate(values::trimSpaces(part.mid(eq + 1))) : std::nullopt;
        if (category.isEmpty() || !day) {
            if (why) *why = Texts::tr("“%1”应写成“读者类别=yyyy-mm-dd”").arg(part);
            return std::nullopt;
        }
        out.emplace_back(category, *day);
    }
    return out;
}

// The first entry of a category wins: with “学生=2027-07-31; 学生=2028-07-31” the date is 2027-07-31.
// A null date stands for a category not listed, and for a stored list that does not parse.
QDate cardValidUntil(Connection& db, const QString& category)
{
    const auto all = parseCardValidity(value(db, kCardValidity));
    if (!all) return {};
    for (const auto& [name, day] : *all)
        if (name == category) return day;
    return {};
}

} // namespace settings
