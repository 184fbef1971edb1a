// lendra-admin: creates, fills, checks, backs up and restores a library file.
#include "admin.h"
#include "cli.h"
#include "exchange_cmd.h"
#include "repair.h"
#include "history_cmd.h"
#include "stocktake_cmd.h"
#include "labels_cmd.h"
#include "catalogue_cmd.h"
#include "notices_cmd.h"
#include "pages_handoff.h"
#include "stats_cmd.h"
#include "titles_cmd.h"
#include "schoolyear_cmd.h"
#include "collection_cmd.h"
#include "readerpin_cmd.h"
#include "holds_cmd.h"
#include "connection.h"
#include "password.h"
#include "textrules.h"

#include <QFileInfo>

#include <string.h>

#include <QCoreApplication>
#ifndef LENDRA_ADMIN_LEAN
#include <QGuiApplication>
#endif
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// A bare file name, so it resolves against the current directory. The commands below that work on
// the library file all pass this one name, and refuseExistingLibrary() looks for it too.
const char* kLibrary = "lendra.mdb";

using cli::err;
using cli::out;

// The entries of the commands that main.cpp runs itself.
QString ownUsage()
{
    return u"  lendra-admin init [--user 用户名] [--password-stdin]\n"
        "      在当前目录创建新的图书馆数据库 lendra.mdb（不会覆盖已有的文件），\n"
        "      并建立第一个账号（权限 system，默认用户名 admin）。\n"
        "      密码在终端上输入（不回显）；用 --password-stdin 从标准输入读一行；\n"
        "      不在终端上运行时生成一个随机密码并只显示这一次。\n"
        "  lendra-admin demo     向当前目录中空的 lendra.mdb 填入演示数据\n"
        "  lendra-admin check    检查 lendra.mdb 的完整性及借阅记录、借出标记与已借数量是否一致（只读）\n"
        "  lendra-admin check --repair\n"
        "      先备份，再按借阅记录重新计算每本书的借出标记和每位读者的已借数量、按书籍信息重建图书检索词（一个事务），逐条列出改动。\n"
        "  lendra-admin backup 文件\n"
        "      把 lendra.mdb 备份到新文件（程序开着时也可以备份；不会覆盖已有的文件），\n"
        "      并检查备份的完整性。\n"
        "  lendra-admin init --server 连接字符串 [--schema 模式] [--user 用户名] [--password-stdin]\n"
        "      在数据库服务器上一个已有的空数据库中建立图书馆（六张表和第一个账号，一个事务），\n"
        "      并在当前目录写入 lendra.connection。连接字符串中不能写密码（请用 ~/.pgpass）。\n"
        "      --schema：图书馆所在的已有模式（默认 public），写进 lendra.connection 的一行 schema=模式。\n"
        "  lendra-admin migrate 连接字符串 [--schema 模式]\n"
        "      把当前目录的 lendra.mdb（先检查）整个迁移到服务器上一个空的数据库，借阅编号不变；\n"
        "      然后写入 lendra.connection，并把 lendra.mdb 改名为 lendra.mdb.migrated。\n"
        "  有 lendra.connection 时，demo、check、backup 作用于它所指的数据库服务器；\n"
        "      backup 从一个快照写出图书馆数据库文件，restore、check 和程序都能打开它。\n"
        "  lendra-admin restore 文件\n"
        "      用备份文件替换 lendra.mdb（须先关闭 lendra 程序），\n"
        "      原来的文件保存为 lendra.mdb.bak（该文件已存在时拒绝恢复）。\n"
        "      有 lendra.connection 时替换服务器上的全部数据（一个事务）：其他程序连着该数据库时拒绝，\n"
        "      先把服务器上原来的图书馆备份到 lendra-server-before-restore-日期-时间.mdb。"_s;
}

// The whole usage text: every command's entries, one after the other.
QString fullUsage()
{
    // Every subcommand's usageOf() searches this joined text, so a command whose entries are left
    // out here would have none to show for its own --help or usage errors.
    QStringList parts = {ownUsage(), admincmd::usage(), historycmd::usage()};
#ifndef LENDRA_ADMIN_LEAN
    // The lean build leaves out the labels and stocktake entries. Its usage() hands over to the
    // full program, which prints the whole text, so these lines are not lost to the user.
    parts << labelscmd::usage();
#endif
    parts << catcmd::usage() << statscmd::usage() << schoolyearcmd::usage() << titlescmd::usage() << collectioncmd::usage()
          << readerpincmd::usage() << holdscmd::usage();
#ifndef LENDRA_ADMIN_LEAN
    parts << stocktakecmd::usage();
#endif
    // Some modules end their text with a newline and others, like ownUsage(), do not. Stripping
    // them all first lets the join put exactly one newline between entries, with no blank lines.
    for (QString& p : parts)
        while (p.endsWith(u'\n')) p.chop(1);
    return parts.join(u'\n');
}

// The entries of one command, for its --help and its usage errors.
QString usageOf(const char16_t* command) { return cli::entriesOf(fullUsage(), QString::fromUtf16(command)); }

// Help that was asked for goes to stdout with status 0, so it can be piped. A missing or unknown
// command gets the same text on stderr with status 64, the conventional code for a usage error.
int usage(bool asked = false)
{
#ifdef LENDRA_ADMIN_LEAN
    Q_UNUSED(asked);
    return pages::handOff(); // the whole text, with the painting commands' lines
#else
    std::fprintf(asked ? stdout : stderr, "用法：\n%s\n", fullUsage().toUtf8().constData());
    return asked ? 0 : 64;
#endif
}

// A password line, read into a buffer that is wiped when it goes. The room
// reserved up front keeps getline from leaving copies behind as it grows.
struct Line {
    std::string text;
    bool read = false; // false: the input ended before any line
    Line() { text.reserve(4096); }
    // explicit_bzero is used because a plain memset on a buffer about to be freed may be optimised
    // away as a dead store.
    ~Line() { explicit_bzero(text.data(), text.size()); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
};

void readLine(Line& line)
{
    // getline fails only when it could take nothing at all. An empty line still sets read to true
    // with empty text, and so does a last line without its newline; init() relies on this
    // difference for its two error messages.
    line.read = static_cast<bool>(std::getline(std::cin, line.text));
    // Input with Windows line ends leaves a carriage return behind: "abc\r\n" arrives as "abc\r"
    // and must become "abc", or the stored password would not match what the user types later.
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
}

void readHidden(const char* prompt, Line& line)
{
    // The prompt goes to stderr, so stdout carries only results even when it is redirected.
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    termios old{};
    // tcgetattr fails when stdin is not a terminal. The line is then read without touching any
    // settings, and old must not be written back.
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the prompt
        // do not become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    readLine(line);
    if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // With echo off the user's Enter did not move the cursor, so the line is ended here.
    std::fprintf(stderr, "\n");
}

// A server library is made only where no library is named yet.
void refuseExistingLibrary()
{
    // Either file is enough to stop. The DbError reaches main(), which prints it and exits with 2.
    for (const QString& f : {Connection::serverFileName(), QString::fromUtf8(kLibrary)})
        if (QFileInfo::exists(f))
            throw DbError(u"当前目录中已有“%1”，没有做任何修改"_s.arg(QFileInfo(f).absoluteFilePath()));
}

// The server named by lendra.connection, or empty when the library is the file.
QString workingServer() { return Connection::serverOf(Connection::workingLibraryText()); }

int migrate(const QStringList& args)
{
    const cli::Args a(args, usageOf(u"migrate"), {{u"--schema", cli::Args::Value}});
    a.expectPlain(1, 1);
    const QString conninfo = a.plain()[0];
    const QString schemaName = a.has(u"--schema"_s) ? a.value(u"--schema"_s) : Connection::defaultSchema();
    Connection::checkConninfo(conninfo);
    Connection::checkSchemaName(schemaName);
    // Tested before any row is copied, since a successful migration ends by writing this file.
    // refuseExistingLibrary() would not do here: it also rejects lendra.mdb, which is the source
    // of the migration.
    if (QFileInfo::exists(Connection::serverFileName()))
        throw DbError(u"当前目录中已有“%1”，没有做任何修改"_s.arg(QFileInfo(Connection::serverFileName()).absoluteFilePath()));
    const qint64 rows = admin::migrate(QString::fromUtf8(kLibrary), conninfo, schemaName);
    out(u"已把 lendra.mdb 的 %1 行迁移到数据库服务器，并写入 lendra.connection；原来的文件改名为 lendra.mdb.migrated。"_s.arg(rows));
    return 0;
}

// Works in a fixed order: options, then the server checks, the user name, the password, and only
// then the library. Whatever can be refused cheaply is refused before the user types a password,
// and nothing is created until one has been accepted.
int init(const QStringList& args)
{
    const cli::Args a(args, usageOf(u"init"),
                      {{u"--user", cli::Args::Value}, {u"--server", cli::Args::Value}, {u"--schema", cli::Args::Value},
                       {u"--password-stdin", cli::Args::Flag}});
    a.expectPlain(0, 0);
    const QString user = a.has(u"--user"_s) ? a.value(u"--user"_s) : u"admin"_s;
    // An empty server string means the library is a file; both tests of server below depend on
    // that.
    const QString server = a.value(u"--server"_s);
    const QString schemaName = a.has(u"--schema"_s) ? a.value(u"--schema"_s) : Connection::defaultSchema();
    const bool fromStdin = a.has(u"--password-stdin"_s);
    if (!server.isEmpty()) {
        // Checked before any password is asked for: nothing is written here.
        Connection::checkConninfo(server);
        Connection::checkSchemaName(schemaName);
        refuseExistingLibrary();
    }
    // Trimming serves only this test. A name of blanks is refused, but a name with blanks around
    // it is passed on as typed.
    if (user.trimmed().isEmpty()) {
        err(u"用户名不能为空"_s);
        return 64;
    }
    QString pw;
    bool generated = false;
    // There are three sources. The flag reads one line without a prompt, even on a terminal; a
    // terminal asks twice; anything else generates a password. So "echo x | lendra-admin init"
    // leaves x unread and prints a random password, because the flag is missing.
    if (fromStdin || isatty(STDIN_FILENO)) {
        // This a hides the cli::Args a above for the rest of the block, so any option needed in
        // here has to be read beforehand, as fromStdin is.
        Line a;
        if (fromStdin) {
            readLine(a);
        } else {
            Line b;
            readHidden("密码：", a);
            readHidden("再次输入密码：", b);
            if (a.text != b.text) {
                err(u"两次密码不一致，没有创建图书馆数据库"_s);
                return 1;
            }
        }
        pw = QString::fromStdString(a.text);
        // No account may be made with an empty password, which anybody could type.
        if (!a.read || pw.trimmed().isEmpty()) {
            err(a.read ? u"密码为空，没有创建图书馆数据库。请输入一个不为空的密码。"_s
                       : u"没有读到密码（标准输入没有任何一行），没有创建图书馆数据库。"_s);
            // The wipeLater guard does not exist yet at this point, so this early return has to
            // wipe pw itself.
            password::wipe(pw);
            return 1;
        }
    } else {
        pw = password::generate();
        generated = true;
    }
    // From here on pw is wiped on every way out of the function, including a DbError thrown while
    // the library is being made. The guard holds a reference, so it must be declared after pw in
    // order to be destroyed before it.
    struct Wipe {
        QString& s;
        ~Wipe() { password::wipe(s); }
    } wipeLater{pw};
    if (!server.isEmpty()) {
        admin::createServerLibrary(server, user, pw, schemaName);
        // Written only after the library exists on the server. If createServerLibrary() throws, no
        // lendra.connection is left behind to name a server without a library.
        admin::writeConnectionFile(server, schemaName);
        out(u"已在数据库服务器上建立图书馆，账号“%1”（权限 system），并写入 lendra.connection。"_s.arg(user));
        for (const QString& line : admin::deskGrantsText(schemaName)) out(line);
    } else {
        admin::createLibrary(QString::fromUtf8(kLibrary), user, pw);
        out(u"已创建图书馆数据库 lendra.mdb，账号“%1”（权限 system）。"_s.arg(user));
    }
    // Reached only when the library has been made. On failure an exception has already left the
    // function, so no password is shown for an account that does not exist.
    if (generated) out(u"生成的密码（只显示这一次，请记下）：%1"_s.arg(pw));
    return 0;
}

int demo(const QStringList& args)
{
    cli::Args(args, usageOf(u"demo"), {}).expectPlain(0, 0);
    Connection conn;
    conn.open(Connection::workingLibraryText());
    admin::fillDemo(conn);
    // The counts are fixed text, not results of fillDemo(); a change to the demo data has to be
    // repeated here.
    out(u"已填入演示数据：3 个图书类别、30 本图书、3 个读者类别、10 位读者和几条借阅记录。"_s);
    return 0;
}

// Runs for check --repair. It ends with 0 whether or not anything was changed, while a plain check
// reports inconsistencies through its status.
int repair()
{
    const admin::RepairReport r = admin::repairWorkingLibrary();
    out(u"已先把图书馆备份到“%1”，完整性检查通过。"_s.arg(r.backup));
    for (const QString& c : r.changes) out(u"已改正："_s + textrules::escaped(c));
    out(r.changes.isEmpty() ? u"借出标记与已借数量都与借阅记录一致，没有做任何修改。"_s
                            : u"共改正 %1 处，都在一个事务中完成。"_s.arg(r.changes.size()));
    return 0;
}

int check(const QStringList& args)
{
    const cli::Args a(args, usageOf(u"check"), {{u"--repair", cli::Args::Flag}});
    a.expectPlain(0, 0);
    // Decided before a connection is opened, because repairWorkingLibrary() takes no connection
    // and finds the library itself.
    if (a.has(u"--repair"_s)) return repair();
    const QString server = workingServer();
    Connection conn;
    // The connection is opened only for a server. For a file it stays closed and admin::check() is
    // given the file name instead, so conn must not be used further down without testing server.
    if (!server.isEmpty()) conn.open(Connection::workingLibraryText(), Connection::FullCheck::Now, Connection::Versions::Known);
    const admin::CheckReport r = server.isEmpty() ? admin::check(QString::fromUtf8(kLibrary)) : admin::check(conn);
    for (const QString& n : r.notes) out(n);
    out(u"完整性检查："_s + r.integrity);
    for (const QString& p : r.problems) out(u"不一致："_s + textrules::escaped(p));
    if (!r.problems.isEmpty()) out(admin::repairHint());
    if (r.ok()) out(u"借阅记录、借出标记与已借数量一致。"_s);
    // Status 1 means the check ran and the library did not pass. A check that could not run throws
    // instead and ends with 2 in main(), so scripts can tell the two apart.
    return r.ok() ? 0 : 1;
}
int backup(const QStringList& args)
{
    const cli::Args a(args, usageOf(u"backup"), {});
    a.expectPlain(1, 1);
    const QString file = a.plain()[0];
    // With a server named, the file branch below is never reached, so a lendra.mdb lying in the
    // same directory is not what gets backed up.
    if (const QString server = workingServer(); !server.isEmpty()) {
        Connection conn;
        conn.open(Connection::workingLibraryText(), Connection::FullCheck::Now, Connection::Versions::Known);
        admin::backupServer(conn, file);
        out(u"已把数据库服务器上的图书馆备份到“%1”（图书馆数据库文件），完整性检查通过。"_s.arg(file));
        return 0;
    }
    // Progress only for files that take noticeable time (over 16 MB, in pages).
    cli::Percent percent(u"备份进度"_s, 4096);
    // Captures percent by reference, so percent has to outlive the call to admin::backup(). The
    // numbers are pages: the limit of 4096 pages at 4 KB each is the 16 MB mentioned above.
    auto progress = [&](int done, int total) { percent(done, total); };
    admin::backup(QString::fromUtf8(kLibrary), file, progress);
    out(u"已把 lendra.mdb 备份到“%1”，完整性检查通过。"_s.arg(file));
    return 0;
}

int restore(const QStringList& args)
{
    const cli::Args a(args, usageOf(u"restore"), {});
    a.expectPlain(1, 1);
    const QString file = a.plain()[0];
    if (const QString server = workingServer(); !server.isEmpty()) {
        Connection conn;
        conn.open(Connection::workingLibraryText());
        // Returns the name of the copy made of the old server library. It is printed first, as
        // that is the file the user needs to go back.
        const QString safety = admin::restoreServer(conn, file);
        out(u"已先把数据库服务器上原来的图书馆备份到“%1”。"_s.arg(safety));
        out(u"已用“%1”替换数据库服务器上图书馆的全部数据。"_s.arg(file));
        return 0;
    }
    // The source comes first and the library second, the reverse of admin::backup(). Swapping them
    // would name the library as the source and the user's backup as the file to replace. The
    // result says whether an old lendra.mdb was set aside.
    const bool kept = admin::restore(file, QString::fromUtf8(kLibrary));
    out(u"已用“%1”恢复图书馆数据库 lendra.mdb。"_s.arg(file));
    if (kept) out(u"原来的 lendra.mdb 保存为 lendra.mdb.bak。"_s);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Comes first, before any password can be in memory, so that a crash does not write one to
    // disk in a core file.
    password::disableCoreDumps();
#ifdef LENDRA_ADMIN_LEAN
    // Looks at the raw argv before any Qt object exists, because handOff() replaces the whole
    // process.
    if (pages::handsOff(argc, argv)) return pages::handOff();
    std::unique_ptr<QCoreApplication> app(catcmd::needsNoApplication(argc, argv) ? nullptr
                                                                                   : new QCoreApplication(argc, argv));
#else
    // Pages need fonts, and fonts a GUI application; it shows no window.
    const bool paints = (argc > 1 && labelscmd::paints(argv[1])) || admincmd::paintsPages(argc, argv) ||
                        stocktakecmd::paintsPages(argc, argv) || schoolyearcmd::paintsPages(argc, argv) ||
                        collectioncmd::paintsPages(argc, argv);
    // Must be set before the QGuiApplication is constructed, since Qt picks its platform plugin
    // there. Without it the program would need a display.
    if (paints) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(paints ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
#endif
    // Without an application object there is no arguments() to ask, so catcmd decodes argv. On the
    // Qt path mid(1) drops the program name.
    QStringList args = app ? app->arguments().mid(1) : catcmd::arguments(argc, argv);
    if (args.isEmpty()) return usage();
    const QString cmd = args.takeFirst();
    if (cmd == u"--help"_s || cmd == u"-h"_s || cmd == u"help"_s) return usage(true);
    try {
        if (cmd == u"init"_s) return init(args);
        if (cmd == u"backup"_s) return backup(args);
        if (cmd == u"migrate"_s) return migrate(args);
        if (cmd == u"restore"_s) return restore(args);
        if (cmd == u"overdue"_s) return admincmd::overdue(args);
        if (cmd == u"export"_s) return admincmd::exportTable(args);
        if (cmd == u"import"_s) return admincmd::importTable(args);
        if (cmd == u"upgrade"_s) return historycmd::upgrade(args);
        if (cmd == u"history"_s) return historycmd::history(args);
        if (cmd == u"withdraw"_s) return stocktakecmd::withdraw(args);
        if (cmd == u"stocktake"_s) return stocktakecmd::stocktake(args);
        if (cmd == u"labels"_s) return labelscmd::labels(args);
        if (cmd == u"cards"_s) return labelscmd::cards(args);
        // There is no return here: exitNow() has to end the process itself, or control would run
        // on through the comparisons to the usage text.
        if (cmd == u"lookup"_s) catcmd::exitNow(catcmd::lookup(args));
        // Must stay above the plain stats line, which matches the same command word. "stats --clc"
        // goes to collectioncmd; stats without that option falls through to statscmd.
        if (cmd == u"stats"_s && args.contains(u"--clc"_s)) return collectioncmd::bureau(args);
        if (cmd == u"stats"_s) return statscmd::stats(args);
        if (cmd == u"titles"_s) return titlescmd::titles(args);
        if (cmd == u"hold"_s) return holdscmd::hold(args);
        if (cmd == u"shelf-list"_s) return collectioncmd::shelfList(args);
        if (cmd == u"callno"_s) return collectioncmd::callno(args);
        if (cmd == u"import-marc"_s) return catcmd::importMarc(args);
        if (cmd == u"roster"_s) return schoolyearcmd::roster(args);
        if (cmd == u"calendar"_s) return schoolyearcmd::calendar(args);
        if (cmd == u"due"_s) return schoolyearcmd::due(args);
        if (cmd == u"reader-pin"_s) return readerpincmd::readerPin(args);
        if (cmd == u"demo"_s) return demo(args);
        if (cmd == u"check"_s) return check(args);
    } catch (const cli::Exit& e) {
        // cli::Exit carries a status already decided further down, so nothing is printed here.
        // Flushing with nullptr covers all open output streams.
        std::fflush(nullptr);
        return e.code;
    } catch (const DbError& e) {
        err(textrules::escapedLines(e.description()));
        return 2;
    } catch (const std::exception& e) {
        err(QString::fromLocal8Bit(e.what()));
        return 2;
    }
    // Reached only by a command word that matched nothing above: usage on stderr, status 64.
    return usage();
}
