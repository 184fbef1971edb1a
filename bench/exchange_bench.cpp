// CSV export and import. Export: 书籍信息 written as a CSV file by the
// program, beside a bare sqlite3_step loop that writes the same bytes (the
// same quoting and formula guard, straight from SQLite's UTF-8). Import:
// 10,000 books read, decoded, parsed, checked by the row rules and written
// with their search terms in one transaction, beside the bare
// prepared-insert loop of the same rows and terms in one transaction.
#include "admin.h"
#include "connection.h"
#include "sqlite_engine.h"
#include "csv.h"
#include "exchange.h"
#include "pairs.h"
#include "searchterms.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace {

bool needsQuotes(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] == ',' || p[i] == '"' || p[i] == '\n' || p[i] == '\r') return true;
    return false;
}

bool formulaLike(const unsigned char* p, int n)
{
    int i = 0;
    while (i < n && p[i] == '\'') ++i;
    return i < n && (p[i] == '=' || p[i] == '+' || p[i] == '-' || p[i] == '@' || p[i] == '\t' || p[i] == '\r');
}

// The same CSV as the program writes, from a bare statement loop.
void bareExport(sqlite3* db, const char* file)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select 书籍编号, 书名, 类别, 作者, 出版社, 出版日期, 登记日期, 是否被借出 from 书籍信息", -1, &st,
                       nullptr);
    std::string out = "\xEF\xBB\xBF书籍编号,书名,类别,作者,出版社,出版日期,登记日期,是否被借出\r\n";
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 8; ++c) {
            if (c) out += ',';
            const auto* p = sqlite3_column_text(st, c);
            const int n = sqlite3_column_bytes(st, c);
            const bool guard = formulaLike(p, n);
            if (needsQuotes(p, n)) {
                out += '"';
                if (guard) out += '\'';
                for (int i = 0; i < n; ++i) {
                    if (p[i] == '"') out += '"';
                    out += char(p[i]);
                }
                out += '"';
            } else {
                if (guard) out += '\'';
                out.append(reinterpret_cast<const char*>(p), size_t(n));
            }
        }
        out += "\r\n";
    }
    sqlite3_finalize(st);
    const std::string tmp = std::string(file) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), file);
}

struct ImportState {
    Connection conn;
    QByteArray csv;                             // 10,000 books as the program exports them
    std::vector<std::vector<std::string>> rows; // the same rows as they are stored
    std::vector<std::pair<std::string, std::string>> terms; // their search terms: term, book number
};

void clearBooks(ImportState& s, benchmark::State& state)
{
    state.PauseTiming();
    s.conn.exec(u"delete from 书籍信息"_qs);
    s.conn.exec(u"delete from 图书检索词"_qs);
    state.ResumeTiming();
}

} // namespace

const benchpairs::Registrar exchangePairs("3 exchange", [](benchpairs::Context& ctx) {
    std::vector<benchpairs::Pair> pairs;
    const QString dir = ctx.scratch;
    const std::string bareFile = QFile::encodeName(dir + u"/bare.csv"_qs).toStdString();
    const QString ourFile = dir + u"/books.csv"_qs;
    Connection& conn = ctx.conn;
    pairs.push_back({"export_books", 2.0,
                     [&conn, ourFile](benchmark::State& s) {
                         for (auto _ : s)
                             benchmark::DoNotOptimize(exchange::exportTable(conn, u"书籍信息"_qs, ourFile, true));
                     },
                     [&conn, bareFile](benchmark::State& s) {
                         for (auto _ : s) bareExport(sqliteHandle(conn), bareFile.c_str());
                     }});

    // The import takes its 10,000 books from the library; a smaller one
    // (a quick check of the bench) has not enough, and says so in its row.
    if (ctx.books < 10000) {
        auto skip = [](benchmark::State& s) { s.SkipWithError("needs a library of 10,000 books or more"); };
        pairs.push_back({"import_10000_books", 2.0, skip, skip});
        return pairs;
    }
    // An empty library with the generated categories, filled and emptied again.
    auto st = std::make_shared<ImportState>();
    const QString target = dir + u"/import.mdb"_qs;
    admin::createLibrary(target, u"bench"_qs, u"bench-password"_qs);
    st->conn.open(u"data source="_qs + target);
    {
        Statement cats(conn, u"select 类别名称, 种类编号 from 图书类别"_qs);
        while (cats.step()) st->conn.exec(u"insert into 图书类别 values (?, ?)"_qs, {cats.value(0), cats.value(1)});
    }
    QByteArray text;
    {
        Statement books(conn, u"select * from 书籍信息 limit 10000"_qs);
        csv::appendRecord(text, {u"书籍编号"_qs, u"书名"_qs, u"类别"_qs, u"作者"_qs, u"出版社"_qs, u"出版日期"_qs,
                                 u"登记日期"_qs, u"是否被借出"_qs});
        QStringList cells;
        while (books.step()) {
            cells.clear();
            for (int c = 0; c < 8; ++c) cells << csv::guardFormula(books.value(c).toString());
            csv::appendRecord(text, cells);
        }
    }
    st->csv = QByteArray(csv::kBom) + text;
    const exchange::Plan plan = exchange::prepare(st->conn, u"书籍信息"_qs, st->csv);
    if (!plan.ok() || plan.rowCount != 10000) throw DbError(u"the import sample does not pass its checks"_qs);
    {
        // The floor inserts the same rows, as the import stores them.
        Statement books(conn, u"select * from 书籍信息 limit 10000"_qs);
        while (books.step()) {
            std::vector<std::string> row;
            for (int c = 0; c < 8; ++c) row.push_back(books.value(c).toString().toStdString());
            for (const QString& t : searchterms::termsOf(books.value(0).toString(), books.value(1).toString(),
                                                         books.value(3).toString()))
                st->terms.emplace_back(t.toStdString(), row[0]);
            st->rows.push_back(std::move(row));
        }
    }
    pairs.push_back({"import_10000_books", 2.0,
                     [st](benchmark::State& s) {
                         for (auto _ : s) {
                             clearBooks(*st, s);
                             const exchange::Plan p = exchange::prepare(st->conn, u"书籍信息"_qs, st->csv);
                             if (!exchange::write(st->conn, p)) s.SkipWithError("import refused");
                         }
                     },
                     [st](benchmark::State& s) {
                         sqlite3* db = sqliteHandle(st->conn);
                         sqlite3_stmt* ins = nullptr;
                         sqlite3_stmt* term = nullptr;
                         sqlite3_prepare_v2(db, "insert into 书籍信息 values (?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
                         sqlite3_prepare_v2(db, "insert into 图书检索词 (词, 书籍编号) values (?, ?)", -1, &term, nullptr);
                         for (auto _ : s) {
                             clearBooks(*st, s);
                             sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                             for (const auto& row : st->rows) {
                                 sqlite3_reset(ins);
                                 for (int c = 0; c < 8; ++c)
                                     sqlite3_bind_text(ins, c + 1, row[size_t(c)].data(), int(row[size_t(c)].size()),
                                                       SQLITE_STATIC);
                                 if (sqlite3_step(ins) != SQLITE_DONE) s.SkipWithError(sqlite3_errmsg(db));
                             }
                             // The books' search terms, which the import writes with them.
                             for (const auto& [t, no] : st->terms) {
                                 sqlite3_reset(term);
                                 sqlite3_bind_text(term, 1, t.data(), int(t.size()), SQLITE_STATIC);
                                 sqlite3_bind_text(term, 2, no.data(), int(no.size()), SQLITE_STATIC);
                                 if (sqlite3_step(term) != SQLITE_DONE) s.SkipWithError(sqlite3_errmsg(db));
                             }
                             sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                         }
                         sqlite3_finalize(ins);
                         sqlite3_finalize(term);
                     }});
    return pairs;
});
