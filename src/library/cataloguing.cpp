#include "cataloguing.h"
#include "callnumber.h"
#include "collection.h"
#include "connection.h"
#include "dberror.h"
#include "rights.h"
#include "titles.h"
#include "settings.h"
#include "values.h"

#include <QHash>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(cataloguing)
};
} // namespace

namespace cataloguing {

namespace {
const QString kLastCategory = u"编目：上次类别"_data;

// A number as its prefix and its trailing digits ("WX", "001").
struct Split {
    QString prefix, digits;
};
Split split(const QString& no)
{
    qsizetype i = no.size();
    while (i > 0 && no.at(i - 1) >= u'0' && no.at(i - 1) <= u'9') --i;
    return {no.left(i), no.mid(i)};
}

// Compares digit strings by value, without a limit on their length.
bool lessByValue(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() - 1 && a.at(i) == u'0') ++i;
    while (j < b.size() - 1 && b.at(j) == u'0') ++j;
    const QStringView x = QStringView(a).mid(i), y = QStringView(b).mid(j);
    if (x.size() != y.size()) return x.size() < y.size();
    return x < y;
}

// One more than a digit string, in at least its width.
QString plusOne(const QString& digits)
{
    QString out = digits;
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out.at(i) != u'9') {
            out[i] = QChar(out.at(i).unicode() + 1);
            return out;
        }
        out[i] = u'0';
    }
    return u'1' + out;
}

QString fold(const QString& s) { return values::trimSpaces(s).toUpper(); }
} // namespace

std::optional<ClassMap> parseClassMap(const QString& text, QString* why)
{
    ClassMap map;
    QString t = text;
    t.replace(u'；', u';').replace(u'＝', u'=');
    for (const QString& part : t.split(u';', Qt::SkipEmptyParts)) {
        if (values::trimSpaces(part).isEmpty()) continue;
        const qsizetype eq = part.indexOf(u'=');
        const QString code = eq < 0 ? QString() : fold(part.left(eq));
        const QString category = eq < 0 ? QString() : values::trimSpaces(part.mid(eq + 1));
        if (eq < 0 || code.isEmpty() || category.isEmpty()) {
            if (why) *why = Texts::tr("“%1”应写成“类号=图书类别”，如“I=文学”").arg(values::trimSpaces(part));
            return std::nullopt;
        }
        if (callno::className(code).isEmpty()) {
            if (why) *why = Texts::tr("“%1”不是中图法的基本大类（或 T 类的二级类）").arg(code);
            return std::nullopt;
        }
        map.append({code, category});
    }
    return map;
}

QString proposedCategory(Connection& db, const QString& callNumber, const QStringList& categories)
{
    QString cls = callno::reportClass(callNumber);
    if (cls.isEmpty()) {
        // A call number whose 种次号 is an author mark ("I242.4/C123") does
        // not read as a whole; its class letters still say its class.
        const QString f = fold(callNumber);
        qsizetype n = 0;
        while (n < f.size() && f.at(n) >= u'A' && f.at(n) <= u'Z') ++n;
        if (n >= 2 && f.at(0) == u'T' && !callno::className(f.left(2)).isEmpty()) cls = f.left(2);
        else if (n >= 1 && !callno::className(f.left(1)).isEmpty()) cls = f.left(1);
    }
    QStringList codes; // the most particular first: TP, then T
    if (!cls.isEmpty()) codes << cls;
    if (cls.size() > 1) codes << cls.left(1);
    const ClassMap map =
        codes.isEmpty() ? ClassMap{} : parseClassMap(settings::value(db, settings::kClassMap)).value_or(ClassMap{});
    for (const QString& code : codes) {
        for (const auto& [c, category] : map)
            if (c == code && categories.contains(category)) return category;
        // Named with the code first: "I 文学", "I文学", "TP-计算机".
        for (const QString& category : categories) {
            const QString f = fold(category);
            if (f.startsWith(code) && (f.size() == code.size() || !(f.at(code.size()) >= u'A' && f.at(code.size()) <= u'Z')))
                return category;
        }
        // Named as the class, or as a part of its name ("历史" for 历史、地理).
        const QString name = callno::className(code);
        for (const QString& category : categories)
            if (values::trimSpaces(category) == name) return category;
        for (const QString& category : categories) {
            const QString c = values::trimSpaces(category);
            if (c.size() >= 2 && name.split(u'、').contains(c)) return category;
        }
    }
    const QString last = lastCategory(db);
    return categories.contains(last) ? last : QString();
}

void setClassMap(Connection& db, const QString& text) { settings::set(db, settings::kClassMap, text); }

QString lastCategory(Connection& db)
{
    return db.scalar(u"select 值 from 系统设置 where 名称 = ?"_data, {kLastCategory}).toString();
}

void rememberCategory(Connection& db, const QString& category)
{
    db.exec(u"insert into 系统设置 (名称, 值) values (?, ?) on conflict (名称) do update set 值 = excluded.值"_data,
            {kLastCategory, category});
}

QString nextNumber(Connection& db, const QString& category)
{
    // The prefix the category's books carry most; the first met on a tie.
    QHash<QString, int> seen;
    QString prefix;
    int most = 0;
    {
        Statement st(db, u"select 书籍编号 from 书籍信息 where 类别 = ? order by 书籍编号"_data, {category});
        while (st.step()) {
            const Split s = split(st.value(0).toString());
            if (s.digits.isEmpty()) continue;
            const int n = ++seen[s.prefix];
            if (n > most) most = n, prefix = s.prefix;
        }
    }
    if (most == 0)
        prefix = values::trimSpaces(
            db.scalar(u"select 种类编号 from 图书类别 where 类别名称 = ?"_data, {category}).toString());
    // Every number of that prefix, whatever its category: the next must be free.
    QString largest;
    {
        Statement st(db,
                     prefix.isEmpty() ? u"select 书籍编号 from 书籍信息"_data
                                      : u"select 书籍编号 from 书籍信息 where 书籍编号 >= ? and 书籍编号 < ?"_data,
                     prefix.isEmpty() ? QVariantList{} : QVariantList{prefix, prefix + QChar(0xFFFF)});
        while (st.step()) {
            const QString no = st.value(0).toString();
            if (!no.startsWith(prefix)) continue;
            const QString digits = no.mid(prefix.size());
            if (digits.isEmpty() || split(digits).prefix.size() > 0) continue; // not the prefix and digits alone
            if (largest.isEmpty() || lessByValue(largest, digits) ||
                (!lessByValue(digits, largest) && digits.size() > largest.size()))
                largest = digits;
        }
    }
    return prefix + (largest.isEmpty() ? u"000001"_s : plusOne(largest));
}


qint64 save(Connection& db, const QVariantList& row, const books::Extra& extra)
{
    rights::require(db, rights::Action::Catalogue);
    Transaction tx(db);
    // A 分类号 alone: the new title takes the class's next 种次号 here, in
    // its own save, so that two desks never give two titles one number.
    const qint64 title = books::add(db, row, extra);
    if (extra.title == 0 && title && collection::wantsSeq(extra.details.callNumber)) {
        std::optional<titles::Title> t = titles::load(db, title);
        // Only a title made by this save; one it joined keeps its own number.
        if (t && collection::wantsSeq(t->callNumber) && titles::countsOf(db, title).copies == 1) {
            t->callNumber = collection::takeCallNumber(db, t->callNumber);
            titles::save(db, *t);
        }
    }
    rememberCategory(db, row.at(2).toString()); // the next book's proposal
    tx.commit();
    return title;
}

void mergeTitles(Connection& db, const std::vector<qint64>& ids)
{
    rights::require(db, rights::Action::MergeTitles);
    titles::merge(db, ids);
}

qint64 splitCopy(Connection& db, const QString& bookNo)
{
    rights::require(db, rights::Action::MergeTitles);
    return titles::split(db, bookNo);
}

void keepTitlesApart(Connection& db, const std::vector<qint64>& ids)
{
    rights::require(db, rights::Action::MergeTitles);
    titles::keepApart(db, ids);
}

} // namespace cataloguing
