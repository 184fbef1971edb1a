// Cataloguing. MARC import: 100,000 records (MARC 21 and CNMARC, ISO 2709)
// read, mapped, checked and written in one transaction by the program,
// beside a bare loop that decodes the same file with YAZ and inserts the
// same book, details and search-term rows with prepared statements. ISBN lookup: one search on a
// local Zebra server by `lendra-admin lookup`, beside yaz-client making the
// same search and showing the same record, both whole processes; and the
// same lookup inside a running program beside bare ZOOM.
#include "../tests/data/marcfixture.h"
#include "admin.h"
#include "connection.h"
#include "marcimport.h"
#include "pairs.h"
#include "schema.h"
#include "sqlite_engine.h"
#include "z3950.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cctype>
#include <libpq-fe.h>
#include <libxml/tree.h>
#include <memory>
#include <sqlite3.h>
#include <yaz/zoom.h>

namespace {

constexpr int kRecords = 100000;

QByteArray records()
{
    QStringList recs;
    recs.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        if (i % 2)
            recs << u"001 m%1\n008 930609s1994    cou      b    001 0 eng  \n020   $a9780306406157\n"
                    "050 00$aQA76.%1$bG73\n100 1 $aGraham, Paul %1.\n245 10$aOn Lisp %1 :$badvanced techniques /\n"
                    "264  1$bPrentice Hall,$c1994.\n"_qs.arg(i);
        else
            recs << u"001 c%1\n010   $a9787111123453$dCNY45.00\n200 1 $a红楼梦 %1$f曹雪芹著\n"
                    "210   $c人民文学出版社$d2005\n690   $aI242.4\n905   $eC%1\n"_qs.arg(i);
    }
    return marcfixture::iso2709(recs);
}

struct ImportState {
    Connection conn;
    QByteArray file;
    PGconn* bare = nullptr; // the server floor's session
    ~ImportState()
    {
        if (bare) PQfinish(bare);
    }
};

void clearBooks(ImportState& s, benchmark::State& state)
{
    state.PauseTiming();
    s.conn.exec(u"delete from 书籍信息"_qs);
    if (schema::find(u"图书详情"_qs)) s.conn.exec(u"delete from 图书详情"_qs);
    if (schema::find(u"图书检索词"_qs)) s.conn.exec(u"delete from 图书检索词"_qs);
    state.ResumeTiming();
}

QByteArray content(const xmlNode* n)
{
    QByteArray out;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE && c->content) out += reinterpret_cast<const char*>(c->content);
    return out;
}

// ISBD punctuation off the end of a value, as the import takes it off.
QByteArray bareIsbd(QByteArray v)
{
    for (;;) {
        v = v.trimmed();
        const qsizetype n = v.size();
        if (n >= 2 && v[n - 2] == ' ' && (v[n - 1] == '/' || v[n - 1] == ':' || v[n - 1] == ';' || v[n - 1] == '='))
            v.chop(1);
        else if (n >= 1 && v[n - 1] == ',')
            v.chop(1);
        else if (n >= 1 && v[n - 1] == '.' &&
                 !(n >= 2 && std::isalpha(static_cast<unsigned char>(v[n - 2])) &&
                   (n == 2 || v[n - 3] == ' ' || v[n - 3] == '.')))
            v.chop(1);
        else
            return v;
    }
}

// A search term (one or two characters, Latin capitals made small) as its
// UTF-8 bytes packed into an integer: integers sort as the index's texts.
using BareTerm = quint64;

// The search terms of a book's texts, each once.
void bareTerms(std::vector<BareTerm>& out, std::initializer_list<const QByteArray*> texts)
{
    out.clear();
    std::vector<std::pair<BareTerm, int>> chars; // a character's bytes and how many
    for (const QByteArray* t : texts) {
        chars.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(t->constData());
        for (qsizetype i = 0; i < t->size();) {
            const int len = p[i] < 0x80 ? 1 : p[i] < 0xe0 ? 2 : p[i] < 0xf0 ? 3 : 4;
            BareTerm c = 0;
            for (int k = 0; k < len && i + k < t->size(); ++k) c = (c << 8) | p[i + k];
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
            chars.push_back({c, len});
            i += len;
        }
        for (size_t i = 0; i < chars.size(); ++i) {
            out.push_back(chars[i].first << (8 * (8 - chars[i].second)));
            if (i + 1 < chars.size())
                out.push_back(((chars[i].first << (8 * chars[i + 1].second)) | chars[i + 1].first)
                              << (8 * (8 - chars[i].second - chars[i + 1].second)));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// A term's text again.
int bareTermText(BareTerm t, char* out)
{
    int n = 0;
    for (int k = 7; k >= 0; --k)
        if (const char c = char((t >> (8 * k)) & 0xff)) out[n++] = c;
    return n;
}

// What the bare floors take from each record, as YAZ's tree gives it.
struct BareBook {
    QByteArray no, title, author, publisher, date, isbn, call, price;
    std::vector<BareTerm> terms; // its search terms, as the import writes them
};

// The bare decoding: YAZ decodes each record, the fields the mapping reads
// are taken from its tree, and `sink` stores the book and its details.
template <class Sink>
void bareDecode(const QByteArray& file, Sink&& sink)
{
    yaz_marc_t mt = yaz_marc_create();
    int pos = 0, n = 0;
    BareBook b;
    while (pos < file.size()) {
        const int len = yaz_marc_read_iso2709(mt, file.constData() + pos, int(file.size() - pos));
        if (len <= 0) break;
        pos += len;
        xmlNode* root = nullptr;
        yaz_marc_write_xml(mt, &root, "http://www.loc.gov/MARC21/slim", nullptr, nullptr);
        b.no = b.title = b.author = b.publisher = b.date = b.isbn = b.call = b.price = QByteArray();
        QByteArray year, callTail, subtitle;
        const char* joint = " "; // 050 $a $b; 690 $a / 905 $e
        for (const xmlNode* f = root->children; f; f = f->next) {
            if (f->type != XML_ELEMENT_NODE || !f->properties) continue;
            const QByteArray tag = content(reinterpret_cast<const xmlNode*>(f->properties));
            for (const xmlNode* sf = f->children; sf; sf = sf->next) {
                if (sf->type != XML_ELEMENT_NODE || !sf->properties) continue;
                const QByteArray code = content(reinterpret_cast<const xmlNode*>(sf->properties));
                if ((tag == "245" || tag == "200") && code == "a") b.title = content(sf);
                else if ((tag == "245" && code == "b") || (tag == "200" && code == "e")) subtitle = content(sf);
                else if ((tag == "100" || tag == "200") && (code == "a" || code == "f") && b.author.isEmpty()) b.author = content(sf);
                else if ((tag == "264" && code == "b") || (tag == "210" && code == "c")) b.publisher = content(sf);
                else if ((tag == "264" && code == "c") || (tag == "210" && code == "d")) year = content(sf).left(4);
                else if ((tag == "020" || tag == "010") && code == "a") b.isbn = content(sf);
                else if (tag == "010" && code == "d") b.price = content(sf);
                else if ((tag == "050" || tag == "690") && code == "a") b.call = content(sf);
                else if ((tag == "050" && code == "b") || (tag == "905" && code == "e")) {
                    callTail = content(sf);
                    joint = tag == "905" ? "/" : " ";
                }
            }
        }
        xmlFreeNode(root);
        b.title = bareIsbd(b.title);
        if (!subtitle.isEmpty()) b.title += " : " + bareIsbd(subtitle);
        b.author = bareIsbd(b.author);
        b.publisher = bareIsbd(b.publisher);
        b.call = bareIsbd(b.call);
        if (!callTail.isEmpty()) b.call += joint + bareIsbd(callTail);
        b.no = "B" + QByteArray::number(++n).rightJustified(6, '0');
        b.date = year + "-01-01";
        bareTerms(b.terms, {&b.title, &b.author, &b.no});
        sink(b);
    }
    yaz_marc_destroy(mt);
}

// The floor on a file: the book row, its details row (ISBN, 索书号, 价格)
// and its search terms, as the import writes them, with a prepared
// statement each, in one transaction; the terms after the books, in the
// index's order, as the import writes them (written as they come, the
// index's pages would be read and written again for every book).
void bareImport(sqlite3* db, const QByteArray& file, benchmark::State& s)
{
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into 书籍信息 values (?, ?, '文学', ?, ?, ?, ?, '否')", -1, &ins, nullptr);
    sqlite3_stmt* det = nullptr;
    sqlite3_prepare_v2(db, "insert into 图书详情 values (?, ?, ?, ?, 0, '')", -1, &det, nullptr);
    sqlite3_stmt* term = nullptr;
    sqlite3_prepare_v2(db, "insert into 图书检索词 (词, 书籍编号) values (?, ?)", -1, &term, nullptr);
    const std::string today = QDate::currentDate().toString(u"yyyy-MM-dd"_qs).toStdString();
    auto text = [](sqlite3_stmt* st, int i, const QByteArray& v) {
        sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    };
    std::vector<QByteArray> numbers;
    std::vector<std::pair<BareTerm, quint32>> terms;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bareDecode(file, [&](const BareBook& b) {
        sqlite3_reset(ins);
        text(ins, 1, b.no);
        text(ins, 2, b.title);
        text(ins, 3, b.author);
        text(ins, 4, b.publisher);
        text(ins, 5, b.date);
        sqlite3_bind_text(ins, 6, today.data(), int(today.size()), SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) s.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(det);
        text(det, 1, b.no);
        text(det, 2, b.isbn);
        text(det, 3, b.call);
        text(det, 4, b.price);
        if (sqlite3_step(det) != SQLITE_DONE) s.SkipWithError(sqlite3_errmsg(db));
        numbers.push_back(b.no);
        for (const BareTerm t : b.terms) terms.push_back({t, quint32(numbers.size() - 1)});
    });
    // The numbers come in their order, so (term, place) is the index's order.
    std::sort(terms.begin(), terms.end());
    char bytes[8];
    for (const auto& [t, at] : terms) {
        sqlite3_reset(term);
        sqlite3_bind_text(term, 1, bytes, bareTermText(t, bytes), SQLITE_TRANSIENT);
        text(term, 2, numbers[at]);
        if (sqlite3_step(term) != SQLITE_DONE) s.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(ins);
    sqlite3_finalize(det);
    sqlite3_finalize(term);
}

// The floor on a server: the same rows per record with a prepared
// statement each (PQexecPrepared), in one transaction, over one session.
bool bareImportServer(PGconn* pg, const QByteArray& file, const QByteArray& schema)
{
    auto command = [pg](const QByteArray& sql) {
        PGresult* r = PQexec(pg, sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    };
    auto prepare = [pg](const char* name, const QByteArray& sql) {
        PGresult* r = PQprepare(pg, name, sql.constData(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    };
    const QByteArray today = QDate::currentDate().toString(u"yyyy-MM-dd"_qs).toUtf8();
    bool ok = command("BEGIN") && command("set local search_path = " + schema) &&
              prepare("book", "insert into 书籍信息 values ($1, $2, '文学', $3, $4, $5, $6, '否')") &&
              prepare("details", "insert into 图书详情 values ($1, $2, $3, $4, 0, '')") &&
              prepare("term", "insert into 图书检索词 (词, 书籍编号) values ($1, $2)");
    bareDecode(file, [&](const BareBook& b) {
        if (!ok) return;
        const char* book[] = {b.no.constData(), b.title.constData(), b.author.constData(),
                              b.publisher.constData(), b.date.constData(), today.constData()};
        PGresult* r = PQexecPrepared(pg, "book", 6, book, nullptr, nullptr, 0);
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        const char* details[] = {b.no.constData(), b.isbn.constData(), b.call.constData(), b.price.constData()};
        r = PQexecPrepared(pg, "details", 4, details, nullptr, nullptr, 0);
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        for (const BareTerm t : b.terms) {
            char bytes[9];
            bytes[bareTermText(t, bytes)] = 0;
            const char* term[] = {bytes, b.no.constData()};
            r = PQexecPrepared(pg, "term", 2, term, nullptr, nullptr, 0);
            ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
    });
    ok = ok && command("COMMIT");
    if (!ok) command("ROLLBACK");
    command("deallocate book");
    command("deallocate details");
    command("deallocate term");
    return ok;
}

// The throwaway Zebra server of the tests, for the lookup pair.
struct Zebra {
    QString script, state;
    int port = 0;
    ~Zebra()
    {
        if (!script.isEmpty()) QProcess::execute(script, {u"stop"_qs, state});
    }
};

} // namespace

const benchpairs::Registrar cataloguePairs("7 catalogue", [](benchpairs::Context& ctx) {
    std::vector<benchpairs::Pair> pairs;
    auto st = std::make_shared<ImportState>();
    const QString target = ctx.scratch + u"/marc.mdb"_qs;
    admin::createLibrary(target, u"bench"_qs, u"bench-password"_qs);
    st->conn.open(u"data source="_qs + target);
    st->conn.exec(u"insert into 图书类别 values ('文学', 'B')"_qs);
    st->file = records();
    pairs.push_back({"marc_import_100000", 1.5,
                     [st](benchmark::State& s) {
                         for (auto _ : s) {
                             clearBooks(*st, s);
                             marcimport::Options o;
                             o.category = u"文学"_qs;
                             const marcimport::Plan p = marcimport::prepare(st->conn, st->file, o);
                             marcimport::write(st->conn, p);
                             if (p.books.size() != size_t(kRecords)) s.SkipWithError("not every record imported");
                         }
                     },
                     [st](benchmark::State& s) {
                         for (auto _ : s) {
                             clearBooks(*st, s);
                             bareImport(sqliteHandle(st->conn), st->file, s);
                         }
                     }});

    // The same on a server, in a schema of its own, so that the other
    // server rows read the library as it was generated.
    const QByteArray server = qgetenv("LENDRA_BENCH_SERVER");
    const QByteArray schema = "marc_bench";
    if (server.isEmpty()) {
        auto skip = [](benchmark::State& s) { s.SkipWithError("no server (LENDRA_BENCH_SERVER is not set)"); };
        pairs.push_back({"marc_import_100000_server", 1.5, skip, skip});
    } else {
        auto sv = std::make_shared<ImportState>();
        {
            Connection c;
            c.openServer(QString::fromUtf8(server), false);
            c.exec(u"drop schema if exists "_qs + QString::fromLatin1(schema) + u" cascade"_qs);
            c.exec(u"create schema "_qs + QString::fromLatin1(schema));
        }
        admin::createServerLibrary(QString::fromUtf8(server), u"bench"_qs, u"bench-password"_qs, QString::fromLatin1(schema));
        sv->conn.openServer(QString::fromUtf8(server), true, QString::fromLatin1(schema));
        sv->conn.exec(u"insert into 图书类别 values ('文学', 'B')"_qs);
        sv->file = st->file;
        sv->bare = PQconnectdb(server.constData());
        PQsetClientEncoding(sv->bare, "UTF8");
        auto clear = [sv](benchmark::State& s) {
            s.PauseTiming();
            sv->conn.exec(u"truncate 书籍信息, 图书详情, 图书检索词"_qs);
            s.ResumeTiming();
        };
        pairs.push_back({"marc_import_100000_server", 1.5,
                         [sv, clear](benchmark::State& s) {
                             for (auto _ : s) {
                                 clear(s);
                                 marcimport::Options o;
                                 o.category = u"文学"_qs;
                                 const marcimport::Plan p = marcimport::prepare(sv->conn, sv->file, o);
                                 marcimport::write(sv->conn, p);
                                 if (p.books.size() != size_t(kRecords)) s.SkipWithError("not every record imported");
                             }
                         },
                         [sv, clear, schema](benchmark::State& s) {
                             for (auto _ : s) {
                                 clear(s);
                                 if (!bareImportServer(sv->bare, sv->file, schema)) {
                                     s.SkipWithError(PQerrorMessage(sv->bare));
                                     break;
                                 }
                             }
                         }});
    }

    auto zebra = std::make_shared<Zebra>();
    zebra->script = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + u"/../tests/catalogue/zebra/zebra-server"_qs;
    zebra->state = ctx.scratch + u"/zebra"_qs;
    if (QProcess::execute(zebra->script, {u"start"_qs, zebra->state}) == 0) {
        QFile f(zebra->state + u"/port"_qs);
        if (f.open(QIODevice::ReadOnly)) zebra->port = f.readAll().trimmed().toInt();
    }
    const QString address = u"127.0.0.1:%1/cnmarc"_qs.arg(zebra->port);
    const QString commands = ctx.scratch + u"/yaz-client.cmd"_qs;
    {
        // yaz-client runs a command file before it opens the address given
        // on its command line (it answered "Not connected yet" and searched
        // nothing), so the file opens the connection itself.
        QFile f(commands);
        if (f.open(QIODevice::WriteOnly))
            f.write("open tcp:" + address.toUtf8() +
                    "\nformat unimarc\nelements F\nfind @or @attr 1=7 \"9787111123453\" @attr 1=7 \"711112345X\"\nshow 1\nquit\n");
    }
    const QString admin = ctx.binDir + u"/../tools/lendra-admin/lendra-admin"_qs;
    pairs.push_back({"isbn_lookup_zebra", 1.2,
                     [zebra, admin, address](benchmark::State& s) {
                         if (!zebra->port) return s.SkipWithError("no Zebra server");
                         for (auto _ : s)
                             if (!benchpairs::runProcess(admin, {u"lookup"_qs, u"--isbn"_qs, u"9787111123453"_qs,
                                                                 u"--target"_qs, address + u" unimarc"_qs}))
                                 s.SkipWithError("lookup failed");
                     },
                     [zebra, commands](benchmark::State& s) {
                         if (!zebra->port) return s.SkipWithError("no Zebra server");
                         for (auto _ : s)
                             if (!benchpairs::runProcess(u"/usr/bin/yaz-client"_qs, {u"-f"_qs, commands}))
                                 s.SkipWithError("yaz-client failed");
                     }});

    // The same search inside a running program, as 编目 makes it: connect,
    // search, the record decoded and mapped to a book. The floor is bare
    // ZOOM, blocking, on a new connection each time too, with the fields
    // taken from YAZ's decoding as the import's floor takes them.
    pairs.push_back({"isbn_lookup_zebra_in_process", 1.2,
                     [zebra](benchmark::State& s) {
                         if (!zebra->port) return s.SkipWithError("no Zebra server");
                         z3950::Target t;
                         t.host = u"127.0.0.1"_qs;
                         t.port = zebra->port;
                         t.database = u"cnmarc"_qs;
                         t.syntax = u"unimarc"_qs;
                         t.flavour = marc::Flavour::Unimarc;
                         z3950::Query q;
                         q.isbn = u"9787111123453"_qs;
                         const std::vector<z3950::Target> targets{t};
                         for (auto _ : s) {
                             const z3950::Outcome o = z3950::search(targets, q, 10000);
                             if (o.matches.size() != 1 || o.matches[0].book.title.isEmpty())
                                 return s.SkipWithError("lookup found no book");
                         }
                     },
                     [zebra](benchmark::State& s) {
                         if (!zebra->port) return s.SkipWithError("no Zebra server");
                         const QByteArray host = "127.0.0.1:" + QByteArray::number(zebra->port);
                         for (auto _ : s) {
                             ZOOM_options o = ZOOM_options_create();
                             ZOOM_options_set(o, "databaseName", "cnmarc");
                             ZOOM_options_set(o, "preferredRecordSyntax", "unimarc");
                             ZOOM_options_set(o, "elementSetName", "F");
                             ZOOM_options_set(o, "count", "20");
                             ZOOM_connection c = ZOOM_connection_create(o);
                             ZOOM_options_destroy(o);
                             ZOOM_connection_connect(c, host.constData(), 0);
                             ZOOM_resultset r =
                                 ZOOM_connection_search_pqf(c, "@or @attr 1=7 \"9787111123453\" @attr 1=7 \"711112345X\"");
                             int found = 0;
                             for (size_t k = 0; k < std::min<size_t>(ZOOM_resultset_size(r), 20); ++k) {
                                 int len = 0;
                                 const char* raw = ZOOM_record_get(ZOOM_resultset_record(r, k), "raw", &len);
                                 if (raw && len > 0)
                                     bareDecode(QByteArray(raw, len), [&](const BareBook& b) { found += !b.title.isEmpty(); });
                             }
                             ZOOM_resultset_destroy(r);
                             ZOOM_connection_destroy(c);
                             if (found != 1) return s.SkipWithError("bare ZOOM found no book");
                         }
                     }});
    return pairs;
});
