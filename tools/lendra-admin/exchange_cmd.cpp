/*
 * Lists overdue loans and moves whole tables between the library and CSV files. Export is a single
 * call, while import runs in stages: the mapping and the rejects file are checked, the bytes are
 * read, the header is compared with the table, a plan is prepared, and only then are rows written.
 * Those stages hand one exchange::Options and later one exchange::Plan along, so their order
 * matters. Refused data ends import with 1, a usage mistake ends with 64 through cli::Args, and an
 * unreadable file throws DbError.
 */
#include "exchange_cmd.h"
#include "cli.h"
#include "connection.h"
#include "exchange.h"
#include "dberror.h"
#include "outputfile.h"
#include "notices_cmd.h"
#include "overdue.h"
#include "textrules.h"

#include <QDate>
#include <QFile>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace admincmd {

namespace {
using cli::out;
using cli::err;
} // namespace

// overdue has two entries here, one for the listing and one for --notices; both start with the
// same command words, which is how entriesOf recognises them.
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
           "  lendra-admin import 表名 文件 [--map 源列=本列,…] [--skip-invalid 文件]\n"
           "      从 CSV 文件（UTF-8 或 GB18030）导入图书类别、书籍信息、读者类别或读者信息；\n"
           "      任何一行不合格时什么也不写入，并列出每个不合格的行。\n"
           "      --map：别的系统导出的列名对应到本表的列（如 题名=书名,条码号=书籍编号；“源列=”不导入这一列）；\n"
           "      --skip-invalid：不合格的行连同列名行写入这个文件（最后一列“原因”，不会覆盖已有的文件），\n"
           "      其余的行照常导入。"_s;
}

int overdue(const QStringList& args)
{
    // Has to come before the Args below, which do not declare --notices and would refuse it as
    // unknown. The whole list is searched, so the option may stand after others, as in "--layout
    // slips --notices a.pdf".
    if (args.contains(u"--notices"_s)) return overdueNotices(args);
    const cli::Args a(args, cli::entriesOf(usage(), u"overdue"_s), {{u"--csv", cli::Args::Value}});
    a.expectPlain(0, 0);
    const QString file = a.value(u"--csv"_s);
    Connection conn;
    conn.open(Connection::libraryText());
    const auto loans = overdue::list(conn, QDate::currentDate());
    // The name is null when --csv was not given, and an empty name counts the same: both lead to
    // the listing.
    if (!file.isEmpty()) {
        exchange::writeFile(file, overdue::toCsv(loans), false);
        out(u"已把 %1 条逾期记录写入“%2”。"_s.arg(loans.size()).arg(file));
        return 0;
    }
    // Tab-separated for scripts: a stored tab, line break or escape
    // sequence is written escaped, so it can neither shift a column, fake
    // a row nor reach the terminal.
    out(overdue::columns().join(u'\t'));
    for (const auto& l : loans) {
        QStringList f = overdue::fields(l);
        // The loop variable is a reference, so the cells are replaced in place before they are
        // joined with tabs.
        for (QString& v : f) v = textrules::escaped(v);
        out(f.join(u'\t'));
    }
    out(u"共 %1 条逾期记录"_s.arg(loans.size()));
    return 0;
}

int exportTable(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"export"_s),
                      {{u"--force", cli::Args::Flag}, {u"--encoding", cli::Args::Value}});
    a.expectPlain(2, 2);
    const QStringList& plain = a.plain();
    const bool force = a.has(u"--force"_s);
    // UTF-8 with a byte order mark unless --encoding says otherwise.
    csv::Encoding encoding = csv::Encoding::Utf8Bom;
    if (a.has(u"--encoding"_s)) {
        // Lower-cased so that "GB18030" and "UTF-8" are accepted too. "utf-8" and "utf8" match
        // neither an assignment nor the failure, and so keep the default set above.
        const QString e = a.value(u"--encoding"_s).toLower();
        if (e == u"gb18030"_s) encoding = csv::Encoding::Gb18030;
        else if (e != u"utf-8"_s && e != u"utf8"_s) a.fail(u"不认识的编码“%1”：应为 utf-8 或 gb18030"_s.arg(e));
    }
    Connection conn;
    conn.open(Connection::libraryText());
    // Percent stays silent for work under 20000 units, so a small table prints only the closing
    // line. `force` decides whether an existing file may be replaced.
    const qint64 rows = exchange::exportTable(conn, plain[0], plain[1], force, cli::Percent(u"导出进度"_s, 20000), encoding);
    out(u"已把“%1”的 %2 行导出到“%3”（%4）。"_s.arg(plain[0]).arg(rows).arg(plain[1], csv::encodingName(encoding)));
    return 0;
}

// Imports one table from a CSV file. Without --skip-invalid it is all or nothing; with it the good
// rows are imported and the refused ones are put in a second file.
int importTable(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"import"_s),
                      {{u"--map", cli::Args::Value}, {u"--skip-invalid", cli::Args::Value}});
    a.expectPlain(2, 2);
    const QString table = a.plain()[0], file = a.plain()[1];
    exchange::Options options;
    // parseMap fills options.map and returns the reason when the text is wrong, so an empty string
    // means success. "题名=书名,条码号=书籍编号" maps two columns of the file to columns of the table.
    if (a.has(u"--map"_s))
        if (const QString why = exchange::parseMap(a.value(u"--map"_s), options.map); !why.isEmpty())
            a.fail(u"--map："_s + why);
    const QString rejects = a.value(u"--skip-invalid"_s);
    // An empty name is refused outright when the option is present: keepRefused would otherwise
    // let rows be skipped with no file to hold them.
    if (a.has(u"--skip-invalid"_s)) {
        if (rejects.isEmpty()) a.fail(u"--skip-invalid 需要一个文件名"_s);
        options.keepRefused = true;
        // Refused before the work, not after it.
        output::refuseTarget(rejects);
    }
    Connection conn;
    conn.open(Connection::libraryText());
    // Read whole and closed at once, because the header check and prepare() both work from the
    // same bytes.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(u"无法读取文件“%1”：%2"_s.arg(file, f.errorString()));
    const QByteArray bytes = f.readAll();
    f.close();
    // Columns of another system's export: each named with the column it
    // most likely is, and how to say so.
    if (exchange::importTables().contains(table)) {
        const QStringList header = exchange::headerOf(bytes);
        if (const QStringList unknown = exchange::unknownColumns(table, header, options.map); !unknown.isEmpty()) {
            // Starts from the mapping already given, so that the suggested --map can be used as it
            // is: with 题名=书名 given and 条码号 unknown, the suggestion covers both. A column with no
            // near match is entered with an empty target, which in --map means that it is not
            // imported.
            QHash<QString, QString> proposed = options.map;
            for (const QString& name : unknown) {
                const QString near = exchange::proposedColumn(table, name);
                err(near.isEmpty() ? u"列“%1”不是“%2”的列。"_s.arg(textrules::escaped(name), table)
                                   : u"列“%1”不是“%2”的列，最接近的是“%3”。"_s.arg(textrules::escaped(name), table, near));
                proposed.insert(name, near);
            }
            err(u"请用 --map 指定各列对应的列（“源列=”表示不导入这一列），例如：\n  --map \"%1\""_s.arg(
                textrules::escaped(exchange::mapText(proposed, header))));
            err(u"什么也没有导入。"_s);
            return 1;
        }
    }
    const exchange::Plan plan = exchange::prepare(conn, table, bytes, cli::Percent(u"检查进度"_s, 20000), options);
    // With 3 bad rows in 500 and no --skip-invalid, the problems are listed, the command ends with
    // 1 and none of the 500 is written. With --skip-invalid the plan goes on to write() in spite
    // of its problems.
    if (!plan.ok() && !options.keepRefused) {
        for (const QString& line : exchange::describe(plan.problems)) err(textrules::escaped(line));
        err(u"有 %1 行不合格，什么也没有导入。可以用 --skip-invalid 文件 把它们写入那个文件、导入其余的行。"_s.arg(
            plan.refused));
        return 1;
    }
    // The database is written before the rejects file, so an import that throws here leaves no
    // rejects file behind.
    exchange::write(conn, plan, cli::Percent(u"导入进度"_s, 20000), options.keepRefused);
    out(u"已从“%1”（%2）向“%3”导入 %4 行。"_s.arg(file, csv::encodingName(plan.encoding), plan.table)
            .arg(plan.rowCount));
    if (const QString note = exchange::spacedNote(plan.spaced); !note.isEmpty()) out(note + u"。"_s);
    if (options.keepRefused) {
        // No rejects file is made when nothing was refused, and the message says so, since the
        // name was asked for and a script may look for it.
        if (plan.refused == 0) {
            out(u"没有不合格的行，没有写出“%1”。"_s.arg(rejects));
        } else {
            for (const QString& line : exchange::describe(plan.problems)) err(u"跳过："_s + textrules::escaped(line));
            // In the file's own encoding, so that it opens as the file did.
            exchange::writeFile(rejects, plan.rejects, false, plan.encoding);
            out(u"有 %1 行不合格，没有导入，已连同原因写入“%2”。"_s.arg(plan.refused).arg(rejects));
        }
    }
    return 0;
}

} // namespace admincmd
