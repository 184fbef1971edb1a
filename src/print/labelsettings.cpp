#include "labelsettings.h"
#include "rights.h"
#include "dberror.h"
#include "settings.h"
#include "textrules.h"
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(labelsettings)
};
} // namespace

// Kept in 系统设置 beside the library's other settings, under names of
// their own: "标签纸：NAME" (a sheet as sheets::format() writes it) and
// "图书标签：上次标签纸" and the like. The settings API stores only the
// settings the settings screen shows, so these rows are written here.
namespace labelsettings {

namespace {
const QString kSheetPrefix = u"标签纸："_data;

void put(Connection& conn, const QString& name, const QString& value)
{
    conn.exec(u"insert into 系统设置 (名称, 值) values (?, ?) on conflict (名称) do update set 值 = excluded.值"_data,
              {name, value});
}

// Part of the rows' names: data, never translated.
QString kind(bool cards) { return cards ? u"读者证"_data : u"图书标签"_data; }
} // namespace

QString libraryName(Connection& conn) { return settings::value(conn, settings::kLibraryName).trimmed(); }

std::vector<sheets::Sheet> customSheets(Connection& conn)
{
    std::vector<sheets::Sheet> out;
    // Only this prefix's rows: the table also keeps large rows (a finished
    // stocktake's report) that a sheet list has no reason to read.
    Statement st(conn, u"select 名称, 值 from 系统设置 where substr(名称, 1, ?) = ? order by 名称"_data,
                 {int(kSheetPrefix.size()), kSheetPrefix});
    while (st.step()) {
        const QString key = st.value(0).toString();
        if (!key.startsWith(kSheetPrefix)) continue;
        const QString name = key.mid(kSheetPrefix.size());
        // A damaged row, or one that hides a built-in sheet, is left out
        // rather than stopping every run.
        if (name.isEmpty() || sheets::find(name)) continue;
        try {
            out.push_back(sheets::parse(name, st.value(1).toString()));
        } catch (const DbError&) {
        }
    }
    return out;
}

void saveCustomSheet(Connection& conn, const sheets::Sheet& sheet)
{
    rights::require(conn, rights::Action::EditLabelSheets);
    const QString name = sheet.name.trimmed();
    if (name.isEmpty()) throw DbError(Texts::tr("请给标签纸起一个名字"));
    if (const QString why = textrules::refusal(Texts::tr("标签纸名称"), name, 40); !why.isEmpty()) throw DbError(why);
    if (sheets::find(name)) throw DbError(Texts::tr("“%1”是内置的标签纸，不能修改；请换一个名字").arg(name));
    sheets::Sheet s = sheet;
    s.name = name;
    if (const QString why = s.problem(); !why.isEmpty())
        throw DbError(Texts::tr("标签纸“%1”的设置不正确：%2").arg(name, why));
    put(conn, kSheetPrefix + name, sheets::format(s));
}

void removeCustomSheet(Connection& conn, const QString& name)
{
    rights::require(conn, rights::Action::EditLabelSheets);
    conn.exec(u"delete from 系统设置 where 名称 = ?"_data, {kSheetPrefix + name});
}

Last last(Connection& conn, bool cards)
{
    Last l;
    l.sheet = settings::value(conn, kind(cards) + u"：上次标签纸"_data);
    l.start = std::max(1, settings::value(conn, kind(cards) + u"：上次起始位置"_data).toInt());
    return l;
}

Resumed resume(Connection& conn, bool cards)
{
    const Last l = last(conn, cards);
    Resumed r;
    if (auto s = sheets::find(l.sheet, customSheets(conn))) r.sheet = *s;
    else r.sheet = *sheets::find(cards ? u"card-10"_s : u"a4-21"_s);
    r.start = std::min(l.start, r.sheet.cells());
    return r;
}

void saveLast(Connection& conn, bool cards, const Last& last)
{
    Transaction t(conn);
    put(conn, kind(cards) + u"：上次标签纸"_data, last.sheet);
    put(conn, kind(cards) + u"：上次起始位置"_data, QString::number(last.start));
    t.commit();
}

} // namespace labelsettings
