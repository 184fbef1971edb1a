// The search-condition builder under random criteria: the SQL holds only
// the table's own column names and "?" marks, one bound value per ticked
// criterion, and no typed value ever reaches the SQL text.
#include "dberror.h"
#include "schema.h"
#include "sqlite_schema.h"
#include "sqlite_terms.h"
#include "search.h"
#include "values.h"

#include <cstdint>
#include <cstdlib>
#include <sqlite3.h>

namespace {
void require(bool ok)
{
    if (!ok) std::abort();
}

// Reads the input as a small stream of choices.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    QString text()
    {
        const size_t len = std::min<size_t>(byte(), n);
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(len));
        p += len;
        n -= len;
        return s;
    }
};

sqlite3* library()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        require(registerTermTokenizer(d));
        require(sqlite3_exec(d, sqlite_schema::createSql().toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK);
        return d;
    }();
    return db;
}

bool isColumn(const schema::Table& t, const QString& name)
{
    for (const schema::Column& c : t.columns)
        if (c.name == name) return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const auto& tables = schema::tables();
    const uint8_t pick = in.byte();
    // Mostly a real table; now and then a name from the input.
    const QString table = pick < 240 ? tables[pick % tables.size()].name : in.text();
    const schema::Table* t = schema::find(table);

    std::vector<search::Criterion> criteria;
    bool foreign = false;
    while (in.n > 0 && criteria.size() < 12) {
        const uint8_t flags = in.byte();
        search::Criterion c;
        c.ticked = flags & 1;
        if ((flags & 6) == 6 || !t) c.column = in.text();
        else c.column = t->columns[in.byte() % t->columns.size()].name;
        c.value = in.text();
        if (c.ticked && !(t && isColumn(*t, c.column))) foreign = true;
        criteria.push_back(c);
    }

    std::optional<search::Query> q;
    try {
        q = search::build(table, criteria);
    } catch (const DbError&) {
        // Refused exactly when the table or a ticked column is not the library's own.
        require(!t || foreign);
        return 0;
    }
    require(t && !foreign);

    qsizetype ticked = 0;
    for (const auto& c : criteria) ticked += c.ticked;
    if (ticked == 0) {
        require(!q);
        return 0;
    }
    require(q.has_value());
    require(q->binds.size() == ticked);

    // Shape: select * from T where c = ? and c = ? ..., the columns those ticked, in order.
    const QString head = u"select * from "_qs + t->name + u" where "_qs;
    require(q->sql.startsWith(head));
    const QStringList conditions = q->sql.mid(head.size()).split(u" and "_qs);
    require(conditions.size() == ticked);
    qsizetype i = 0;
    for (const auto& c : criteria) {
        if (!c.ticked) continue;
        require(conditions[i] == c.column + u" = ?"_qs);
        require(q->binds[i].toString() == values::trimSpaces(c.value));
        ++i;
    }

    // The values do not shape the SQL: other values give the same text.
    std::vector<search::Criterion> other = criteria;
    for (auto& c : other) c.value = u"' or '1'='1"_qs;
    const auto q2 = search::build(table, other);
    require(q2 && q2->sql == q->sql);

    // SQLite reads it as one statement with exactly one mark per value.
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = q->sql.toUtf8();
    const char* tail = nullptr;
    require(sqlite3_prepare_v2(library(), sql.constData(), int(sql.size()), &st, &tail) == SQLITE_OK);
    require(tail && *tail == 0);
    require(sqlite3_bind_parameter_count(st) == int(ticked));
    sqlite3_finalize(st);
    return 0;
}
