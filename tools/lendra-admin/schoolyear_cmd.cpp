/*
 * Runs the school-year commands: updating readers from a class roster, keeping the closed days,
 * and moving due dates in bulk. Each command checks its arguments, and the roster its file, before
 * opening the library, so bad input changes nothing. Mistakes in arguments end with 64, a faulty
 * roster file with 65. paintsPages() stands apart: it is asked before the Qt application is made,
 * because a clearance list written as PDF needs fonts.
 */
#include "schoolyear_cmd.h"
#include "admin.h"
#include "repair.h"
#include "cli.h"
#include "calendar.h"
#ifndef LENDRA_ADMIN_LEAN
#include "clearancereport.h"
#endif
#include "connection.h"
#include "dberror.h"
#include "exchange.h"
#include "roster.h"
#include "settings.h"
#include "textrules.h"
#include "values.h"

#include <QDateTime>

#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace Qt::StringLiterals;

namespace schoolyearcmd {

namespace {
// Used here in place of cli::out. The text is escaped at this one point, so callers pass names,
// file paths and roster problems unescaped.
void out(const QString& s) { std::fprintf(stdout, "%s\n", textrules::escapedLines(s).toUtf8().constData()); }
void err(const QString& s) { std::fprintf(stderr, "%s\n", textrules::escapedLines(s).toUtf8().constData()); }

std::optional<calendar::Period> rangeArg(const QString& option, const QString& text)
{
    QString why;
    const auto periods = calendar::parse(text, &why);
    // calendar::parse() reads a list, but each option value must hold a single range. The
    // separators are refused as well as counted, so one range with a stray ";" after it is also
    // rejected.
    if (!periods || periods->size() != 1 || text.contains(u';') || text.contains(u',')) {
        err(u"%1 的“%2”应是“起..止”（如 2027-01-20..2027-02-28）%3"_s.arg(option, text,
                                                                          why.isEmpty() ? QString() : u"："_s + why));
        return std::nullopt;
    }
    return periods->front();
}

} // namespace

QString usage()
{
    return u"  lendra-admin roster 花名册 --category 类别 [--category 类别]… [--leavers-category 名称] [--clearance 文件.csv] [--dry-run]\n"
           "      按学校的花名册（CSV：UTF-8 或 GB18030；或 .xlsx；列名含学号、姓名、班级，可有性别）更新所列类别的读者：\n"
           "      学号即读者编号，班级即工作单位。--dry-run 只列出新读者、换班、不变、离校、离校且有未还的书、冲突的人数。\n"
           "      否则先把图书馆备份为 lendra-before-roster-日期-时间.mdb，再在一个事务中加入新读者（第一个类别）、\n"
           "      改班级、把离校的读者改为离校类别（默认“离校”，没有时建立，借书数量 0），从不删除读者；\n"
           "      撤销即用 lendra-admin restore 恢复那个备份。--clearance 把离校读者未还的书写成 CSV 文件（以 .pdf 结尾时按班级写成 PDF）。\n"
           "  lendra-admin calendar [--closed 起..止]… [--weekends 是|否]\n"
           "      不带参数时列出闭馆日期；--closed 设置闭馆日期（替换原来的全部日期），--weekends 设置周末是否闭馆。\n"
           "      借书和续借的应还日期落在闭馆日时顺延到下一个开馆日。\n"
           "  lendra-admin due --move 起..止 --onto 日期\n"
           "      把应还日期在该范围内的全部借阅改为新的应还日期（一个事务），并列出改了几条。\n"_s;
}

int roster(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"roster"_s),
                      {{u"--category", cli::Args::Repeated}, {u"--leavers-category", cli::Args::Value},
                       {u"--clearance", cli::Args::Value}, {u"--dry-run", cli::Args::Flag}});
    a.expectPlain(1, 1);
    const QString file = a.plain().front();
    roster::Options options;
    options.categories = a.values(u"--category"_s);
    // The first category is also the one new readers are put in, so the list cannot be empty.
    if (options.categories.isEmpty()) a.fail(u"请用 --category 指定花名册所对应的读者类别"_s);
    if (a.has(u"--leavers-category"_s)) options.leaversCategory = a.value(u"--leavers-category"_s);
    const QString clearanceFile = a.value(u"--clearance"_s);
    const bool dryRun = a.has(u"--dry-run"_s);
    // Read completely before the library is opened. All problems are listed at once, so the user
    // can correct the sheet in one go.
    const roster::Sheet sheet = roster::readFile(file);
    if (!sheet.problems.isEmpty()) {
        err(u"花名册“%1”有误，什么也没有改："_s.arg(file));
        for (const QString& p : sheet.problems) err(p);
        return 65;
    }
    const QString text = Connection::workingLibraryText();
    Connection conn;
    // A dry run changes no byte of the file (not even SQLite's statistics).
    if (dryRun && Connection::serverOf(text).isEmpty()) conn.openReadOnly(Connection::dataSource(text));
    else conn.open(text);
    // Runs for the dry run too, and before the backup, so refused options leave no backup file
    // behind.
    roster::checkOptions(conn, options);
    if (dryRun) {
        for (const QString& line : roster::plan(conn, sheet, options).summary()) out(line);
        return 0;
    }
    // The undo is this copy, made and checked before any change.
    const QString backup = admin::backupBeforeChange(conn, u"lendra-before-roster"_s);
    out(u"已备份为“%1”（撤销：lendra-admin restore %1）"_s.arg(backup));
    // Returns the plan it carried out, which the clearance list below is built from; the list
    // therefore covers the leavers of this very run.
    const roster::Plan done = roster::apply(conn, sheet, options, QDate::currentDate());
    for (const QString& line : done.summary()) out(line);
    if (!clearanceFile.isEmpty()) {
        // Queried after apply() has finished. An error in writing the list comes too late to stop
        // the roster changes.
        const std::vector<roster::ClearanceRow> rows = roster::clearance(conn, done);
#ifndef LENDRA_ADMIN_LEAN // a PDF is handed to lendra-admin-pages before it gets here
        if (clearanceFile.endsWith(u".pdf"_s, Qt::CaseInsensitive))
            clearancereport::writePdf(clearanceFile, settings::value(conn, settings::kLibraryName), rows,
                                      QDate::currentDate(), false);
        else
#endif
            exchange::writeFile(clearanceFile, roster::clearanceCsv(rows), false);
        out(u"已把离校读者未还的 %1 本书写入“%2”。"_s.arg(rows.size()).arg(clearanceFile));
    }
    return 0;
}

// Tells main() and pages::handsOff() whether roster will write a PDF. It works on raw argv because
// no application object exists yet.
bool paintsPages(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "roster") != 0) return false;
    // The loop stops one short of the end because argv[i + 1] is read inside. A --clearance
    // standing last has no value and counts as no PDF.
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--clearance") == 0) {
            const size_t n = std::strlen(argv[i + 1]);
            // Compares the last four characters without regard to case, as roster() does. For
            // "left.PDF" n is 8 and the comparison starts at offset 4. Testing n first keeps a
            // shorter name from giving an offset before the string.
            return n >= 4 && strcasecmp(argv[i + 1] + n - 4, ".pdf") == 0;
        }
    return false;
}

int calendar(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"calendar"_s),
                      {{u"--closed", cli::Args::Repeated}, {u"--weekends", cli::Args::Value}});
    a.expectPlain(0, 0);
    std::vector<calendar::Period> closed;
    const bool setClosed = a.has(u"--closed"_s);
    for (const QString& v : a.values(u"--closed"_s)) {
        const auto p = rangeArg(u"--closed"_s, v);
        // One bad range ends the command before the library is opened, so the earlier good ones
        // are not stored alone.
        if (!p) return 64;
        closed.push_back(*p);
    }
    const QString weekends = a.value(u"--weekends"_s);
    Connection conn;
    conn.open(Connection::workingLibraryText());
    // A null value means --weekends was not given, and that setting is then left alone. With
    // neither option the command only lists.
    if (setClosed || !weekends.isNull()) {
        // Both settings share one commit, so closed days and weekends change together. The new
        // list replaces the old one; it is not added to it.
        Transaction tx(conn);
        if (setClosed) settings::set(conn, settings::kClosedDays, calendar::format(closed));
        if (!weekends.isNull()) settings::set(conn, settings::kWeekendsClosed, weekends);
        tx.commit();
    }
    // Read back from the library, so what is printed is what is stored, including a setting this
    // call did not touch.
    const calendar::Closed c = calendar::read(conn);
    out(u"周末闭馆：%1"_s.arg(c.weekends ? u"是"_s : u"否"_s));
    if (c.periods.empty()) out(u"没有闭馆日期"_s);
    for (const calendar::Period& p : c.periods)
        out(u"闭馆 "_s + calendar::format({p}));
    return 0;
}

int due(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"due"_s),
                      {{u"--move", cli::Args::Value}, {u"--onto", cli::Args::Value}});
    a.expectPlain(0, 0);
    if (!a.has(u"--move"_s) || !a.has(u"--onto"_s)) a.fail(u"--move 和 --onto 都要给出"_s);
    const QString v = a.value(u"--move"_s);
    // Reversed ranges are told apart from bad dates, so say which.
    const qsizetype dots = v.indexOf(u".."_s);
    // For "2027-01-20..2027-02-28" dots is 10: left(10) is the first date and mid(12) the second.
    // Without ".." dots is -1 and left() returns the whole text, which may parse as a date, so
    // dots is tested as well.
    const auto from = values::parseDate(v.left(dots)), to = values::parseDate(v.mid(dots + 2));
    if (dots < 0 || !from || !to) {
        err(u"--move 的“%1”应是“起..止”（如 2027-01-20..2027-02-28）"_s.arg(v));
        return 64;
    }
    const std::optional<calendar::Period> range = calendar::Period{*from, *to};
    const std::optional<QDate> onto = values::parseDate(a.value(u"--onto"_s));
    // Both options are parsed before the library is opened, so a mistyped target date moves
    // nothing.
    if (!onto) {
        err(u"--onto 的日期“%1”无效，请按照 yyyy-mm-dd 格式输入"_s.arg(a.value(u"--onto"_s)));
        return 64;
    }
    Connection conn;
    conn.open(Connection::workingLibraryText());
    // Returns how many loans were moved. None at all is still success and is reported as 0.
    const int n = calendar::moveDueDates(conn, range->from, range->to, *onto, QDate::currentDate());
    // The two-string arg() fills %1 and %2 in one step; each later call fills the lowest number
    // left, so the count must come before the new date.
    out(u"已把应还日期在 %1 到 %2 之间的 %3 条借阅改为 %4 应还。"_s.arg(values::formatDate(range->from),
                                                                     values::formatDate(range->to))
            .arg(n)
            .arg(values::formatDate(*onto)));
    return 0;
}

} // namespace schoolyearcmd
