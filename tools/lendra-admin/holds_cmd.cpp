/*
 * Runs the four hold commands: place, list, cancel and expire. hold() takes the first argument as
 * the subcommand and passes the rest to its function, which checks them, opens the library and
 * lets the holds module do the work. The outcome comes back as a result object whose texts are
 * escaped before they are printed. A refusal by the library, such as a hold that cannot be placed,
 * goes to standard error and gives 1, while wrong arguments give 64.
 */
#include "holds_cmd.h"
#include "cli.h"
#include "connection.h"
#include "exchange.h"
#include "holds.h"
#include "textrules.h"

using namespace Qt::StringLiterals;

namespace holdscmd {

// The subcommands look up their help by two words, such as "hold place", while hold() uses "hold"
// alone; the entries must keep this wording for both to find them.
QString usage()
{
    return u"  lendra-admin hold place --reader 读者编号 --book 书籍编号\n"
           "      为读者预约这本书所属的书目（在架上有书、读者借着或已预约这种书、达到最多预约数、\n"
           "      读者类别不能借书时拒绝，什么也不写）。\n"
           "  lendra-admin hold list [--state 等待|到书|已取|过期|取消] [--csv 文件]\n"
           "      列出预约，最早的在前（不写 --state 时列出所有状态）：预约编号、读者编号、读者姓名、\n"
           "      书目编号、书名、状态、预约日期、保留至、书籍编号；用 --csv 写成 CSV 文件（不会覆盖已有的文件）。\n"
           "  lendra-admin hold cancel 预约编号\n"
           "      取消一个等待中或已到书的预约；为它保留的书给下一位预约的读者（没有人等时回到书架）。\n"
           "  lendra-admin hold expire\n"
           "      把保留至已过的预约改为过期，书给下一位预约的读者（程序每次启动时也会做）。\n"_s;
}

namespace {
// Builds one tab-separated line. Each cell is escaped before joining, so a title with a tab in it
// still fills one column.
QString line(const QStringList& cells)
{
    QStringList shown;
    for (const QString& c : cells) shown << textrules::escaped(c);
    return shown.join(u'\t');
}

// Opens the library and names lendra-admin as the user of the connection. It returns the object it
// was given, so a call can be written as holds::list(open(conn), state); the Connection stays the
// caller's and must outlive its use.
Connection& open(Connection& conn)
{
    conn.open(Connection::workingLibraryText());
    conn.setUser(u"lendra-admin"_s);
    return conn;
}

int place(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"hold place"_s),
                      {{u"--reader", cli::Args::Value}, {u"--book", cli::Args::Value}});
    a.expectPlain(0, 0);
    // Args checks only that options are known and have values, so the two required ones are tested
    // here. An empty value is treated like a missing one.
    if (a.value(u"--reader"_s).isEmpty() || a.value(u"--book"_s).isEmpty()) a.fail(u"请用 --reader 和 --book 给出读者编号和书籍编号"_s);
    Connection conn;
    const holds::PlaceResult r = holds::place(open(conn), a.value(u"--reader"_s), a.value(u"--book"_s));
    const QString said = textrules::escaped(r.message);
    // Any outcome other than Placed is a refusal: its message goes to standard error, and no hold
    // number is printed.
    if (r.outcome != holds::PlaceOutcome::Placed) {
        cli::err(said);
        return 1;
    }
    cli::out(said + u"（预约编号 %1）"_s.arg(r.holdId));
    return 0;
}

int list(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"hold list"_s),
                      {{u"--state", cli::Args::Value}, {u"--csv", cli::Args::Value}});
    a.expectPlain(0, 0);
    const QString state = a.value(u"--state"_s);
    // isNull tells "not given" from "given but empty": without --state the null is passed on and
    // all states are listed, while an empty value has to be among the known states like any other.
    if (!state.isNull() && !holds::states().contains(state))
        a.fail(u"状态“%1”无效：只能是 %2"_s.arg(textrules::escaped(state), holds::states().join(u"、"_s)));
    Connection conn;
    const std::vector<holds::Hold> rows = holds::list(open(conn), state);
    if (const QString file = a.value(u"--csv"_s); !file.isNull()) {
        exchange::writeFile(file, holds::toCsv(rows), false);
        cli::out(u"已把 %1 个预约写入“%2”。"_s.arg(rows.size()).arg(file));
        return 0;
    }
    cli::out(line(holds::listHeader()));
    for (const holds::Hold& h : rows) cli::out(line(holds::listCells(h)));
    return 0;
}

int cancel(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"hold cancel"_s), {});
    a.expectPlain(1, 1);
    bool ok = false;
    const qint64 id = a.plain().first().toLongLong(&ok);
    // Two ways to fail: "12a" does not parse, so ok is false; "0" and "-3" parse but are not
    // positive.
    if (!ok || id <= 0) a.fail(u"预约编号“%1”不是正整数"_s.arg(textrules::escaped(a.plain().first())));
    Connection conn;
    const holds::CancelResult r = holds::cancel(open(conn), id);
    if (r.outcome != holds::CancelOutcome::Cancelled) {
        cli::err(textrules::escaped(r.message));
        return 1;
    }
    cli::out(textrules::escaped(r.message));
    return 0;
}

int expire(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"hold expire"_s), {});
    a.expectPlain(0, 0);
    Connection conn;
    // The result holds two lists: the holds that expired and the books passed to a next reader.
    // Their sizes can differ, as a book nobody else waits for expires without being passed on.
    const holds::ExpireResult r = holds::expire(open(conn));
    for (const holds::Hold& h : r.expired)
        cli::out(textrules::escaped(u"预约 %1 过期：《%2》（%3 %4），保留至 %5"_s.arg(h.id).arg(h.title, h.readerNo, h.readerName,
                                                                                      h.keptUntil.toString(u"yyyy-MM-dd"_s))));
    for (const holds::Trap& t : r.passedOn) cli::out(textrules::escaped(holds::trapText(t)));
    cli::out(u"%1 个预约过期，%2 册书给了下一位预约的读者。"_s.arg(r.expired.size()).arg(r.passedOn.size()));
    return 0;
}
} // namespace

int hold(const QStringList& args)
{
    // With no arguments the subcommand is a null string and mid(1) gives an empty list, so nothing
    // matches below and the command ends with the usage alone.
    const QString sub = args.isEmpty() ? QString() : args.first();
    const QStringList rest = args.mid(1);
    if (sub == u"place"_s) return place(rest);
    if (sub == u"list"_s) return list(rest);
    if (sub == u"cancel"_s) return cancel(rest);
    if (sub == u"expire"_s) return expire(rest);
    // Prints the help for --help, else says why: both end the command.
    cli::Args(args, cli::entriesOf(usage(), u"hold"_s), {}).fail(sub.isEmpty() ? QString() : u"不认识的预约命令“%1”"_s.arg(textrules::escaped(sub)));
}

} // namespace holdscmd
