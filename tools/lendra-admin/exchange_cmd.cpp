/*
 * Runs the overdue, export and import commands: each checks its arguments, opens the library, lets
 * the exchange and overdue modules do the work and prints a summary. Results go to standard
 * output, while errors, usage and progress go to standard error, so output can be piped. The
 * functions return the process exit code: 0 for success, 1 for a refused import, 64 for wrong
 * usage. Exceptions are not caught here but pass to the caller.
 */
#include "exchange_cmd.h"
#include "connection.h"
#include "exchange.h"
#include "notices_cmd.h"
#include "overdue.h"
#include "textrules.h"

#include <QDate>
#include <cstdio>
#include <unistd.h>

namespace admincmd {

namespace {
void out(const QString& s) { std::fprintf(stdout, "%s\n", s.toUtf8().constData()); }
void err(const QString& s) { std::fprintf(stderr, "%s\n", s.toUtf8().constData()); }

// Percent on standard error, only for work large enough to notice.
exchange::Progress percent(const char* what)
{
    // A terminal gets one line redrawn at each new percent; a log or pipe gets separate lines, and
    // only at multiples of ten.
    const bool tty = isatty(STDERR_FILENO);
    // The last percent shown lives inside the returned closure, so each call of percent starts
    // afresh; -1 lets 0% be printed. At 10000 of 40000 rows p is 25, which a terminal shows and a
    // log skips. The callback returns true on every path.
    return [what, tty, shown = -1](qint64 done, qint64 total) mutable {
        if (total < 20000) return true;
        const int p = int(done * 100 / total);
        if (p == shown || (!tty && p % 10 != 0)) return true;
        shown = p;
        std::fprintf(stderr, tty ? "\r%s：%3d%%" : "%s：%d%%\n", what, p);
        if (tty && p == 100) std::fprintf(stderr, "\n");
        std::fflush(stderr);
        return true;
    };
}

int usageError()
{
    err(usage());
    return 64;
}
} // namespace

QString usage()
{
    return u"  lendra-admin overdue [--csv 文件]\n"
           "      列出应还日期已过的借阅（最早到期的在前）；用 --csv 写成 CSV 文件（不会覆盖已有的文件）。\n"
           "  lendra-admin overdue --notices 文件.pdf [--layout page|slips] [--group-by 工作单位]\n"
           "      把催还单写成 PDF 文件（不会覆盖已有的文件）：每页一张，或每页三张带裁剪线；\n"
           "      可按工作单位（班级）分组，每组从新的一页开始。\n"
           "  lendra-admin export 表名 文件 [--force] [--encoding utf-8|gb18030]\n"
           "      把一个表（图书类别、书籍信息、读者类别、读者信息、借阅信息）导出为 CSV（默认 UTF-8，\n"
           "      带 BOM；旧的电子表格程序用 --encoding gb18030）；文件已存在时只有加 --force 才覆盖。\n"
           "  lendra-admin import 表名 文件\n"
           "      从 CSV 文件（UTF-8 或 GB18030）导入图书类别、书籍信息、读者类别或读者信息；\n"
           "      任何一行不合格时什么也不写入，并列出每个不合格的行。"_qs;
}

int overdue(const QStringList& args)
{
    // The notices form has options of its own, so it gets the whole argument list before the
    // stricter check below.
    if (args.contains(u"--notices"_qs)) return overdueNotices(args);
    QString file;
    if (args.size() == 2 && args[0] == u"--csv"_qs) file = args[1];
    else if (!args.isEmpty()) return usageError();
    Connection conn;
    conn.open(Connection::libraryText());
    const auto loans = overdue::list(conn, QDate::currentDate());
    if (!file.isEmpty()) {
        // The final false stands where exportTable passes its --force flag; the usage text
        // promises that this command overwrites no file.
        exchange::writeFile(file, overdue::toCsv(loans), false);
        out(u"已把 %1 条逾期记录写入“%2”。"_qs.arg(loans.size()).arg(file));
        return 0;
    }
    // Tab-separated for scripts: a stored tab, line break or escape
    // sequence is written escaped, so it can neither shift a column, fake
    // a row nor reach the terminal.
    out(overdue::columns().join(u'\t'));
    for (const auto& l : loans) {
        QStringList f = overdue::fields(l);
        for (QString& v : f) v = textrules::escaped(v);
        out(f.join(u'\t'));
    }
    out(u"共 %1 条逾期记录"_qs.arg(loans.size()));
    return 0;
}

int exportTable(const QStringList& args)
{
    QStringList plain;
    bool force = false;
    // UTF-8 with a byte order mark is the default, and naming utf-8 or utf8 explicitly selects the
    // same encoding.
    csv::Encoding encoding = csv::Encoding::Utf8Bom;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--force"_qs) {
            force = true;
        } else if (a == u"--encoding"_qs && i + 1 < args.size()) {
            // Taking the value advances i, so the encoding name is not collected as a table or
            // file name. Case is ignored.
            const QString e = args[++i].toLower();
            if (e == u"gb18030"_qs) encoding = csv::Encoding::Gb18030;
            else if (e == u"utf-8"_qs || e == u"utf8"_qs) encoding = csv::Encoding::Utf8Bom;
            else return usageError();
        } else {
            plain << a;
        }
    }
    if (plain.size() != 2) return usageError();
    Connection conn;
    conn.open(Connection::libraryText());
    const qint64 rows = exchange::exportTable(conn, plain[0], plain[1], force, percent("导出进度"), encoding);
    // The path is filled in together with the encoding in the last call, so a percent sign and
    // digit inside a file name are not taken for a placeholder.
    out(u"已把“%1”的 %2 行导出到“%3”（%4）。"_qs.arg(plain[0]).arg(rows).arg(plain[1], csv::encodingName(encoding)));
    return 0;
}

int importTable(const QStringList& args)
{
    if (args.size() != 2) return usageError();
    Connection conn;
    conn.open(Connection::libraryText());
    // Import has two steps: the whole file is checked into a plan first, and write runs only if
    // the plan has no problems. One bad row therefore stops the import before anything is written.
    const exchange::Plan plan = exchange::prepareFile(conn, args[0], args[1], percent("检查进度"));
    if (!plan.ok()) {
        // These lines can quote text from the file, so they are escaped before they reach the
        // terminal.
        for (const QString& line : exchange::describe(plan.problems)) err(textrules::escaped(line));
        err(u"有 %1 行不合格，什么也没有导入。"_qs.arg(plan.refused));
        return 1;
    }
    exchange::write(conn, plan, percent("导入进度"));
    out(u"已从“%1”（%2）向“%3”导入 %4 行。"_qs.arg(args[1], csv::encodingName(plan.encoding), plan.table)
            .arg(plan.rowCount));
    return 0;
}

} // namespace admincmd
