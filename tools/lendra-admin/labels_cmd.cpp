/*
 * Prints book labels and reader cards to a PDF, with one routine serving both commands. The
 * arguments become a sheet name, a start position and a labelsource::Choice; the library then
 * supplies the sheet and the chosen labels, and the writer pulls those labels one at a time. The
 * order of the steps matters: whatever can refuse the job, from the options to a number that
 * cannot be printed, runs before the PDF is begun. A separate path lists the sheets and works
 * without a library too.
 */
#include "labels_cmd.h"
#include "cli.h"
#include "connection.h"
#include "labels.h"
#include "labelsettings.h"
#include "labelsource.h"
#include "linelist.h"
#include "outputfile.h"
#include "textrules.h"
#include "values.h"

#include <QFile>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace labelscmd {

namespace {
using cli::err;
using cli::out;

// A list file as scanned or pasted: UTF-8, one number a line.
QStringList readNumbers(const QString& file)
{
    // A list of numbers has no business being large; a wrong file is refused.
    cli::Percent percent(u"正在读取编号名单"_s, 4 * 1024 * 1024);
    const QStringList lines =
        linelist::read(file, u"编号名单"_s, 16 * 1024 * 1024, [&](qint64 done, qint64 total) { percent(done, total); });
    // The lines are joined again because parseNumbers takes one text.
    const QStringList numbers = labelsource::parseNumbers(lines.join(u'\n'));
    // An empty list is an error, so a blank file cannot pass for a command line without --numbers
    // and go on with no list at all.
    if (numbers.isEmpty()) throw DbError(u"编号名单“%1”中没有任何编号"_s.arg(file));
    return numbers;
}

// Lists the built-in sheets, then the library's own. The database is opened only if the current
// directory holds a library file or a server connection file; elsewhere the built-in sheets are
// still listed.
int listSheets()
{
    std::vector<sheets::Sheet> custom;
    if (QFile::exists(u"lendra.mdb"_s) || QFile::exists(Connection::serverFileName())) {
        Connection conn;
        conn.open(Connection::workingLibraryText());
        custom = labelsettings::customSheets(conn);
    }
    for (const sheets::Sheet& s : sheets::builtIn()) out(s.name + u'\t' + s.summary());
    for (const sheets::Sheet& s : custom) out(textrules::escaped(s.name) + u'\t' + s.summary() + u"（自定义）"_s);
    return 0;
}

// Does the work of both commands; `cards` selects the options, the default sheet, the source of
// the labels and the closing words.
int run(const QStringList& args, bool cards)
{
    // The two option lists differ at the end: --unit belongs to cards alone; --since,
    // --list-sheets and --order belong to labels alone. Giving one to the wrong command ends it
    // with 64 as an unknown option.
    const cli::Args a = cards ? cli::Args(args, cli::entriesOf(usage(), u"cards"_s),
                                          {{u"--sheet", cli::Args::Value}, {u"--start", cli::Args::Value},
                                           {u"--from", cli::Args::Value}, {u"--to", cli::Args::Value},
                                           {u"--category", cli::Args::Value}, {u"--numbers", cli::Args::Value},
                                           {u"--skip-unknown", cli::Args::Flag}, {u"-o", cli::Args::Value},
                                           {u"--unit", cli::Args::Value}})
                              : cli::Args(args, cli::entriesOf(usage(), u"labels"_s),
                                          {{u"--sheet", cli::Args::Value}, {u"--start", cli::Args::Value},
                                           {u"--from", cli::Args::Value}, {u"--to", cli::Args::Value},
                                           {u"--category", cli::Args::Value}, {u"--numbers", cli::Args::Value},
                                           {u"--skip-unknown", cli::Args::Flag}, {u"-o", cli::Args::Value},
                                           {u"--since", cli::Args::Value}, {u"--list-sheets", cli::Args::Flag},
                                           {u"--order", cli::Args::Value}});
    a.expectPlain(0, 0);
    // Handled before the checks for --sheet and -o, neither of which a listing needs. As a flag it
    // is a single argument, so any count but 1 means that something else was given with it.
    if (a.has(u"--list-sheets"_s)) {
        if (args.size() != 1) a.fail(u"--list-sheets 不和其他选项一起使用"_s);
        return listSheets();
    }
    // Cards fall back to card-10. Labels have no default, and the empty name is refused further
    // down.
    const QString sheetName = a.has(u"--sheet"_s) ? a.value(u"--sheet"_s) : cards ? u"card-10"_s : QString();
    const QString file = a.value(u"-o"_s), numbersFile = a.value(u"--numbers"_s);
    // Positions count from 1. Only the number format is checked here; whether the position exists
    // on the sheet has to wait for checkStart, once the sheet has been found.
    int start = 1;
    if (a.has(u"--start"_s)) {
        bool ok = false;
        start = a.value(u"--start"_s).toInt(&ok);
        if (!ok) a.fail(u"起始位置“%1”不是一个整数"_s.arg(a.value(u"--start"_s)));
    }
    labelsource::Choice choice;
    choice.skipUnknown = a.has(u"--skip-unknown"_s);
    choice.from = a.value(u"--from"_s);
    choice.to = a.value(u"--to"_s);
    choice.category = a.value(u"--category"_s);
    choice.unit = a.value(u"--unit"_s);
    // A name made only of spaces is refused as well as an empty one, so --unit cannot be given
    // without naming a unit.
    if (cards && a.has(u"--unit"_s) && values::trimSpaces(choice.unit).isEmpty()) a.fail(u"--unit 要一个班级或单位的名称"_s);
    if (!cards && a.has(u"--order"_s)) {
        const QString order = a.value(u"--order"_s);
        if (order != u"shelf"_s && order != u"number"_s) a.fail(u"--order 应是 shelf（按索书号排架顺序）或 number（按书籍编号）"_s);
        // "number" leaves shelfOrder false; the check above has ruled out any third word.
        choice.shelfOrder = order == u"shelf"_s;
    }
    if (a.has(u"--since"_s)) {
        // parseDate gives an empty optional for text that is not a date, and choice.since takes it
        // as it is, so the test below covers that case.
        choice.since = values::parseDate(a.value(u"--since"_s));
        if (!choice.since) a.fail(u"日期“%1”不正确（应为 YYYY-MM-DD，例如 2026-09-01）"_s.arg(a.value(u"--since"_s)));
    }
    if (sheetName.isEmpty()) a.fail(u"请用 --sheet 指定标签纸（lendra-admin labels --list-sheets 列出所有标签纸）"_s);
    if (file.isEmpty()) a.fail(u"请用 -o 指定要写入的 PDF 文件"_s);
    // Everything that can be refused is refused before the file is made.
    output::refuseTarget(file);
    if (!numbersFile.isEmpty()) choice.numbers = readNumbers(numbersFile);

    Connection conn;
    conn.open(Connection::workingLibraryText());
    // The custom sheets are needed twice: to find the sheet by name and, if that fails, to name
    // the ones available.
    const auto custom = labelsettings::customSheets(conn);
    const auto sheet = sheets::find(sheetName, custom);
    if (!sheet)
        throw DbError(u"没有名为“%1”的标签纸。可用的标签纸：%2"_s.arg(sheetName, sheets::names(custom).join(u"、"_s)));
    labels::checkStart(*sheet, start);
    const QString library = labelsettings::libraryName(conn);
    const labelsource::Selection chosen =
        cards ? labelsource::readers(conn, choice, library) : labelsource::books(conn, choice, library);
    // The labels and the library's name have been fetched by now, so the connection is not kept
    // open while the PDF is written.
    conn.close();
    // One number that cannot be printed on this sheet stops the whole job, and the message lists
    // the refused ones together so they can be dealt with in one go.
    if (const QStringList bad = labels::refusals(*sheet, chosen.labels); !bad.isEmpty())
        throw DbError(u"有编号无法印在标签纸“%1”上，没有写入文件：\n"_s.arg(sheet->name) + bad.join(u'\n'));
    if (!chosen.unknown.isEmpty())
        err(u"名单中这些编号没有找到，已跳过：%1"_s.arg(textrules::escaped(chosen.unknown.join(u"、"_s))));

    const qint64 total = qint64(chosen.labels.size());
    cli::Percent percent(u"标签"_s, 2000);
    auto progress = [&](qint64 done) { return percent(done, total); };
    // Lives outside the callback, which captures it by reference, so the position survives from
    // one call to the next. With 3 labels, the calls hand out indexes 0, 1 and 2 and return true;
    // the fourth finds next at 3 and returns false, which ends the supply.
    size_t next = 0;
    const labels::Result r = labels::writePdf(
        file, *sheet, start,
        [&](labels::Label& l) {
            if (next >= chosen.labels.size()) return false;
            l = chosen.labels[next++];
            return true;
        },
        progress);
    // The counts come from the writer's result, not from the selection, so the line tells what was
    // written.
    out(u"已把 %1 个%2印在 %3 张标签纸（%4）上，写入“%5”。"_s.arg(r.labels)
            .arg(cards ? u"读者证"_s : u"图书标签"_s)
            .arg(r.sheets)
            .arg(sheet->name, file));
    return 0;
}
} // namespace

// Takes the bare command word as a C string, which must not be null because strcmp reads it.
bool paints(const char* command) { return std::strcmp(command, "labels") == 0 || std::strcmp(command, "cards") == 0; }

// This function shares its name with the namespace labels. Calls such as labels::writePdf in run()
// still work, because a name before "::" is looked up among namespaces and types only.
int labels(const QStringList& args) { return run(args, false); }
int cards(const QStringList& args) { return run(args, true); }

// labels has two entries, and run() shows both with its errors; the one for --list-sheets has to
// begin with the same command words to be included.
QString usage()
{
    return u"  lendra-admin labels --sheet 标签纸 [--start N] [--from 编号] [--to 编号] [--category 类别]\n"
           "                     [--since 日期] [--numbers 文件] [--skip-unknown] [--order shelf|number] -o 文件.pdf\n"
           "      把图书的条码标签（图书馆名称、书籍编号的条码和编号、书名）印成 PDF（不会覆盖已有的文件）。\n"
           "      条件可以任意组合：编号范围（按文字比较）、类别、登记日期不早于某天、编号名单（每行一个）；\n"
           "      不加条件时打印全部图书，按书籍编号排列；--order shelf 按索书号的排架顺序排列。--start N 从第一张的第 N 个位置开始（用过一部分的标签纸）。\n"
           "      名单中有不存在的编号时不打印，加 --skip-unknown 才跳过它们打印其余的。\n"
           "  lendra-admin labels --list-sheets   列出所有标签纸（内置的和自定义的）\n"
           "  lendra-admin cards [--sheet 标签纸] [--start N] [--from 编号] [--to 编号] [--category 读者类别]\n"
           "                    [--unit 班级/单位] [--numbers 文件] [--skip-unknown] -o 文件.pdf\n"
           "      把读者证（图书馆名称、读者姓名、类别、班级/单位、登记日期、有效期、读者编号的条码）印成 PDF；\n"
           "      --unit 只印一个班级（工作单位）的读者证；\n"
           "      默认标签纸 card-10，a4-cards 是普通 A4 纸（带裁切线）。"_s;
}

} // namespace labelscmd
