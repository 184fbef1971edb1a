// Cataloguing. MARC import: 100,000 records (MARC 21 and CNMARC, ISO 2709)
// read, mapped, checked and written in one transaction by the program,
// beside a bare loop that decodes the same file with YAZ and inserts the
// same book rows with one prepared statement. ISBN lookup: one search on a
// local Zebra server by `lendra-admin lookup`, beside yaz-client making the
// same search and showing the same record, both whole processes.
#include "../tests/data/marcfixture.h"
#include "admin.h"
#include "connection.h"
#include "marcimport.h"
#include "pairs.h"
#include "schema.h"
#include "sqlite_engine.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <libxml/tree.h>
#include <memory>
#include <sqlite3.h>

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
};

void clearBooks(ImportState& s, benchmark::State& state)
{
    state.PauseTiming();
    s.conn.exec(u"delete from 书籍信息"_qs);
    if (schema::find(u"图书详情"_qs)) s.conn.exec(u"delete from 图书详情"_qs);
    state.ResumeTiming();
}

QByteArray content(const xmlNode* n)
{
    QByteArray out;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE && c->content) out += reinterpret_cast<const char*>(c->content);
    return out;
}

// The bare floor: YAZ decodes each record, the fields the mapping reads are
// taken from its tree, the book row is inserted with one prepared statement.
void bareImport(sqlite3* db, const QByteArray& file, benchmark::State& s)
{
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into 书籍信息 values (?, ?, '文学', ?, ?, ?, ?, '否')", -1, &ins, nullptr);
    const std::string today = QDate::currentDate().toString(u"yyyy-MM-dd"_qs).toStdString();
    yaz_marc_t mt = yaz_marc_create();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    int pos = 0, n = 0;
    while (pos < file.size()) {
        const int len = yaz_marc_read_iso2709(mt, file.constData() + pos, int(file.size() - pos));
        if (len <= 0) break;
        pos += len;
        xmlNode* root = nullptr;
        yaz_marc_write_xml(mt, &root, "http://www.loc.gov/MARC21/slim", nullptr, nullptr);
        QByteArray title, author, publisher, year;
        for (const xmlNode* f = root->children; f; f = f->next) {
            if (f->type != XML_ELEMENT_NODE || !f->properties) continue;
            const QByteArray tag = content(reinterpret_cast<const xmlNode*>(f->properties));
            for (const xmlNode* sf = f->children; sf; sf = sf->next) {
                if (sf->type != XML_ELEMENT_NODE || !sf->properties) continue;
                const QByteArray code = content(reinterpret_cast<const xmlNode*>(sf->properties));
                if ((tag == "245" || tag == "200") && code == "a") title = content(sf);
                else if ((tag == "100" || tag == "200") && (code == "a" || code == "f") && author.isEmpty()) author = content(sf);
                else if ((tag == "264" && code == "b") || (tag == "210" && code == "c")) publisher = content(sf);
                else if ((tag == "264" && code == "c") || (tag == "210" && code == "d")) year = content(sf).left(4);
            }
        }
        xmlFreeNode(root);
        const QByteArray no = "B" + QByteArray::number(++n).rightJustified(6, '0');
        const QByteArray date = year + "-01-01";
        sqlite3_reset(ins);
        sqlite3_bind_text(ins, 1, no.constData(), int(no.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, author.constData(), int(author.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, publisher.constData(), int(publisher.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 6, today.data(), int(today.size()), SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) s.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    yaz_marc_destroy(mt);
    sqlite3_finalize(ins);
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
        QFile f(commands);
        if (f.open(QIODevice::WriteOnly))
            f.write("format unimarc\nelements F\nfind @or @attr 1=7 \"9787111123453\" @attr 1=7 \"711112345X\"\nshow 1\nquit\n");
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
                     [zebra, commands, address](benchmark::State& s) {
                         if (!zebra->port) return s.SkipWithError("no Zebra server");
                         for (auto _ : s)
                             if (!benchpairs::runProcess(u"/usr/bin/yaz-client"_qs, {u"-f"_qs, commands, u"tcp:"_qs + address}))
                                 s.SkipWithError("yaz-client failed");
                     }});
    return pairs;
});
