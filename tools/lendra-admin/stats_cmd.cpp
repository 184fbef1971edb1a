/*
 * Turns the command's arguments into statistics options, has the report computed and either prints
 * it as text or writes it as CSV files. The options start as this year's defaults, and the
 * arguments overwrite single fields. The argument checks come before the library is opened and
 * rely on fail() not returning. Without a --csv folder the text goes to standard output; with one,
 * only a summary line does.
 */
#include "stats_cmd.h"
#include "cli.h"
#include "connection.h"
#include "statistics.h"
#include "values.h"

#include <QDate>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace statscmd {

namespace {
void out(const QString& s) { std::fprintf(stdout, "%s", s.toUtf8().constData()); }
} // namespace

QString usage()
{
    return u"  lendra-admin stats [--from 日期] [--to 日期] [--top N] [--csv 文件夹 [--force]]\n"
           "      统计一段期间（默认今年 1 月 1 日到今天，排行前 20 名）的借阅：总览、每月借阅、图书类别、\n"
           "      读者类别、借阅排行、读者排行、从未借出的图书。不带 --csv 时以对齐的文字输出；\n"
           "      带 --csv 时在文件夹中（需要时新建）为每张表写一个 UTF-8 CSV 文件，如 总览.csv，\n"
           "      已有同名文件时不写任何文件，除非加 --force。\n"
           "  lendra-admin stats --clc [--pupils 读者类别]… [--copies-over N] [--unlent-years N] [--published-before 年份]\n"
           "                    [--csv 文件夹] [--xlsx 文件] [--pdf 文件] [--force]\n"
           "      教育局要的馆藏统计：按中图法大类（T 类含二级类）的种数、册数、金额、无价格册数，年度新增，\n"
           "      生均藏书（册数除以 --pupils 所列读者类别的人数；不给时用统计窗口中选定的类别），复本（多于 N 册的书目，默认 3），\n"
           "      剔旧候选（某年以前出版、N 年内没有借出的书，默认十年前出版、5 年没借）。\n"
           "      --csv 每张表写一个 CSV 文件，--xlsx 写成一个工作簿，--pdf 写成 A4 的 PDF。\n"_s;
}

int stats(const QStringList& args)
{
    const QDate today = QDate::currentDate();
    statistics::Options options = statistics::thisYear(today);
    const cli::Args a(args, cli::entriesOf(usage(), u"stats"_s),
                      {{u"--from", cli::Args::Value}, {u"--to", cli::Args::Value}, {u"--top", cli::Args::Value},
                       {u"--csv", cli::Args::Value}, {u"--force", cli::Args::Flag}});
    a.expectPlain(0, 0);
    // Either end may be given alone; the other keeps its default, so --from 2026-03-01 leaves the
    // end date that thisYear() set.
    for (const QString& option : {u"--from"_s, u"--to"_s}) {
        if (!a.has(option)) continue;
        const QString v = a.value(option);
        const auto day = values::parseDate(v);
        if (!day) a.fail(u"日期“%1”不正确（应为 YYYY-MM-DD，例如 2026-09-01）"_s.arg(v));
        (option == u"--from"_s ? options.from : options.to) = *day;
    }
    if (a.has(u"--top"_s)) {
        bool ok = false;
        // Text such as abc fails through ok, while 0 converts and is caught by the lower bound.
        options.top = a.value(u"--top"_s).toInt(&ok);
        if (!ok || options.top < 1) a.fail(u"排行条数“%1”应为至少 1 的整数"_s.arg(a.value(u"--top"_s)));
    }
    const QString folder = a.value(u"--csv"_s);
    const bool force = a.has(u"--force"_s);
    // An empty folder name counts as no --csv, so --csv "" with --force is refused too.
    if (force && folder.isEmpty()) a.fail(u"--force 只和 --csv 一起使用"_s);
    // Asked only now, when both dates and the row count are final.
    if (const QString why = statistics::refusal(options); !why.isEmpty()) a.fail(why);

    Connection conn;
    conn.open(Connection::workingLibraryText());
    const statistics::Report report = statistics::compute(conn, options);
    if (folder.isEmpty()) {
        out(statistics::toText(report));
        return 0;
    }
    const QStringList written = statistics::writeCsvFolder(report, folder, force);
    out(u"已把 %1 张统计表写入文件夹“%2”。\n"_s.arg(written.size()).arg(folder));
    return 0;
}

} // namespace statscmd
