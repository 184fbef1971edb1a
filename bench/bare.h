#pragma once
// The bare side of the pairs: SQLite statements prepared once, then only
// reset, bound and stepped; what the program's statement cache does, minus
// everything else. Also the book and reader that the loan pairs use.
#include "connection.h"
#include "sqlite_engine.h"

#include <QString>
#include <QVariantList>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

class BareStatement {
public:
    BareStatement(Connection& conn, const QString& sql) : db_(sqliteHandle(conn))
    {
        const QByteArray u8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(db_, u8.constData(), int(u8.size()), SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
        if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
    }
    BareStatement(Connection& conn, const char* sql) : BareStatement(conn, QString::fromUtf8(sql)) {}
    ~BareStatement() { sqlite3_finalize(st_); }
    BareStatement(const BareStatement&) = delete;
    BareStatement& operator=(const BareStatement&) = delete;

    // A statement without rows (a write, BEGIN, COMMIT); false when it failed.
    bool run(const QVariantList& binds)
    {
        sqlite3_reset(st_);
        bindValues(st_, binds);
        return sqlite3_step(st_) == SQLITE_DONE;
    }
    // Every column of every row read as text; the bytes read.
    size_t fetch(const QVariantList& binds)
    {
        sqlite3_reset(st_);
        bindValues(st_, binds);
        const int cols = sqlite3_column_count(st_);
        size_t bytes = 0;
        while (sqlite3_step(st_) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(st_, c));
                bytes += size_t(sqlite3_column_bytes(st_, c));
            }
        }
        return bytes;
    }

    // Each row handed to `row(statement)` as it is stepped.
    template <class Row> void each(const QVariantList& binds, Row&& row)
    {
        sqlite3_reset(st_);
        bindValues(st_, binds);
        while (sqlite3_step(st_) == SQLITE_ROW) row(st_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// The three writes of a loan and of a return, bare: no checks first.
// A loan also writes its side row (在借信息); a return removes it and
// writes the loan's row of 借阅历史, as the program's return does.
struct BareLoanWrites {
    BareStatement begin, commit, insert, flag, count, remove, side, unside, ended;
    explicit BareLoanWrites(Connection& c)
        : begin(c, "BEGIN IMMEDIATE"), commit(c, "COMMIT"),
          insert(c, "insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                    "values (?, ?, ?, ?, ?, ?)"),
          flag(c, "update 书籍信息 set 是否被借出 = ? where 书籍编号 = ?"),
          count(c, "update 读者信息 set 已借数量 = 已借数量 + ? where 读者编号 = ?"),
          remove(c, "delete from 借阅信息 where 借阅编号 = ?"),
          side(c, "insert into 在借信息 (借阅编号, 借出经办, 续借次数) values (?, '', 0)"),
          unside(c, "delete from 在借信息 where 借阅编号 = ?"),
          ended(c, "insert into 借阅历史 select 借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, "
                   "借书日期, 0, '', '' from 借阅信息 where 借阅编号 = ?"),
          db_(sqliteHandle(c))
    {
    }
    // One transaction each; the new loan number, or 0 when a step failed.
    qint64 lend(const QString& reader, const QString& name, const QString& book, const QString& title,
                const QString& on, const QString& due)
    {
        if (!(begin.run({}) && insert.run({reader, name, book, title, on, due}))) return 0;
        const qint64 loan = sqlite3_last_insert_rowid(db_);
        return flag.run({QStringLiteral("是"), book}) && count.run({1, reader}) && side.run({loan}) && commit.run({})
                   ? loan
                   : 0;
    }
    bool giveBack(qint64 loan, const QString& book, const QString& reader)
    {
        return begin.run({}) && ended.run({loan}) && remove.run({loan}) && unside.run({loan}) &&
               flag.run({QStringLiteral("否"), book}) && count.run({-1, reader}) && commit.run({});
    }
    const char* error() const { return sqlite3_errmsg(db_); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_;
};

// A book on the shelf and a reader below the quota, for a loan and its return.
struct LoanPicks {
    QString book, title, reader, readerName;
};

inline LoanPicks chooseLoan(Connection& conn)
{
    LoanPicks p;
    p.book = conn.scalar(QStringLiteral("select 书籍编号 from 书籍信息 where 是否被借出 = '否' limit 1")).toString();
    p.title = conn.scalar(QStringLiteral("select 书名 from 书籍信息 where 书籍编号 = ?"), {p.book}).toString();
    p.reader = conn.scalar(QStringLiteral("select 读者编号 from 读者信息 r join 读者类别 c on c.种类名称 = r.读者类别 "
                                          "where r.已借数量 < c.借书数量 limit 1"))
                   .toString();
    p.readerName = conn.scalar(QStringLiteral("select 读者姓名 from 读者信息 where 读者编号 = ?"), {p.reader}).toString();
    if (p.book.isEmpty() || p.reader.isEmpty()) throw DbError(QStringLiteral("no free book or no reader below the quota"));
    return p;
}
