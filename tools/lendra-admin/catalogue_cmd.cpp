/*
 * Runs two catalogue commands: a search of other libraries' catalogues, and the import of a MARC
 * file as books. Both parse their options against their own entry in usage(), and a bad option
 * ends the command by an exception before any search or write. The search opens the working
 * library only to find its targets; the import always opens it, prepares a complete plan and then
 * writes that plan. The remaining helpers let a caller run the search without a Qt application
 * object and leave quickly afterwards.
 */
#include "catalogue_cmd.h"
#include "cli.h"
#include "cattargets.h"
#include "connection.h"
#include "dberror.h"
#include "isbn.h"
#include "marcimport.h"
#include "outputfile.h"
#include "textrules.h"
#include "z3950.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace catcmd {

namespace {
using cli::err;
using cli::out;
} // namespace

// The indentation matters: cli::entriesOf finds an entry by its two spaces and "lendra-admin", and
// takes lines that begin with at least three spaces as its continuation. A continuation line
// indented less would vanish from the command's own help.
QString usage()
{
    return u"  lendra-admin import-marc 文件 --category 类别 [--format iso2709|marcxml] [--flavour marc21|unimarc]\n"
           "                          [--encoding utf-8|marc-8|gb18030] [--number-prefix 前缀]\n"
           "                          [--undated-year 年份] [--skip-invalid 文件]\n"
           "      把 MARC 文件中的书目导入为图书（每个馆藏条码一本书；没有馆藏的记录编号为前缀加六位数字，\n"
           "      前缀默认是类别的种类编号）。格式、MARC 种类和编码不给出时自动识别。\n"
           "      全部记录都没有问题才在一个事务里写入；否则指出第几条记录（及其 001）的问题，什么也不写。\n"
           "      --undated-year：没有出版年的记录用这一年；--skip-invalid：不合格的记录原样写入这个文件\n"
           "      （同样的格式，不会覆盖已有的文件），其余的记录照常导入。\n"
           "  lendra-admin lookup --isbn ISBN|--title 书名 [--target \"主机:端口/数据库 [语法 [格式 [编码]]]\"]... [--timeout 秒]\n"
           "      在其他图书馆的目录（Z39.50 或 SRU）中查找书目，把找到的记录列出来；\n"
           "      不给 --target 时检索系统设置中的“编目目标”。\n"
           "      语法：usmarc、unimarc（Z39.50）或 sru；格式：marc21、unimarc 或 auto；\n"
           "      编码：utf-8、marc-8、gb18030 或 auto。\n"_s;
}

// Compares the first argument only, so a file or title called "lookup" later on the line makes no
// difference.
bool needsNoApplication(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "lookup") == 0; }

QStringList arguments(int argc, char** argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}

void exitNow(int code)
{
    // _exit does not flush stdio buffers, so without this line output sent to a pipe or file could
    // be lost.
    std::fflush(nullptr);
    _exit(code);
}

// Returns 0 when at least one target answered, even with no records, 1 when none did, and 64 when
// there is no target to ask.
int lookup(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"lookup"_s),
                      {{u"--isbn", cli::Args::Value}, {u"--title", cli::Args::Value}, {u"--target", cli::Args::Repeated},
                       {u"--timeout", cli::Args::Value}});
    a.expectPlain(0, 0);
    z3950::Query q;
    if (a.has(u"--isbn"_s)) {
        const isbn::Result r = isbn::parse(a.value(u"--isbn"_s));
        if (!r.ok()) a.fail(isbn::message(r));
        // The query carries the 13-digit form, whatever form parse accepted.
        q.isbn = r.isbn13;
    }
    // simplified() trims the title and collapses inner white space, so a title of blanks becomes
    // empty and is refused below as if none were given.
    if (a.has(u"--title"_s)) q.title = a.value(u"--title"_s).simplified();
    std::vector<z3950::Target> targets;
    for (const QString& text : a.values(u"--target"_s)) {
        z3950::Target t;
        QString why;
        if (!z3950::parseTarget(text, t, &why)) a.fail(why);
        targets.push_back(t);
    }
    // Milliseconds, ten seconds by default; a fraction is kept, so 2.5 becomes 2500.
    int timeoutMs = 10000;
    if (a.has(u"--timeout"_s)) {
        bool ok = false;
        const double s = a.value(u"--timeout"_s).toDouble(&ok);
        if (!ok || s <= 0 || s > 600) a.fail(u"--timeout 应为 1 到 600 之间的秒数"_s);
        timeoutMs = int(s * 1000);
    }
    // The two sides are equal when both are empty or both are filled, so this refuses neither as
    // well as both.
    if (q.isbn.isEmpty() == q.title.isEmpty()) a.fail(u"请给出 --isbn 或 --title 之一。"_s);
    // With --target given, no library is opened at all. The connection here ends with this block,
    // before the search begins, so it is not held open while remote servers are awaited.
    if (targets.empty()) {
        // The library's own targets (工具 → 系统设置, 编目目标).
        Connection conn;
        conn.open(Connection::workingLibraryText());
        targets = cattargets::load(conn);
    }
    if (targets.empty()) {
        err(u"没有检索目标：请用 --target 给出，或在系统设置的“编目目标”中写上。"_s);
        return 64;
    }

    const z3950::Outcome o = z3950::search(targets, q, timeoutMs);
    bool anyAnswered = false;
    // Counts and errors of the targets go to stderr and the records to stdout, so redirected
    // output holds the records alone. One target's failure does not hide the answers of the
    // others.
    for (const z3950::TargetOutcome& t : o.targets) {
        if (t.error.isEmpty()) {
            anyAnswered = true;
            err(u"%1：%2 条"_s.arg(textrules::escaped(t.target)).arg(t.hits));
        } else {
            err(textrules::escapedLines(t.error));
        }
    }
    // Numbers run on through all matches and do not restart for each target.
    int n = 0;
    for (const z3950::Match& m : o.matches) {
        const marc::Book& b = m.book;
        // A server's answer is shown escaped: no control character or
        // escape sequence of it reaches the terminal.
        out(u"[%1] %2"_s.arg(++n).arg(textrules::escaped(m.target)));
        const std::pair<QString, QString> rows[] = {
            {u"书名"_s, b.title},          {u"作者"_s, b.author}, {u"出版社"_s, b.publisher},
            {u"出版日期"_s, b.date},       {u"ISBN"_s, b.isbn},   {u"索书号"_s, b.callNumber},
            {u"价格"_s, b.price},          {u"控制号"_s, m.controlNumber},
        };
        for (const auto& [label, value] : rows)
            if (!value.isEmpty()) out(u"  %1：%2"_s.arg(label, textrules::escaped(value)));
        for (const QString& w : b.warnings) out(u"  注意：%1"_s.arg(textrules::escaped(w)));
    }
    // Said only if a target answered; otherwise the errors above already explain the empty result,
    // and "not found" would be untrue.
    if (anyAnswered && o.matches.empty()) out(u"没有找到。"_s);
    return anyAnswered ? 0 : 1;
}

// Checks the options, reads the file, plans, and only then writes to the library. The file of
// refused records comes last, so a failure there leaves the books imported.
int importMarc(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"import-marc"_s),
                      {{u"--category", cli::Args::Value}, {u"--format", cli::Args::Value}, {u"--flavour", cli::Args::Value},
                       {u"--encoding", cli::Args::Value}, {u"--undated-year", cli::Args::Value},
                       {u"--skip-invalid", cli::Args::Value}, {u"--number-prefix", cli::Args::Value}});
    if (a.plain().size() != 1 || !a.has(u"--category"_s)) a.fail(u"请给出 MARC 文件和 --category 类别。"_s);
    const QString file = a.plain()[0];
    marcimport::Options o;
    o.category = a.value(u"--category"_s);
    // The parser runs only when its option was given; otherwise the field keeps the default from
    // Options. The same holds for the flavour and the encoding.
    if (a.has(u"--format"_s) && !marc::parseFormat(a.value(u"--format"_s), o.format)) a.fail(u"--format 应为 iso2709 或 marcxml"_s);
    if (a.has(u"--flavour"_s) && !marc::parseFlavour(a.value(u"--flavour"_s), o.flavour))
        a.fail(u"--flavour 应为 marc21 或 unimarc"_s);
    if (a.has(u"--encoding"_s) && !marc::parseEncoding(a.value(u"--encoding"_s), o.encoding))
        a.fail(u"--encoding 应为 utf-8、marc-8 或 gb18030"_s);
    if (a.has(u"--undated-year"_s)) {
        bool ok = false;
        o.undatedYear = a.value(u"--undated-year"_s).toInt(&ok);
        if (!ok || o.undatedYear < 1 || o.undatedYear > 9999) a.fail(u"--undated-year 应为 1 到 9999 之间的年份"_s);
    }
    const QString rejects = a.value(u"--skip-invalid"_s);
    if (a.has(u"--skip-invalid"_s)) {
        if (rejects.isEmpty()) a.fail(u"--skip-invalid 需要一个文件名"_s);
        o.skipInvalid = true;
    }
    if (a.has(u"--number-prefix"_s)) {
        o.prefix = a.value(u"--number-prefix"_s);
        if (o.prefix.isNull()) o.prefix = u""_s;
    }
    // The file for the refused records is refused before the work, not after it.
    if (o.skipInvalid) output::refuseTarget(rejects);
    const QByteArray bytes = marc::readFile(file);
    const qint64 size = bytes.size();

    Connection conn;
    conn.open(Connection::workingLibraryText());
    // Progress is shown only above 4 MiB (4,194,304 bytes); smaller files pass a null callback to
    // both steps.
    const bool large = size > 4 * 1024 * 1024;
    const marcimport::Plan plan = marcimport::prepare(
        conn, bytes, o, large ? marcimport::Progress(cli::Percent(u"读取"_s)) : nullptr);
    for (const QString& w : plan.warnings) err(u"注意："_s + textrules::escaped(w));
    // The refused records are made ready before anything is written.
    const QByteArray refused = plan.rejected.empty() ? QByteArray() : marcimport::rejectedFile(bytes, plan);
    marcimport::write(conn, plan,
                      large ? marcimport::Progress(cli::Percent(u"写入"_s)) : nullptr);
    // Refused records are subtracted: 120 read with 3 refused reports 117. The number of books is
    // separate, since one record can give several copies.
    out(u"已从 %1 条 MARC 记录导入 %2 本图书（类别“%3”）。"_s.arg(plan.records - qsizetype(plan.rejected.size()))
            .arg(plan.books.size())
            .arg(o.category));
    if (plan.undated > 0) out(u"有 %1 条记录没有出版年，已定为 %2 年。"_s.arg(plan.undated).arg(o.undatedYear));
    if (const QString note = marcimport::spacedNote(plan.spaced); !note.isEmpty()) out(note + u"。"_s);
    if (o.skipInvalid) {
        for (const marcimport::Rejected& r : plan.rejected) err(u"跳过："_s + textrules::escaped(r.reason));
        if (plan.rejected.empty()) {
            out(u"没有不合格的记录，没有写出“%1”。"_s.arg(rejects));
        } else {
            output::NewFile rf(rejects);
            // A short write throws before commit() is reached, and its message says that the books
            // are already in, so that nobody imports the same file again.
            if (rf.device().write(refused) != refused.size())
                throw DbError(u"图书已经导入，但无法写入文件“%1”：%2"_s.arg(rejects, rf.device().errorString()));
            rf.commit();
            out(u"有 %1 条不合格的记录没有导入，已原样写入“%2”。"_s.arg(plan.rejected.size()).arg(rejects));
        }
    }
    // Skipped records do not change the exit code; they are named on stderr.
    return 0;
}

} // namespace catcmd
