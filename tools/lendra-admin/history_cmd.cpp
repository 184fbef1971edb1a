/*
 * Upgrades the library's schema and lists, exports or blanks the lending history. upgrade picks
 * the file or the server path from the connection text and prints the report it gets back. history
 * has two modes that never mix: a filtered search that only reads, and --anonymize-before, which
 * changes rows inside a transaction or, with --dry-run, merely counts them. The arguments and
 * dates are checked before history opens its connection.
 */
#include "history_cmd.h"
#include "admin.h"
#include "cli.h"
#include "connection.h"
#include "exchange.h"
#include "history.h"
#include "textrules.h"
#include "upgrade.h"
#include "values.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace historycmd {

namespace {
using cli::out;

// Reads the date of one option. A bad date throws DbError and not Args::fail, so the message names
// the option without the usage text after it.
QDate dateArg(const QString& option, const QString& text)
{
    const std::optional<QDate> d = values::parseDate(text);
    if (!d) throw DbError(u"%1 的日期“%2”无效，请按照 yyyy-mm-dd 格式输入"_s.arg(option, textrules::escaped(text)));
    return *d;
}
} // namespace

QString usage()
{
    return u"  lendra-admin upgrade\n"
           "      把当前目录的图书馆（lendra.mdb，或 lendra.connection 所指的数据库服务器）升级到本程序的架构版本：\n"
           "      先完整检查，再备份为 lendra.mdb.v旧版本-日期-时间.bak（服务器：lendra-server-before-upgrade-日期-时间.mdb），\n"
           "      然后在一个事务中完成全部步骤。已是当前版本时什么也不改。\n"
           "  lendra-admin history [--reader 编号] [--book 编号] [--from 日期] [--to 日期] [--csv 文件]\n"
           "      列出借阅历史（已归还的借阅，借书日期最新的在前），可按读者、图书和借书日期筛选；\n"
           "      用 --csv 写成 CSV 文件（不会覆盖已有的文件）。\n"
           "  lendra-admin history --anonymize-before 日期 [--dry-run]\n"
           "      把该日期以前归还的借阅历史中的读者编号和读者姓名清空（按图书、类别的统计不受影响）；\n"
           "      日期不能晚于今天。用 --dry-run 只数出会清空多少条，什么也不改。"_s;
}

int upgrade(const QStringList& args)
{
    // The Args object is needed only for its checks: with no options declared and no plain
    // arguments allowed, anything after "upgrade" except a help request ends the command with 64.
    cli::Args(args, cli::entriesOf(usage(), u"upgrade"_s), {}).expectPlain(0, 0);
    const QString text = Connection::workingLibraryText();
    // An empty server name means the library is a file, and upgradeFile gets the path taken from
    // the connection text; otherwise upgradeServer gets the whole text.
    const admin::UpgradeReport r = Connection::serverOf(text).isEmpty()
                                       ? admin::upgradeFile(Connection::dataSource(Connection::libraryText()))
                                       : admin::upgradeServer(text);
    for (const QString& line : r.lines) out(textrules::escapedLines(line));
    // A version may add tables: the desks' role needs its rights on them too.
    if (!Connection::serverOf(text).isEmpty())
        for (const QString& line : admin::deskGrantsText(Connection::schemaOf(text))) out(line);
    return 0;
}

int history(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"history"_s),
                      {{u"--reader", cli::Args::Value}, {u"--book", cli::Args::Value}, {u"--from", cli::Args::Value},
                       {u"--to", cli::Args::Value}, {u"--csv", cli::Args::Value}, {u"--anonymize-before", cli::Args::Value},
                       {u"--dry-run", cli::Args::Flag}});
    a.expectPlain(0, 0);
    history::Filter f;
    f.readerNo = a.value(u"--reader"_s);
    f.bookNo = a.value(u"--book"_s);
    // The dates are parsed only when given, because dateArg throws on text that is not a date; an
    // absent option leaves that end of the filter as Filter sets it.
    if (a.has(u"--from"_s)) f.from = dateArg(u"--from"_s, a.value(u"--from"_s));
    if (a.has(u"--to"_s)) f.to = dateArg(u"--to"_s, a.value(u"--to"_s));
    const QString csvFile = a.value(u"--csv"_s);
    std::optional<QDate> anonymize;
    if (a.has(u"--anonymize-before"_s)) anonymize = dateArg(u"--anonymize-before"_s, a.value(u"--anonymize-before"_s));
    // Decides how many arguments the next check allows with --anonymize-before: the option and its
    // date make 2, and --dry-run makes 3. Adding "--book 5" to a dry run gives 5 and is refused.
    // Counting the raw arguments also covers an option added later, with no list of names to
    // maintain. --dry-run without --anonymize-before is refused as well.
    const bool dryRun = a.has(u"--dry-run"_s);
    // Blanking goes with nothing else, so no one takes a filter for its scope.
    if (anonymize ? args.size() != (dryRun ? 3 : 2) : dryRun)
        a.fail(anonymize ? u"--anonymize-before 不能和其他条件一起使用"_s : u"--dry-run 只和 --anonymize-before 一起使用"_s);
    // A day after today would blank loans returned today too, and is
    // always a slip of the keyboard: no return lies in the future.
    if (anonymize && *anonymize > QDate::currentDate())
        throw DbError(u"--anonymize-before 的日期 %1 晚于今天（%2），什么也没有改"_s.arg(
            values::formatDate(*anonymize), values::formatDate(QDate::currentDate())));
    Connection conn;
    conn.open(Connection::workingLibraryText());
    if (anonymize) {
        const QString day = values::formatDate(*anonymize);
        // Counts with the same date the real run would use and returns before a transaction is
        // begun.
        if (dryRun) {
            out(u"会清空 %1 条在 %2 以前归还的借阅历史中的读者编号和读者姓名（--dry-run：什么也没有改）。"_s
                    .arg(history::countAnonymizable(conn, *anonymize))
                    .arg(day));
            return 0;
        }
        Transaction tx(conn);
        const int n = history::anonymizeBefore(conn, *anonymize);
        // Has to precede reclaim, which is called on the history table after the blanking is
        // committed, and only if at least one row changed.
        tx.commit();
        if (n > 0) conn.reclaim(history::kHistoryTable);
        out(u"已清空 %1 条在 %2 以前归还的借阅历史中的读者编号和读者姓名。"_s.arg(n).arg(day));
        return 0;
    }
    // Both outputs below come from this one result, so the CSV file and the listing hold the same
    // loans.
    const std::vector<history::Row> rows = history::find(conn, f);
    if (!csvFile.isEmpty()) {
        exchange::writeFile(csvFile, history::toCsv(rows), false);
        out(u"已把 %1 条借阅历史写入“%2”。"_s.arg(rows.size()).arg(csvFile));
        return 0;
    }
    // Tab-separated, every stored text escaped, as the other listings.
    out(history::columns().join(u'\t'));
    for (const history::Row& r : rows) {
        // texts() gives the cells of one row; they are escaped one by one before joining, so the
        // only tabs in a line are the separators.
        QStringList t = r.texts();
        for (QString& v : t) v = textrules::escaped(v);
        out(t.join(u'\t'));
    }
    out(u"共 %1 条借阅历史"_s.arg(rows.size()));
    return 0;
}

} // namespace historycmd
