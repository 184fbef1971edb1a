/*
 * Turns the overdue loans into a PDF of reminder notices. overdueNotices reads its arguments as
 * name and value pairs, then opens the library, builds the list of readers and passes it to
 * notices::writePdf with a callback that reports progress on stderr. Wrong arguments end the
 * command before the library is opened.
 */
#include "notices_cmd.h"
#include "connection.h"
#include "dberror.h"
#include "notices.h"
#include "overdue.h"

#include <QDate>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace admincmd {

namespace {
void out(const QString& s) { std::fprintf(stdout, "%s\n", s.toUtf8().constData()); }

int usageError(const QString& why)
{
    std::fprintf(stderr, "%s\n用法：lendra-admin overdue --notices 文件.pdf [--layout page|slips] [--group-by 工作单位]\n",
                 why.toUtf8().constData());
    return 64;
}
} // namespace

// pages::handsOff makes the same test for overdue --notices; the two have to agree.
bool paintsPages(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "overdue") != 0) return false;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--notices") == 0) return true;
    return false;
}

int overdueNotices(const QStringList& args)
{
    QString file;
    notices::Options options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Checked before the name is looked at, so an unknown last word is also reported as
        // lacking a value.
        if (i + 1 >= args.size()) return usageError(u"“%1”后面缺少值。"_qs.arg(a));
        const QString& value = args[++i];
        // A second --notices fails the isEmpty test and ends in the unknown-argument error.
        if (a == u"--notices"_qs && file.isEmpty()) {
            file = value;
        } else if (a == u"--layout"_qs) {
            if (value == u"page"_qs) options.layout = notices::Layout::Page;
            else if (value == u"slips"_qs) options.layout = notices::Layout::Slips;
            else return usageError(u"版式“%1”不对：应当是 page（每页一张）或 slips（每页三张）。"_qs.arg(value));
        } else if (a == u"--group-by"_qs) {
            if (value != u"工作单位"_qs) return usageError(u"只能按“工作单位”分组，不能按“%1”。"_qs.arg(value));
            options.groupByUnit = true;
        } else {
            return usageError(u"不认识的参数“%1”。"_qs.arg(a));
        }
    }
    if (file.isEmpty()) return usageError(u"缺少 --notices 文件。"_qs);

    Connection conn;
    conn.open(Connection::libraryText());
    // The date is read once, so the list and the options carry the same day even when the run
    // passes midnight.
    options.today = QDate::currentDate();
    options.library = notices::letterhead(conn);
    const auto readers = overdue::notices(overdue::list(conn, options.today));
    // Leaves before writePdf, so with nothing overdue the file is not touched and the command
    // still succeeds.
    if (readers.empty()) {
        out(u"没有逾期未还的借阅，没有写入“%1”。"_qs.arg(file));
        return 0;
    }
    const bool tty = isatty(STDERR_FILENO);
    int shown = -1;
    const notices::Outcome done =
        notices::writePdf(file, readers, options, [&](qint64 n, qint64 total) {
            if (total < 1000) return true;
            const int p = int(n * 100 / total);
            // p is a whole percent: 457 of 2000 gives 45700 / 2000 = 22. A terminal redraws each
            // new value in place; other output gets only multiples of ten, so 22 is skipped there.
            if (p == shown || (!tty && p % 10 != 0)) return true;
            shown = p;
            std::fprintf(stderr, tty ? "\r催还单：%3d%%" : "催还单：%d%%\n", p);
            if (tty && p == 100) std::fprintf(stderr, "\n");
            std::fflush(stderr);
            return true;
        });
    out(u"已把 %1 位读者的催还单（%2 页）写入“%3”。"_qs.arg(done.notices).arg(done.pages).arg(file));
    return 0;
}

} // namespace admincmd
