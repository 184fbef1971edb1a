#include "labelsettings.h"
#include "dberror.h"

#include <QHash>

// Until the library keeps settings of its own, they live for the session.
namespace labelsettings {

namespace {
QHash<QString, QString>& store()
{
    static QHash<QString, QString> s;
    return s;
}
QString get(Connection&, const QString& key) { return store().value(key); }
void set(Connection&, const QString& key, const QString& value) { store()[key] = value; }
void remove(Connection&, const QString& key) { store().remove(key); }
QStringList keysWithPrefix(Connection&, const QString& prefix)
{
    QStringList out;
    for (auto it = store().cbegin(); it != store().cend(); ++it)
        if (it.key().startsWith(prefix)) out << it.key();
    out.sort();
    return out;
}

const QString kSheetPrefix = u"标签纸："_qs;
} // namespace

QString libraryName(Connection& conn) { return get(conn, u"图书馆名称"_qs).trimmed(); }

std::vector<sheets::Sheet> customSheets(Connection& conn)
{
    std::vector<sheets::Sheet> out;
    for (const QString& key : keysWithPrefix(conn, kSheetPrefix)) {
        const QString name = key.mid(kSheetPrefix.size());
        // A damaged entry is left out rather than stopping every run.
        try {
            out.push_back(sheets::parse(name, get(conn, key)));
        } catch (const DbError&) {
        }
    }
    return out;
}

void saveCustomSheet(Connection& conn, const sheets::Sheet& sheet)
{
    const QString name = sheet.name.trimmed();
    if (name.isEmpty()) throw DbError(u"请给标签纸起一个名字"_qs);
    for (const sheets::Sheet& s : sheets::builtIn())
        if (s.name == name) throw DbError(u"“%1”是内置的标签纸，不能修改；请换一个名字"_qs.arg(name));
    if (const QString why = sheet.problem(); !why.isEmpty())
        throw DbError(u"标签纸“%1”的设置不正确：%2"_qs.arg(name, why));
    set(conn, kSheetPrefix + name, sheets::format(sheet));
}

void removeCustomSheet(Connection& conn, const QString& name) { remove(conn, kSheetPrefix + name); }

Last last(Connection& conn, bool cards)
{
    const QString kind = cards ? u"读者证"_qs : u"图书标签"_qs;
    Last l;
    l.sheet = get(conn, kind + u"：上次标签纸"_qs);
    l.start = std::max(1, get(conn, kind + u"：上次起始位置"_qs).toInt());
    return l;
}

void saveLast(Connection& conn, bool cards, const Last& last)
{
    const QString kind = cards ? u"读者证"_qs : u"图书标签"_qs;
    set(conn, kind + u"：上次标签纸"_qs, last.sheet);
    set(conn, kind + u"：上次起始位置"_qs, QString::number(last.start));
}

} // namespace labelsettings
