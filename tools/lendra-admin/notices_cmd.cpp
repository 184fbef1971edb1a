/*
 * Writes reminder notices for overdue loans to a PDF. paintsPages() is asked about the raw
 * arguments first, because the kind of Qt application must be settled before pages are painted.
 * overdueNotices() then checks its options, opens the library, gathers the overdue loans by reader
 * and writes the file.
 */
#include "notices_cmd.h"
#include "cli.h"
#include "exchange_cmd.h"
#include "connection.h"
#include "dberror.h"
#include "notices.h"
#include "overdue.h"

#include <QDate>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace admincmd {

namespace {
using cli::out;
} // namespace

bool paintsPages(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "overdue") != 0) return false;
    // pages::handsOff() repeats this test for the lean build, so the two have to change together.
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--notices") == 0) return true;
    return false;
}

int overdueNotices(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"overdue"_s),
                      {{u"--notices", cli::Args::Value}, {u"--layout", cli::Args::Value}, {u"--group-by", cli::Args::Value}});
    a.expectPlain(0, 0);
    const QString file = a.value(u"--notices"_s);
    notices::Options options;
    if (a.has(u"--layout"_s)) {
        const QString value = a.value(u"--layout"_s);
        if (value == u"page"_s) options.layout = notices::Layout::Page;
        else if (value == u"slips"_s) options.layout = notices::Layout::Slips;
        else a.fail(u"版式“%1”不对：应当是 page（每页一张）或 slips（每页三张）。"_s.arg(value));
    }
    if (a.has(u"--group-by"_s)) {
        const QString value = a.value(u"--group-by"_s);
        if (value != u"工作单位"_s) a.fail(u"只能按“工作单位”分组，不能按“%1”。"_s.arg(value));
        options.groupByUnit = true;
    }
    // The last option check; a usage error never gets as far as opening the library.
    if (file.isEmpty()) a.fail(u"缺少 --notices 文件。"_s);

    Connection conn;
    conn.open(Connection::libraryText());
    options.today = QDate::currentDate();
    options.library = notices::letterhead(conn);
    const auto readers = overdue::notices(overdue::list(conn, options.today));
    // Nothing overdue counts as success. Returning before writePdf() means that no empty PDF is
    // made.
    if (readers.empty()) {
        out(u"没有逾期未还的借阅，没有写入“%1”。"_s.arg(file));
        return 0;
    }
    const notices::Outcome done = notices::writePdf(file, readers, options, cli::Percent(u"催还单"_s, 1000));
    out(u"已把 %1 位读者的催还单（%2 页）写入“%3”。"_s.arg(done.notices).arg(done.pages).arg(file));
    return 0;
}

} // namespace admincmd
