#include "sqlite_schema.h"
#include "dberror.h"
#include "sqlite_terms.h"

#include <QMap>
#include <QMutex>
#include <algorithm>
#include <climits>
#include <map>
#include <sqlite3.h>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(sqlite_schema)
};
} // namespace

namespace sqlite_schema {

using schema::Column;
using schema::Step;
using T = schema::ColumnType;

QString checkExpression(const Column& c)
{
    const QString& n = c.name;
    switch (c.type) {
    case T::Int16:
        return n + u" BETWEEN -32768 AND 32767"_s;
    case T::Date:
        // date(x, '+0 days') normalises 2003-02-30 to 2003-03-02, so only a
        // real calendar day in YYYY-MM-DD form equals its own normal form.
        return n + u" IS date("_s + n + u", '+0 days')"_s;
    default:
        return {};
    }
}

namespace {
QString columnSql(const Column& c)
{
    const QString& n = c.name;
    switch (c.type) {
    case T::AutoNumber:
        return n + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    case T::Text:
        return n + u" TEXT NOT NULL DEFAULT ''"_s + (c.is(schema::Key) ? u" UNIQUE"_s : QString());
    case T::Int16: {
        const QString def = c.is(schema::ZeroDefault) ? u" DEFAULT 0"_s : QString();
        return n + u" INTEGER NOT NULL"_s + def + u" CHECK ("_s + checkExpression(c) + u")"_s;
    }
    case T::Date:
        return n + u" TEXT NOT NULL CHECK ("_s + checkExpression(c) + u")"_s;
    case T::Integer:
        return n + u" INTEGER NOT NULL"_s + (c.is(schema::Key) ? u" UNIQUE"_s : QString());
    }
    return n;
}
} // namespace

QStringList statements(const Step& step)
{
    switch (step.kind) {
    case Step::Kind::CreateTable: {
        const schema::Table* t = schema::definition(step.table);
        if (!t) return {};
        QStringList cols;
        for (const Column& c : t->columns) cols << columnSql(c);
        return {u"CREATE TABLE "_s + t->name + u" (\n  "_s + cols.join(u",\n  "_s) + u"\n) STRICT"_s};
    }
    case Step::Kind::CreateTermIndex:
        return {termIndexStatement()};
    case Step::Kind::ServerTermIndex:
        return {}; // the file's index has positions: its phrases already narrow longer texts
    case Step::Kind::CreateIndex:
    case Step::Kind::CreateOrderedIndex:
        return {u"CREATE INDEX %1 ON %2 (%3)"_s.arg(schema::indexName(step), step.table, step.column)};
    case Step::Kind::CreatePairIndex:
        return {u"CREATE INDEX %1 ON %2 (%3, %4)"_s.arg(schema::indexName(step), step.table, step.column, step.second)};
    case Step::Kind::DropIndex:
        return {u"DROP INDEX %1"_s.arg(schema::indexName(step))};
    case Step::Kind::DropTable:
        return {u"DROP TABLE %1"_s.arg(step.table)};
    case Step::Kind::Fill:
        return {}; // our code, run by the upgrade
    case Step::Kind::Run:
        return {step.fileSql};
    }
    return {};
}

QStringList markStatements(int version)
{
    const schema::Version* v = schema::version(version);
    // Version 1 is what files carried before they were marked: all zero.
    if (!v || v->userVersion == 0) return {};
    return {u"PRAGMA user_version = %1"_s.arg(v->userVersion), u"PRAGMA application_id = %1"_s.arg(kApplicationId)};
}

QStringList createStatements(int version)
{
    QStringList out;
    for (const schema::Version& v : schema::versions()) {
        if (v.number > version) break;
        for (const Step& s : v.steps) out << statements(s);
    }
    return out + markStatements(version);
}

QStringList upgradeStatements(int from, int to)
{
    QStringList out;
    for (const schema::Version& v : schema::versions())
        if (v.number > from && v.number <= to)
            for (const Step& s : v.steps) out << statements(s);
    return out + markStatements(to);
}

int storedVersion(sqlite3* db)
{
    auto pragma = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        qint64 value = 0;
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
        const int code = sqlite3_extended_errcode(db);
        const QString detail = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW) throw DbError(Texts::tr("无法读取数据库结构：%1").arg(detail), code);
        return value;
    };
    const qint64 userVersion = pragma("PRAGMA user_version");
    const qint64 appId = pragma("PRAGMA application_id");
    // A file of another program may carry its own mark; ours, or none on
    // a file from before the marks, is the only one a library has.
    if (appId != kApplicationId && !(appId == 0 && userVersion == 0))
        throw DbError(Texts::tr("文件的标识（application_id %1）不是图书馆数据库的").arg(appId));
    if (userVersion < 0) throw DbError(Texts::tr("文件的架构版本号 %1 无效").arg(userVersion));
    if (const schema::Version* v = schema::byUserVersion(int(std::min<qint64>(userVersion, INT_MAX)))) return v->number;
    // Beyond the versions this program knows: the one it would be.
    return int(std::min<qint64>(userVersion + 1, INT_MAX));
}

QString createSql(int version)
{
    QString sql;
    for (const QString& st : createStatements(version)) sql += st + u";\n"_s;
    return sql;
}

namespace {
struct Entry {
    QString type, name, table, sql;
};
using Entries = QMap<QString, Entry>; // keyed by type and name

// Every row of sqlite_schema; throws on a failure of SQLite itself.
Entries readSchema(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "select type, name, tbl_name, sql from sqlite_schema", -1, &st, nullptr);
    Entries out;
    if (rc == SQLITE_OK) {
        auto text = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Entry e{text(0), text(1), text(2), text(3)};
            out.insert(e.type + u'\x1f' + e.name, e);
        }
    }
    const int code = sqlite3_extended_errcode(db);
    const QString detail = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw DbError(Texts::tr("无法读取数据库结构：%1").arg(detail), code);
    return out;
}

// The schema of a database made by running `ddl`.
Entries made(const QByteArray& ddl)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        qFatal("cannot open an in-memory database");
    if (sqlite3_exec(db, ddl.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("the library schema does not build: %s", sqlite3_errmsg(db));
    Entries e = readSchema(db);
    sqlite3_close_v2(db);
    return e;
}

// SQLite's own tables as this SQLite makes them: the counter of
// AUTOINCREMENT and what ANALYZE writes (stat4 too, when it is built with it).
const Entries& sqliteOwnTables()
{
    static const Entries own = [] {
        Entries e = made("CREATE TABLE t (n INTEGER PRIMARY KEY AUTOINCREMENT); ANALYZE;");
        e.removeIf([](const auto& it) { return !it.value().name.startsWith(u"sqlite_"_s); });
        return e;
    }();
    return own;
}

// What createSql(version) followed by ANALYZE makes, without making it
// (running the statements took longer than the rest of opening the file):
// SQLite keeps each definition as it was written, names the index of the
// N-th UNIQUE column of a table sqlite_autoindex_TABLE_N and keeps no text
// for it. Test "schemaOfEveryVersion" holds this to a database that the
// statements made.
Entries build(int version)
{
    Entries out;
    auto add = [&out](const QString& type, const QString& name, const QString& table, const QString& sql) {
        out.insert(type + u'\x1f' + name, Entry{type, name, table, sql});
    };
    bool counted = false; // a table with AUTOINCREMENT
    for (const schema::Version& v : schema::versions()) {
        if (v.number > version) break;
        for (const Step& s : v.steps) {
            switch (s.kind) {
            case Step::Kind::CreateTable: {
                const schema::Table* t = schema::definition(s.table);
                if (!t) break;
                add(u"table"_s, t->name, t->name, statements(s).value(0));
                int unique = 0;
                for (const Column& c : t->columns) {
                    if (c.type == T::AutoNumber) counted = true;
                    else if (c.is(schema::Key) && (c.type == T::Text || c.type == T::Integer))
                        add(u"index"_s, u"sqlite_autoindex_%1_%2"_s.arg(t->name).arg(++unique), t->name, QString());
                }
                break;
            }
            case Step::Kind::CreateIndex:
            case Step::Kind::CreateOrderedIndex:
            case Step::Kind::CreatePairIndex:
                add(u"index"_s, schema::indexName(s), s.table, statements(s).value(0));
                break;
            case Step::Kind::DropIndex:
                out.remove(u"index\x1f"_s + schema::indexName(s));
                break;
            case Step::Kind::DropTable:
                out.removeIf([&s](const auto& it) { return it.value().table == s.table; });
                break;
            case Step::Kind::Fill:
            case Step::Kind::ServerTermIndex:
                break;
            case Step::Kind::CreateTermIndex: {
                // FTS5's own tables beside it, as FTS5 writes them: postings,
                // their index, its copy of the texts and its settings (no sizes).
                add(u"table"_s, s.table, s.table, statements(s).value(0));
                auto shadow = [&](const char16_t* suffix, const QString& rest) {
                    const QString name = s.table + QString::fromUtf16(suffix);
                    add(u"table"_s, name, name, u"CREATE TABLE '%1'%2"_s.arg(name, rest));
                };
                shadow(u"_data", u"(id INTEGER PRIMARY KEY, block BLOB)"_s);
                shadow(u"_idx", u"(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID"_s);
                shadow(u"_content", u"(id INTEGER PRIMARY KEY, c0, c1, c2)"_s);
                shadow(u"_config", u"(k PRIMARY KEY, v) WITHOUT ROWID"_s);
                break;
            }
            case Step::Kind::Run:
                // A statement of its own may make anything: SQLite says what.
                return made((createSql(version) + u"ANALYZE;"_s).toUtf8());
            }
        }
    }
    for (const Entry& e : sqliteOwnTables())
        if (counted || e.name != u"sqlite_sequence"_s) out.insert(e.type + u'\x1f' + e.name, e);
    return out;
}

const Entries& reference(int version)
{
    static QMutex mutex;
    static std::map<int, Entries> built;
    const QMutexLocker lock(&mutex);
    auto it = built.find(version);
    if (it == built.end()) it = built.emplace(version, build(version)).first;
    return it->second;
}

// A name taken from a foreign file, shown in a message: one line, short.
QString shownName(const QString& name)
{
    QString n = name.left(40);
    for (QChar& c : n)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = u'?';
    return name.size() > 40 ? n + Texts::tr("…") : n;
}
} // namespace

void check(sqlite3* db, int version)
{
    const Entries& want = reference(version);
    const Entries have = readSchema(db);
    // Code in the file is named first, then what hides or holds data.
    QList<Entry> ordered = have.values();
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) {
        static const QStringList rank = {u"trigger"_s, u"view"_s, u"table"_s};
        auto r = [](const QString& t) { const qsizetype i = rank.indexOf(t); return i < 0 ? rank.size() : i; };
        return r(a.type) < r(b.type);
    });
    for (const Entry& e : std::as_const(ordered)) {
        const auto it = want.constFind(e.type + u'\x1f' + e.name);
        if (it == want.constEnd()) {
            const QString n = shownName(e.name);
            if (e.type == u"trigger"_s) throw DbError(Texts::tr("文件中含有触发器“%1”，图书馆数据库不含触发器").arg(n));
            if (e.type == u"view"_s) throw DbError(Texts::tr("文件中含有视图“%1”，图书馆数据库不含视图").arg(n));
            if (e.type == u"index"_s) throw DbError(Texts::tr("文件中含有不属于图书馆数据库的索引“%1”").arg(n));
            throw DbError(Texts::tr("文件中含有不属于图书馆数据库的数据表“%1”").arg(n));
        }
        if (e.table != it->table || e.sql != it->sql) {
            if (e.type == u"index"_s) throw DbError(Texts::tr("索引“%1”的定义与图书馆数据库的不符").arg(e.name));
            throw DbError(Texts::tr("数据表“%1”的定义与图书馆数据库的不符").arg(e.name));
        }
    }
    for (const Entry& e : want) {
        // SQLite's own tables come and go with its work.
        if (e.name.startsWith(u"sqlite_"_s) && e.type == u"table"_s) continue;
        if (have.contains(e.type + u'\x1f' + e.name)) continue;
        if (e.type == u"index"_s) throw DbError(Texts::tr("缺少索引“%1”").arg(e.name));
        throw DbError(Texts::tr("缺少数据表“%1”").arg(e.name));
    }
}

} // namespace sqlite_schema
