/*
 * Carries out two commands: one withdraws a copy or undoes that, the other takes a stocktake from
 * start through scan and report to finish or cancel. Both parse and check their arguments first,
 * and only then open the library and set the user name. stocktake() picks the options by
 * subcommand, then runs the one matching branch, which prints its result and returns 0. Failures
 * leave through fail() or an exception, and the code after a fail() call relies on it not
 * returning. Scan warnings go to standard error, apart from the results.
 */
#include "stocktake_cmd.h"
#include "cli.h"
#include "connection.h"
#include "dberror.h"
#include "textrules.h"
#include "values.h"
#include "exchange.h"
#include "outputfile.h"
#include "stocktake.h"
#include "stocktakereport.h"
#include "withdrawals.h"

#include <QFile>
#include <optional>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace stocktakecmd {

namespace {
// Escapes the whole text itself, so callers pass titles and names raw; row() leaves escaping to
// its callers, because its own tabs must stay.
void out(const QString& s) { std::fprintf(stdout, "%s\n", textrules::escapedLines(s).toUtf8().constData()); }
// A line of a tab-separated listing, its fields escaped already.
void row(const QStringList& fields) { std::fprintf(stdout, "%s\n", fields.join(u'\t').toUtf8().constData()); }
void err(const QString& s) { std::fprintf(stderr, "%s\n", textrules::escapedLines(s).toUtf8().constData()); }
} // namespace

QString usage()
{
    return u"  lendra-admin withdraw 书籍编号 --reason 遗失|损坏|剔除 [--note 文本]\n"
           "      注销一本书：注销的书不能再借出。借出的书只能按“遗失”注销，同时结束它的借阅（记入借阅历史）。\n"
           "  lendra-admin withdraw --undo 书籍编号\n"
           "      撤销注销。\n"
           "  lendra-admin stocktake start [--category 类别]…\n"
           "      开始盘点（全部图书，或所列的图书类别）；同时只能有一次盘点。\n"
           "  lendra-admin stocktake scan 文件 [--id 盘点编号]\n"
           "      把扫描枪导出的编号文件（每行一个编号）加入正在进行的盘点（一个事务）。\n"
           "  lendra-admin stocktake report [--id 盘点编号] [--order shelf|number] [--csv 文件] [--pdf 文件]\n"
           "      列出盘点结果：未找到、借出中、编号不存在、范围外、已注销；或写成 CSV、PDF 文件。\n"
           "      未找到默认按索书号的排架顺序；--order shelf 每一组都按排架顺序（并列出索书号），\n"
           "      --order number 每一组都按书籍编号。\n"
           "      --id 给出已完成的盘点时，列出它完成时保存的结果。\n"
           "  lendra-admin stocktake list\n"
           "      列出已完成的盘点：编号、开始和结束时间、范围、应在架、已扫描、未找到、借出中。\n"
           "  lendra-admin stocktake finish [--id 盘点编号] [--mark-missing]\n"
           "      结束盘点；--mark-missing 把全部未找到的书按“遗失”注销。\n"
           "  lendra-admin stocktake cancel [--id 盘点编号]\n"
           "      取消正在进行的盘点，删除它的扫描记录。\n"
           "      scan、finish 和 cancel 只作用于 --id 所给的盘点（默认：正在进行的那次，并显示它的编号）；\n"
           "      它已不是正在进行的盘点时什么也不改。\n"_s;
}

// Matches --pdf as a separate word anywhere after "stocktake report"; the value that follows it is
// not looked at.
bool paintsPages(int argc, char** argv)
{
    // The argc test comes first because argv[1] and argv[2] are read in the same condition.
    if (argc < 3 || std::strcmp(argv[1], "stocktake") != 0 || std::strcmp(argv[2], "report") != 0) return false;
    for (int i = 3; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0) return true;
    return false;
}

int withdraw(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"withdraw"_s),
                      {{u"--undo", cli::Args::Flag}, {u"--reason", cli::Args::Value}, {u"--note", cli::Args::Value}});
    a.expectPlain(1, 1);
    const QString bookNo = a.plain()[0], reason = a.value(u"--reason"_s), note = a.value(u"--note"_s);
    const bool undo = a.has(u"--undo"_s);
    // A plain argument may be present and still empty, as in withdraw "", which the count above
    // lets through.
    if (bookNo.isEmpty()) a.fail(u"缺少书籍编号"_s);
    // has() is tested rather than the value, so even an empty --note is refused with --undo.
    if (undo && (a.has(u"--reason"_s) || a.has(u"--note"_s))) a.fail(u"--undo 不和 --reason、--note 一起使用"_s);
    if (!undo && !a.has(u"--reason"_s)) a.fail(u"请用 --reason 给出注销原因：遗失、损坏或剔除"_s);
    Connection conn;
    conn.open(Connection::workingLibraryText());
    conn.setUser(u"lendra-admin"_s);
    if (undo) {
        withdrawals::undo(conn, bookNo);
        out(u"已撤销书籍编号为“%1”的图书的注销。"_s.arg(bookNo));
        return 0;
    }
    const withdrawals::Result r = withdrawals::withdraw(conn, bookNo, reason, note);
    // ended is set when the withdrawal closed a loan; that line is printed first, then the
    // withdrawal itself.
    if (r.ended)
        out(u"《%1》借给读者 %2（%3）的借阅已结束，记入借阅历史。"_s.arg(r.title, r.ended->loan.readerNo,
                                                                     r.ended->loan.readerName));
    out(u"已注销《%1》（%2）。"_s.arg(r.title, reason));
    return 0;
}

int stocktake(const QStringList& args)
{
    // value(0) and mid(1) cope with an empty list: sub is then empty and ends in the last branch
    // below, which fails without naming a word.
    const QString sub = args.value(0);
    const QString entries = cli::entriesOf(usage(), u"stocktake"_s);
    const QStringList rest = args.mid(1);
    // Narrows the usage entries to the subcommand, such as "stocktake scan", and leaves the
    // subcommand word out of what is parsed.
    const auto parse = [&](std::initializer_list<cli::Args::Option> options) {
        return cli::Args(rest, cli::entriesOf(usage(), u"stocktake "_s + sub), options);
    };
    // Each known word fills this; the last branch does not, and every a-> below depends on its
    // fail() not coming back.
    std::optional<cli::Args> a;
    if (sub == u"start"_s) a = parse({{u"--category", cli::Args::Repeated}});
    else if (sub == u"scan"_s) (a = parse({{u"--id", cli::Args::Value}}))->expectPlain(1, 1);
    else if (sub == u"report"_s)
        a = parse({{u"--csv", cli::Args::Value}, {u"--pdf", cli::Args::Value}, {u"--id", cli::Args::Value},
                   {u"--order", cli::Args::Value}});
    else if (sub == u"list"_s) a = parse({});
    else if (sub == u"finish"_s) a = parse({{u"--mark-missing", cli::Args::Flag}, {u"--id", cli::Args::Value}});
    else if (sub == u"cancel"_s) a = parse({{u"--id", cli::Args::Value}});
    else cli::Args(args, entries, {}).fail(sub.isEmpty() ? QString() : u"不认识的盘点命令“%1”"_s.arg(sub));
    if (sub != u"scan"_s) a->expectPlain(0, 0);
    // These options are asked for whatever the subcommand, so one that was not declared for it has
    // to come back empty or absent.
    const QStringList categories = a->values(u"--category"_s);
    const QString file = a->plain().value(0), csvFile = a->value(u"--csv"_s), pdfFile = a->value(u"--pdf"_s);
    const bool markMissing = a->has(u"--mark-missing"_s);
    const QString order = a->value(u"--order"_s);
    if (a->has(u"--order"_s) && order != u"shelf"_s && order != u"number"_s)
        a->fail(u"--order 应是 shelf（按索书号排架顺序）或 number（按书籍编号）"_s);
    // Stays unset without --id, which the branches that take an id read as the open stocktake.
    std::optional<qint64> id;
    if (a->has(u"--id"_s)) {
        bool ok = false;
        id = a->value(u"--id"_s).toLongLong(&ok);
        if (!ok || *id < 1) a->fail(u"--id 要一个盘点编号（正整数）"_s);
    }
    Connection conn;
    conn.open(Connection::workingLibraryText());
    conn.setUser(u"lendra-admin"_s);
    // The stocktake an action names: --id, or the open one, said first.
    const auto named = [&]() -> qint64 {
        // With --id the number is returned as given, without a query or a line of output; the
        // action receives it and has to judge it.
        if (id) return *id;
        const std::optional<stocktake::Open> o = stocktake::current(conn);
        if (!o) throw DbError(u"没有正在进行的盘点：请先用 lendra-admin stocktake start 开始盘点"_s);
        out(u"盘点 %1（%2 开始，%3）"_s.arg(o->no).arg(o->started, stocktake::scopeText(*o)));
        return o->no;
    };
    const auto counts = [&] {
        const stocktake::Counts c = stocktake::counts(conn);
        out(u"应在架 %1，已扫描 %2，未找到 %3"_s.arg(c.expected).arg(c.scanned).arg(c.missing));
    };
    if (sub == u"start"_s) {
        const qint64 no = stocktake::start(conn, categories);
        out(u"已开始盘点 %1（%2）。"_s.arg(no).arg(categories.isEmpty() ? u"全部图书"_s : categories.join(u"、"_s)));
        counts();
        return 0;
    }
    if (sub == u"scan"_s) {
        cli::Percent percent(u"正在读取扫描文件"_s, 4 * 1024 * 1024);
        // The file is read to its end before the stocktake is looked up, so a failure to read it
        // comes before anything is stored.
        const stocktake::Dump d = stocktake::readDump(file, [&](qint64 done, qint64 total) { percent(done, total); });
        const qint64 no = named();
        for (const QString& s : d.skipped) err(u"跳过"_s + s);
        const stocktake::ScanReport r = stocktake::scan(conn, no, d.numbers);
        for (const QString& w : r.warnings) err(w);
        out(u"已记入 %1 个编号。"_s.arg(r.stored));
        counts();
        return 0;
    }
    if (sub == u"report"_s) {
        // Both files are refused before any work when they could not be written.
        if (!csvFile.isEmpty()) output::refuseTarget(csvFile);
        if (!pdfFile.isEmpty()) output::refuseTarget(pdfFile);
        // A finished one's report as kept at its end; the open one's as it stands.
        const std::optional<stocktake::Open> open = stocktake::current(conn);
        // Kept results are read only for an --id that is not the open stocktake's. With 7 open,
        // --id 5 reads what was kept for 5, while --id 7 or no --id reads the current state.
        stocktakereport::Report rep =
            id && !(open && open->no == *id) ? stocktakereport::readKept(conn, *id) : stocktakereport::read(conn);
        // Sorted before any output, so the CSV, the PDF and the listing share one order; without
        // --order the rows stay as the report gave them.
        if (!order.isEmpty()) stocktake::orderEach(rep.rows, order == u"shelf"_s);
        if (!rep.finished.isEmpty())
            out(u"盘点 %1（%2 开始，%3 结束，%4）"_s.arg(rep.stocktake.no)
                    .arg(rep.stocktake.started, rep.finished, stocktake::scopeText(rep.stocktake)));
        if (!csvFile.isEmpty()) {
            exchange::writeFile(csvFile, stocktake::toCsv(rep.rows), false);
            out(u"已把 %1 行盘点结果写入“%2”。"_s.arg(rep.rows.size()).arg(csvFile));
        }
        if (!pdfFile.isEmpty()) {
            const int pages = stocktakereport::writePdf(pdfFile, rep);
            out(u"已把 %1 行盘点结果写入“%2”（%3 页）。"_s.arg(rep.rows.size()).arg(pdfFile).arg(pages));
        }
        if (csvFile.isEmpty() && pdfFile.isEmpty()) {
            // Walking the shelves, the call number is what is looked for.
            const bool shelf = order == u"shelf"_s;
            row(shelf ? QStringList{u"结果"_s, u"索书号"_s, u"书籍编号"_s, u"书名"_s, u"类别"_s}
                      : QStringList{u"结果"_s, u"书籍编号"_s, u"书名"_s, u"类别"_s});
            for (const stocktake::Row& r : rep.rows) {
                QStringList cells{r.result, textrules::escaped(r.bookNo), textrules::escaped(r.title),
                                  textrules::escaped(r.category)};
                // Index 1 puts the call number right after the result, matching the header built
                // for shelf order.
                if (shelf) cells.insert(1, textrules::escaped(r.callNumber));
                row(cells);
            }
        }
        // Taken from the report rather than counted anew, because the report may be of a finished
        // stocktake.
        const stocktake::Counts& c = rep.counts;
        out(u"应在架 %1，已扫描 %2，未找到 %3"_s.arg(c.expected).arg(c.scanned).arg(c.missing));
        return 0;
    }
    if (sub == u"list"_s) {
        row({u"盘点编号"_s, u"开始时间"_s, u"结束时间"_s, u"范围"_s, u"应在架"_s, u"已扫描"_s, u"未找到"_s, u"借出中"_s});
        for (const stocktake::Finished& f : stocktake::finishedOnes(conn)) {
            QStringList cells{QString::number(f.stocktake.no), textrules::escaped(f.stocktake.started),
                              textrules::escaped(f.finished), textrules::escaped(stocktake::scopeText(f.stocktake))};
            // The default only gives the loop something to walk; with no counts kept, all four
            // columns show - instead of a misleading 0.
            const stocktake::Counts c = f.counts.value_or(stocktake::Counts{});
            for (int n : {c.expected, c.scanned, c.missing, c.lent}) cells << (f.counts ? QString::number(n) : u"-"_s);
            row(cells);
        }
        return 0;
    }
    if (sub == u"finish"_s) {
        const qint64 no = named();
        // The result is the number of missing books withdrawn, and it is printed only when
        // --mark-missing asked for that.
        const int marked = stocktake::finish(conn, no, markMissing);
        if (markMissing) out(u"已把 %1 本未找到的书按“遗失”注销。"_s.arg(marked));
        out(u"盘点 %1 已结束。"_s.arg(no));
        return 0;
    }
    if (sub == u"cancel"_s) {
        const qint64 no = named();
        stocktake::cancel(conn, no);
        out(u"已取消盘点 %1。"_s.arg(no));
        return 0;
    }
    return 64; // not reached: every other word was refused above
}

} // namespace stocktakecmd
