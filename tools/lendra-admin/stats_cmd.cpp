/*
 * Turns the arguments of lendra-admin stats into statistics options, computes one report from the
 * working library, and prints it as text or writes it as CSV files. Parsing starts from the
 * defaults of thisYear and each option replaces its own part, so the last of a repeated option
 * counts. A usage error goes to standard error with the usage text and returns 64 before the
 * library is opened.
 */
#include "stats_cmd.h"
#include "connection.h"
#include "statistics.h"
#include "values.h"

#include <QDate>
#include <cstdio>

namespace statscmd {

namespace {
// Adds no line break, unlike err, so the text passed in must end its own lines.
void out(const QString& s) { std::fprintf(stdout, "%s", s.toUtf8().constData()); }
void err(const QString& s) { std::fprintf(stderr, "%s\n", s.toUtf8().constData()); }

int usageError(const QString& why)
{
    err(why);
    err(usage());
    return 64;
}
} // namespace

QString usage()
{
    return u"  lendra-admin stats [--from 日期] [--to 日期] [--top N] [--csv 文件夹 [--force]]\n"
           "      统计一段期间（默认今年 1 月 1 日到今天，排行前 20 名）的借阅：总览、每月借阅、图书类别、\n"
           "      读者类别、借阅排行、读者排行、从未借出的图书。不带 --csv 时以对齐的文字输出；\n"
           "      带 --csv 时在文件夹中（需要时新建）为每张表写一个 UTF-8 CSV 文件，如 总览.csv，\n"
           "      已有同名文件时不写任何文件，除非加 --force。\n"_qs;
}

int stats(const QStringList& args)
{
    const QDate today = QDate::currentDate();
    statistics::Options options = statistics::thisYear(today);
    QString folder;
    bool force = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--force"_qs) {
            force = true;
            continue;
        }
        if (a != u"--from"_qs && a != u"--to"_qs && a != u"--top"_qs && a != u"--csv"_qs)
            return usageError(u"不认识的参数“%1”"_qs.arg(a));
        if (i + 1 >= args.size()) return usageError(u"“%1”后面缺少值"_qs.arg(a));
        // Advancing i here keeps the loop from reading the value as an option of its own.
        const QString v = args[++i];
        if (a == u"--from"_qs || a == u"--to"_qs) {
            const auto day = values::parseDate(v);
            if (!day) return usageError(u"日期“%1”不正确（应为 YYYY-MM-DD，例如 2026-09-01）"_qs.arg(v));
            (a == u"--from"_qs ? options.from : options.to) = *day;
        } else if (a == u"--top"_qs) {
            bool ok = false;
            options.top = v.toInt(&ok);
            if (!ok || options.top < 1) return usageError(u"排行条数“%1”应为至少 1 的整数"_qs.arg(v));
        } else {
            folder = v;
        }
    }
    // Judged after the loop because --force may stand before --csv.
    if (force && folder.isEmpty()) return usageError(u"--force 只和 --csv 一起使用"_qs);
    // The options are checked together once all are read, so --from and --to may come in either
    // order.
    if (const QString why = statistics::refusal(options); !why.isEmpty()) return usageError(why);

    Connection conn;
    conn.open(Connection::workingLibraryText());
    const statistics::Report report = statistics::compute(conn, options);
    if (folder.isEmpty()) {
        out(statistics::toText(report));
        return 0;
    }
    const QStringList written = statistics::writeCsvFolder(report, folder, force);
    out(u"已把 %1 张统计表写入文件夹“%2”。\n"_qs.arg(written.size()).arg(folder));
    return 0;
}

} // namespace statscmd
