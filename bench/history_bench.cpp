// The loan history and the upgrade. One reader's history among 1,000,000
// history rows beside the same indexed statement bare; lendra-admin's
// upgrade of the generated library, made a version-1 file first, beside a
// bare script doing the same copy and statements: the checks, the online
// backup and its check, and the steps in one transaction.
#include "bare.h"
#include "connection.h"
#include "history.h"
#include "pairs.h"
#include "sqlite_schema.h"
#include "sqlite_terms.h"
#include "titles.h"
#include "upgrade.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QFile>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

namespace {

// The generated library with `rows` rows of history more, numbered after every loan.
QString withHistory(const benchpairs::Context& ctx, int rows)
{
    const QString file = ctx.scratch + u"/history.mdb"_qs;
    QFile::remove(file);
    if (!QFile::copy(ctx.source, file)) throw DbError(u"cannot copy the library"_qs);
    Connection c;
    c.open(u"data source="_qs + file);
    QStringList readers;
    {
        Statement st(c, u"select 读者编号, 读者姓名 from 读者信息"_qs);
        while (st.step()) readers << st.value(0).toString() + u'\x1f' + st.value(1).toString();
    }
    const qint64 first = c.scalar(u"select coalesce(max(借阅编号), 0) + 1 from 借阅信息"_qs).toLongLong();
    Transaction tx(c);
    quint32 x = 20240601;
    for (int i = 0; i < rows; ++i) {
        x = x * 1664525u + 1013904223u;
        const QStringList reader = readers[int(x % quint32(readers.size()))].split(u'\x1f');
        const QString day = QDate(2015, 1, 1).addDays(int((x >> 8) % 3000)).toString(u"yyyy-MM-dd"_qs);
        c.exec(u"insert into 借阅历史 values (?, ?, ?, ?, '书名', ?, ?, ?, 0, 'admin', 'admin')"_qs,
               {first + i, reader[0], reader[1], u"B%1"_qs.arg((x >> 4) % 100000, 6, 10, QChar(u'0')), day, day, day});
    }
    c.exec(u"update sqlite_sequence set seq = ? where name = '借阅信息'"_qs, {first + rows});
    tx.commit();
    c.exec(u"ANALYZE"_qs);
    return file;
}

// The generated library as a file of version 1 (the release before
// versions): a new file of version 1's schema holding the six tables' rows,
// so that it stays a true version-1 file whatever later versions add.
QString versionOne(const benchpairs::Context& ctx)
{
    const QString file = ctx.scratch + u"/v1.mdb"_qs;
    QFile::remove(file);
    sqlite3* db = nullptr;
    QString sql = u"BEGIN;"_qs + sqlite_schema::createSql(1);
    for (const char16_t* t : {u"系统管理", u"读者类别", u"读者信息", u"图书类别", u"书籍信息", u"借阅信息"})
        sql += u"insert into main.%1 select * from source.%1;"_qs.arg(QString::fromUtf16(t));
    sql += u"COMMIT; DETACH source; VACUUM;"_qs;
    int rc = sqlite3_open(QFile::encodeName(file).constData(), &db);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* attach = nullptr;
        rc = sqlite3_prepare_v2(db, "ATTACH ? AS source", -1, &attach, nullptr);
        const QByteArray source = ctx.source.toUtf8();
        if (rc == SQLITE_OK) sqlite3_bind_text(attach, 1, source.constData(), int(source.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = sqlite3_step(attach) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
        sqlite3_finalize(attach);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    const QString why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw DbError(u"cannot make the version-1 file: "_qs + why);
    return file;
}

// A fresh copy of the version-1 file to upgrade, outside the timing.
void fresh(benchmark::State& s, const QString& v1, const QString& dir)
{
    s.PauseTiming();
    for (const QString& f : QDir(dir).entryList({u"lendra.mdb*"_qs}, QDir::Files)) QFile::remove(dir + u'/' + f);
    if (!QFile::copy(v1, dir + u"/lendra.mdb"_qs)) s.SkipWithError("cannot copy the version-1 file");
    s.ResumeTiming();
}

// The bare script, as a careful one is written: the checks, the online
// backup and its check, then in one transaction the steps' tables, the
// titles made from the books (the grouping rule's key, one prepared insert
// a title and a link), the titles' indexes built after their rows, and the
// search index filled from the books by one statement.
bool bareUpgrade(const QString& file)
{
    sqlite3* db = nullptr;
    auto ok = [&](const QString& sql) {
        const QByteArray u8 = sql.toUtf8();
        return sqlite3_exec(db, u8.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) return false;
    bool good = registerTermTokenizer(db) && ok(u"PRAGMA integrity_check"_qs);
    sqlite3* copy = nullptr;
    good = good && sqlite3_open(QFile::encodeName(file + u".bak"_qs).constData(), &copy) == SQLITE_OK;
    if (good) {
        sqlite3_backup* b = sqlite3_backup_init(copy, "main", db, "main");
        good = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        good = sqlite3_backup_finish(b) == SQLITE_OK && good;
        good = good && sqlite3_exec(copy, "PRAGMA integrity_check", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(copy);
    // The titles' indexes wait for their rows.
    QStringList later;
    QString steps = u"BEGIN IMMEDIATE;"_qs;
    for (const QString& st : sqlite_schema::upgradeStatements(1)) {
        if (st.startsWith(u"CREATE INDEX"_qs) && (st.contains(u" ON 书目 "_qs) || st.contains(u" ON 书目复本 "_qs))) later << st;
        else steps += st + u';';
    }
    good = good && ok(steps);
    sqlite3_stmt *books = nullptr, *title = nullptr, *link = nullptr;
    good = good && sqlite3_prepare_v2(db, "select 书籍编号, 书名, 作者, 出版社, 出版日期 from 书籍信息 order by rowid", -1,
                                      &books, nullptr) == SQLITE_OK;
    good = good && sqlite3_prepare_v2(db, "insert into 书目 (书名, 作者, 出版社, 出版年, isbn, 索书号, 分类号, 页数, 备注, "
                                          "归并键) values (?, ?, ?, ?, '', '', '', 0, '', ?)",
                                      -1, &title, nullptr) == SQLITE_OK;
    good = good && sqlite3_prepare_v2(db, "insert into 书目复本 (书籍编号, 书目编号) values (?, ?)", -1, &link, nullptr) ==
                       SQLITE_OK;
    auto text = [books](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(books, c)), sqlite3_column_bytes(books, c));
    };
    auto bind = [](sqlite3_stmt* st, int at, const QByteArray& v) {
        sqlite3_bind_text(st, at, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    };
    QHash<QString, qint64> titles;
    while (good && sqlite3_step(books) == SQLITE_ROW) {
        const QString key = titles::key(QString(), text(1), text(2), text(3));
        auto it = titles.find(key);
        if (it == titles.end()) {
            sqlite3_reset(title);
            for (int c = 1; c <= 3; ++c) bind(title, c, text(c).toUtf8());
            bind(title, 4, text(4).left(4).toUtf8());
            bind(title, 5, key.toUtf8());
            good = sqlite3_step(title) == SQLITE_DONE;
            it = titles.insert(key, sqlite3_last_insert_rowid(db));
        }
        sqlite3_reset(link);
        bind(link, 1, text(0).toUtf8());
        sqlite3_bind_int64(link, 2, *it);
        good = good && sqlite3_step(link) == SQLITE_DONE;
    }
    sqlite3_finalize(books);
    sqlite3_finalize(title);
    sqlite3_finalize(link);
    for (const QString& st : std::as_const(later)) good = good && ok(st);
    good = good && ok(u"insert into 图书检索 (rowid, 书名, 作者, 书籍编号) select rowid, 书名, 作者, 书籍编号 from 书籍信息"_qs);
    good = good && ok(u"COMMIT"_qs);
    sqlite3_close(db);
    return good;
}

// Every row of every table of a library file (the search index by its
// copy of the texts), as one digest: what an upgrade left behind.
QByteArray rowsOf(const QString& file)
{
    Connection c;
    c.openReadOnly(file);
    QCryptographicHash h(QCryptographicHash::Sha256);
    QStringList tables;
    {
        Statement st(c, u"select name from sqlite_schema where type = 'table' and name not like 'sqlite_%' and name not "
                        "like '图书检索_%' order by name"_qs);
        while (st.step()) tables << st.value(0).toString();
    }
    for (const QString& t : std::as_const(tables)) {
        h.addData(t.toUtf8());
        Statement st(c, u"select * from \""_qs + t + u"\" order by rowid"_qs);
        while (st.step())
            for (int col = 0; col < st.columnCount(); ++col) h.addData(st.value(col).toString().toUtf8() + '\x1f');
    }
    return h.result();
}

const benchpairs::Registrar historyPairs("6 history", [](benchpairs::Context& ctx) {
    std::vector<benchpairs::Pair> pairs;

    auto conn = std::make_shared<Connection>();
    conn->open(u"data source="_qs + withHistory(ctx, 1000000));
    const QString reader = conn->scalar(u"select 读者编号 from 借阅历史 order by 借阅编号 limit 1"_qs).toString();
    auto q = std::make_shared<BareStatement>(
        *conn, u"select 借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, 借出经办, 归还经办 "
               "from 借阅历史 where 读者编号 = ? order by 借书日期 desc, 借阅编号 desc"_qs);
    pairs.push_back({"reader_history_1m", 1.2,
                     [conn, reader](benchmark::State& s) {
                         size_t rows = 0;
                         for (auto _ : s) rows = history::find(*conn, {reader, {}, {}, {}}).size();
                         s.counters["rows"] = double(rows);
                     },
                     [conn, q, reader](benchmark::State& s) {
                         for (auto _ : s) benchmark::DoNotOptimize(q->fetch({reader}));
                     }});

    const QString v1 = versionOne(ctx);
    const QString dir = ctx.scratch + u"/upgrade"_qs;
    QDir().mkpath(dir);
    // A floor that leaves other rows than the upgrade measures other work.
    bool same = false;
    {
        const QString mine = dir + u"/lendra.mdb"_qs, bare = dir + u"/bare.mdb"_qs;
        for (const QString& f : {mine, bare}) {
            QFile::remove(f);
            QFile::copy(v1, f);
        }
        admin::upgradeFile(mine);
        same = bareUpgrade(bare) && rowsOf(mine) == rowsOf(bare);
        if (!same) std::fprintf(stderr, "upgrade_library: the bare upgrade leaves other rows than lendra-admin upgrade\n");
        for (const QString& f : QDir(dir).entryList(QDir::Files)) QFile::remove(dir + u'/' + f);
    }
    pairs.push_back({"upgrade_library", 1.2,
                     [v1, dir, same](benchmark::State& s) {
                         if (!same) s.SkipWithError("the floor leaves other rows (see the error output)");
                         for (auto _ : s) {
                             fresh(s, v1, dir);
                             admin::upgradeFile(dir + u"/lendra.mdb"_qs);
                         }
                     },
                     [v1, dir, same](benchmark::State& s) {
                         if (!same) s.SkipWithError("the floor leaves other rows (see the error output)");
                         for (auto _ : s) {
                             fresh(s, v1, dir);
                             if (!bareUpgrade(dir + u"/lendra.mdb"_qs)) s.SkipWithError("the bare upgrade failed");
                         }
                     }});
    return pairs;
});

} // namespace
