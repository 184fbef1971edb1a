// The school year's roster: 3,000 pupils against 3,000 readers (2,800 kept,
// 300 of them moved to another class, 200 leavers, 200 newcomers), read
// from the CSV file, compared and applied in one transaction, beside a bare
// script that reads the same file, compares it with the same readers and
// makes the same changes with prepared statements. The backup that the
// command makes first is left out of both: it is the backup's own row.
// Also the dry run (file read and compared, nothing written).
#include "bare.h"
#include "connection.h"
#include "pairs.h"
#include "roster.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <memory>

namespace {

constexpr int kPupils = 3000;

// A copy of the generated library with 3,000 readers of 学年 in ten
// classes, and the new school list as a CSV file.
struct Fixture {
    QString library, roster, dir;
};

Fixture make(const benchpairs::Context& ctx)
{
    Fixture f;
    f.dir = ctx.scratch + u"/roster"_qs;
    QDir().mkpath(f.dir);
    f.library = f.dir + u"/school.mdb"_qs;
    QFile::remove(f.library);
    if (!QFile::copy(ctx.source, f.library)) throw DbError(u"cannot copy the library"_qs);
    Connection c;
    c.open(u"data source="_qs + f.library);
    Transaction tx(c);
    c.exec(u"insert into 读者类别 values ('学年', 3, 2, 12)"_qs);
    for (int i = 0; i < kPupils; ++i)
        c.exec(u"insert into 读者信息 values (?, ?, '男', '学年', ?, '', '', '2026-09-01', 0)"_qs,
               {u"学生%1"_qs.arg(i), u"P%1"_qs.arg(i, 5, 10, QChar(u'0')), u"%1 班"_qs.arg(i % 10)});
    tx.commit();
    QByteArray csvText = "学号,姓名,班级\n";
    for (int i = 200; i < kPupils + 200; ++i) {
        const int klass = i < 500 ? (i + 1) % 10 : i % 10; // 300 moved up
        csvText += u"P%1,学生%2,%3 班\n"_qs.arg(i, 5, 10, QChar(u'0')).arg(i).arg(klass).toUtf8();
    }
    f.roster = f.dir + u"/roster.csv"_qs;
    QFile out(f.roster);
    if (!out.open(QIODevice::WriteOnly) || out.write(csvText) != csvText.size()) throw DbError(u"cannot write the roster"_qs);
    return f;
}

void fresh(benchmark::State& s, const Fixture& f, const QString& file)
{
    s.PauseTiming();
    QFile::remove(file);
    QFile::remove(file + u"-journal"_qs);
    if (!QFile::copy(f.library, file)) s.SkipWithError("cannot copy the library");
    s.ResumeTiming();
}

// The bare script: the file split by lines and commas, the readers of the
// category read into a map, the same inserts and updates in one transaction.
bool bareRoster(Connection& c, const QString& rosterFile)
{
    QFile in(rosterFile);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = in.readAll().split('\n');
    QHash<QString, QString> classOf;
    {
        Statement st(c, u"select 读者编号, 工作单位 from 读者信息 where 读者类别 = '学年'"_qs);
        while (st.step()) classOf.insert(st.value(0).toString(), st.value(1).toString());
    }
    BareStatement begin(c, "BEGIN IMMEDIATE"), commit(c, "COMMIT"),
        insert(c, "insert into 读者信息 values (?, ?, '', '学年', ?, '', '', '2027-09-01', 0)"),
        move(c, "update 读者信息 set 工作单位 = ? where 读者编号 = ?"),
        category(c, "insert into 读者类别 values ('离校', 0, 0, 0)"),
        leave(c, "update 读者信息 set 读者类别 = '离校' where 读者编号 = ?");
    bool ok = begin.run({});
    QSet<QString> seen;
    for (qsizetype i = 1; ok && i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> f = lines[i].split(',');
        const QString no = QString::fromUtf8(f[0]), name = QString::fromUtf8(f[1]), klass = QString::fromUtf8(f[2]);
        seen.insert(no);
        const auto it = classOf.constFind(no);
        if (it == classOf.constEnd()) ok = insert.run({name, no, klass});
        else if (*it != klass) ok = move.run({klass, no});
    }
    ok = ok && category.run({});
    for (auto it = classOf.constBegin(); ok && it != classOf.constEnd(); ++it)
        if (!seen.contains(it.key())) ok = leave.run({it.key()});
    return ok && commit.run({});
}

const benchpairs::Registrar schoolYear("9 school year", [](benchpairs::Context& ctx) {
    auto f = std::make_shared<Fixture>(make(ctx));
    const roster::Options options{{u"学年"_qs}, u"离校"_qs};
    std::vector<benchpairs::Pair> pairs;
    pairs.push_back({"roster_3000", 1.5,
                     [f, options](benchmark::State& s) {
                         const QString file = f->dir + u"/path.mdb"_qs;
                         for (auto _ : s) {
                             fresh(s, *f, file);
                             Connection c;
                             c.open(u"data source="_qs + file);
                             const roster::Plan p =
                                 roster::apply(c, roster::readFile(f->roster), options, QDate(2027, 9, 1));
                             benchmark::DoNotOptimize(p.leavers.size());
                         }
                     },
                     [f](benchmark::State& s) {
                         const QString file = f->dir + u"/floor.mdb"_qs;
                         for (auto _ : s) {
                             fresh(s, *f, file);
                             Connection c;
                             c.open(u"data source="_qs + file);
                             if (!bareRoster(c, f->roster)) s.SkipWithError("the bare roster failed");
                         }
                     }});
    // The dry run has a limit, not a floor: under a second (the goal is 1 s).
    pairs.push_back({"roster_3000_dry_run", 0,
                     [f, options](benchmark::State& s) {
                         Connection c;
                         c.openReadOnly(f->library);
                         for (auto _ : s)
                             benchmark::DoNotOptimize(roster::plan(c, roster::readFile(f->roster), options).summary());
                     },
                     [f](benchmark::State& s) {
                         for (auto _ : s) {
                             QFile in(f->roster);
                             in.open(QIODevice::ReadOnly);
                             benchmark::DoNotOptimize(in.readAll().size());
                         }
                     }});
    return pairs;
});

} // namespace
