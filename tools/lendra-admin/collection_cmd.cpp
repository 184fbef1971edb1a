/*
 * Turns the arguments of shelf-list, callno and stats --clc into calls on the collection module
 * and prints or files what comes back. The three commands keep one order: cli::Args is built and
 * checked first, so a usage mistake ends the command before the database is opened; then the
 * working library is opened and the result fetched. Results go to files when a file option is
 * given, otherwise to standard output as tab-separated lines. One function stands apart: it looks
 * at the raw command line to tell whether a PDF is wanted.
 */
#include "collection_cmd.h"
#include "cli.h"
#include "collection.h"
#include "connection.h"
#include "exchange.h"
#include "stats_cmd.h"
#include "price.h"
#include "textrules.h"
#ifndef LENDRA_ADMIN_LEAN
#include "statsreport.h"
#endif

#include <QDate>
#include <cstring>

using namespace Qt::StringLiterals;

namespace collectioncmd {

using cli::out;

// cli::entriesOf cuts the help of one command out of this text, so an entry has to start with two
// spaces, "lendra-admin" and the command word exactly as the commands below pass it.
QString usage()
{
    return u"  lendra-admin shelf-list [--category 类别] [--from 索书号] [--to 索书号] [--csv 文件]\n"
           "      按索书号的排架顺序（中图法：类号、种次号、卷次）列出图书：书籍编号、索书号、书名、状态（在架、借出、已注销）；\n"
           "      没有索书号的书排在最后。--from、--to 按排架顺序截取；--csv 写成 CSV 文件（不会覆盖已有的文件）。\n"
           "  lendra-admin callno next 分类号\n"
           "      列出该分类下下一个可用的索书号（分类号/种次号），如 I247.5/13。\n"_s;
}

int shelfList(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"shelf-list"_s),
                      {{u"--category", cli::Args::Value}, {u"--from", cli::Args::Value}, {u"--to", cli::Args::Value},
                       {u"--csv", cli::Args::Value}});
    a.expectPlain(0, 0);
    Connection conn;
    conn.open(Connection::workingLibraryText());
    // An option that was not given arrives here as a null QString, because Args::value returns
    // null for it.
    const std::vector<collection::ShelfRow> rows =
        collection::shelfList(conn, {a.value(u"--category"_s), a.value(u"--from"_s), a.value(u"--to"_s)});
    // Asks whether the option was given, not whether its name is empty: with --csv present the
    // listing below is never printed.
    if (a.has(u"--csv"_s)) {
        exchange::writeFile(a.value(u"--csv"_s), collection::shelfCsv(rows), false);
        out(u"已把 %1 本书按排架顺序写入“%2”。"_s.arg(rows.size()).arg(a.value(u"--csv"_s)));
        return 0;
    }
    out(collection::shelfColumns().join(u'\t'));
    for (const collection::ShelfRow& r : rows)
        out(QStringList{textrules::escaped(r.bookNo), textrules::escaped(r.callNumber), textrules::escaped(r.title), r.state}
                .join(u'\t'));
    out(u"共 %1 本"_s.arg(rows.size()));
    return 0;
}

int callno(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"callno"_s), {});
    a.expectPlain(2, 2);
    // expectPlain(2, 2) has to come first, since it is what makes indexes 0 and 1 valid. For
    // "callno next I247.5" the plain arguments are "next" and "I247.5".
    if (a.plain()[0] != u"next"_s) a.fail(u"callno 后面应是 next"_s);
    Connection conn;
    conn.open(Connection::workingLibraryText());
    out(collection::nextCallNumber(conn, a.plain()[1]));
    return 0;
}

// Serves stats when --clc is given, which is why the help comes from statscmd. --clc is declared
// although its presence is not asked for here: an undeclared option would end the command with 64.
int bureau(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(statscmd::usage(), u"stats"_s),
                      {{u"--clc", cli::Args::Flag}, {u"--pupils", cli::Args::Repeated}, {u"--csv", cli::Args::Value},
                       {u"--xlsx", cli::Args::Value}, {u"--pdf", cli::Args::Value}, {u"--force", cli::Args::Flag},
                       {u"--copies-over", cli::Args::Value},
                       {u"--unlent-years", cli::Args::Value}, {u"--published-before", cli::Args::Value}});
    a.expectPlain(0, 0);
    collection::BureauOptions options;
    options.pupilCategories = a.values(u"--pupils"_s);
    const bool pupilsGiven = a.has(u"--pupils"_s);
    // Each entry holds an option, the field it fills and the least value accepted; 9999 is the
    // most for all three. "--copies-over 0" parses but is below 1 and fails, and
    // "--published-before 199" is below 1000. An option that is absent leaves the default of
    // BureauOptions in place. The field is written before the check, which does no harm because
    // fail() does not return.
    for (const auto& [name, target, least] : {std::tuple{u"--copies-over"_s, &options.copiesOver, 1},
                                              {u"--unlent-years"_s, &options.unlentYears, 1},
                                              {u"--published-before"_s, &options.publishedBefore, 1000}}) {
        if (!a.has(name)) continue;
        bool ok = false;
        *target = a.value(name).toInt(&ok);
        if (!ok || *target < least || *target > 9999) a.fail(u"%1 的“%2”应是一个整数"_s.arg(name, a.value(name)));
    }
    Connection conn;
    conn.open(Connection::workingLibraryText());
    // Without --pupils: the categories the statistics screen counts as pupils.
    if (!pupilsGiven) options.pupilCategories = collection::pupilCategories(conn);
    // Computed once and handed to whichever outputs follow, so the CSV folder, the workbook, the
    // PDF and the listing show the same figures.
    const collection::Bureau b = collection::bureau(conn, options, QDate::currentDate());
    const bool force = a.has(u"--force"_s);
    // The file options are independent of each other: a command line with both --csv and --xlsx
    // writes both, under the same --force.
    if (a.has(u"--csv"_s)) {
        const QStringList written = collection::writeCsvFolder(b, a.value(u"--csv"_s), force);
        out(u"已把 %1 张统计表写入文件夹“%2”。"_s.arg(written.size()).arg(a.value(u"--csv"_s)));
    }
    if (a.has(u"--xlsx"_s)) {
        collection::writeWorkbook(b, a.value(u"--xlsx"_s), force);
        out(u"已把统计表写入工作簿“%1”。"_s.arg(a.value(u"--xlsx"_s)));
    }
#ifndef LENDRA_ADMIN_LEAN // a PDF is handed to lendra-admin-pages before it gets here
    if (a.has(u"--pdf"_s)) {
        const int pages = statsreport::writeBureauPdf(a.value(u"--pdf"_s), b, force);
        out(u"已把统计表（%1 页）写入“%2”。"_s.arg(pages).arg(a.value(u"--pdf"_s)));
    }
#endif
    // Any one of the file options takes the place of the listing that follows.
    if (a.has(u"--csv"_s) || a.has(u"--xlsx"_s) || a.has(u"--pdf"_s)) return 0;
    out(u"中图法分类\n分类号\t类名\t种数\t册数\t金额\t无价格册数"_s);
    // Books without a class carry the text 未分类 as their code; the code column is left blank for
    // them and the name column is still printed.
    for (const collection::ClassRow& c : b.classes)
        out(QStringList{c.code == u"未分类"_s ? QString() : c.code, c.name, QString::number(c.titles),
                        QString::number(c.copies), price::yuan(c.cents), QString::number(c.unpriced)}
                .join(u'\t'));
    // The empty second cell keeps the totals under the titles, copies and money columns, as a
    // class row has its name there.
    out(u"合计\t\t%1\t%2\t%3"_s.arg(b.titles).arg(b.copies).arg(price::yuan(b.cents)));
    out(u"\n年度新增\n年份\t种数\t册数\t金额"_s);
    // Year 0 stands for books with no registration date and is shown in words instead of as a
    // number.
    for (const collection::YearRow& y : b.years)
        out(u"%1\t%2\t%3\t%4"_s.arg(y.year ? QString::number(y.year) : u"无登记日期"_s).arg(y.titles).arg(y.copies).arg(price::yuan(y.cents)));
    out(u"\n生均藏书\n藏书册数\t学生人数\t生均藏书\n%1\t%2\t%3"_s.arg(b.copies).arg(b.pupils).arg(b.perPupil()));
    out(u"\n复本（多于 %1 册的书目）\n书目编号\t书名\t索书号\t册数"_s.arg(b.options.copiesOver));
    for (const collection::CopiesRow& c : b.manyCopies)
        out(u"%1\t%2\t%3\t%4"_s.arg(c.title).arg(textrules::escaped(c.name), textrules::escaped(c.callNumber)).arg(c.copies));
    out(u"\n剔旧候选（%1 年以前出版、%2 年内没有借出）\n书籍编号\t索书号\t书名\t出版日期\t最后借出"_s.arg(b.options.publishedBefore)
            .arg(b.options.unlentYears));
    for (const collection::WeedRow& w : b.weeding)
        out(QStringList{textrules::escaped(w.bookNo), textrules::escaped(w.callNumber), textrules::escaped(w.title), w.published,
                        w.lastLent}
                .join(u'\t'));
    return 0;
}

// Works on argv itself, before any Args exists. In "lendra-admin stats --clc --pdf a.pdf", argv[1]
// is "stats" and the loop finds "--pdf" at index 3, so the answer is true. The argc test must stay
// first, or strcmp could be given the null that ends argv.
bool paintsPages(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "stats") != 0) return false;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0) return true;
    return false;
}

} // namespace collectioncmd
