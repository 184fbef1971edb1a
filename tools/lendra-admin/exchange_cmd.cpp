#include "exchange_cmd.h"
#include "cli.h"
#include "connection.h"
#include "exchange.h"
#include "notices_cmd.h"
#include "overdue.h"
#include "textrules.h"

#include <QDate>
#include <cstdio>

namespace admincmd {

namespace {
using cli::out;
using cli::err;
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
    if (args.contains(u"--notices"_qs)) return overdueNotices(args);
    const cli::Args a(args, cli::entriesOf(usage(), u"overdue"_qs), {{u"--csv", cli::Args::Value}});
    a.expectPlain(0, 0);
    const QString file = a.value(u"--csv"_qs);
    Connection conn;
    conn.open(Connection::libraryText());
    const auto loans = overdue::list(conn, QDate::currentDate());
    if (!file.isEmpty()) {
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
    const cli::Args a(args, cli::entriesOf(usage(), u"export"_qs),
                      {{u"--force", cli::Args::Flag}, {u"--encoding", cli::Args::Value}});
    a.expectPlain(2, 2);
    const QStringList& plain = a.plain();
    const bool force = a.has(u"--force"_qs);
    csv::Encoding encoding = csv::Encoding::Utf8Bom;
    if (a.has(u"--encoding"_qs)) {
        const QString e = a.value(u"--encoding"_qs).toLower();
        if (e == u"gb18030"_qs) encoding = csv::Encoding::Gb18030;
        else if (e != u"utf-8"_qs && e != u"utf8"_qs) a.fail(u"不认识的编码“%1”：应为 utf-8 或 gb18030"_qs.arg(e));
    }
    Connection conn;
    conn.open(Connection::libraryText());
    const qint64 rows = exchange::exportTable(conn, plain[0], plain[1], force, cli::Percent(u"导出进度"_qs, 20000), encoding);
    out(u"已把“%1”的 %2 行导出到“%3”（%4）。"_qs.arg(plain[0]).arg(rows).arg(plain[1], csv::encodingName(encoding)));
    return 0;
}

int importTable(const QStringList& args)
{
    cli::Args(args, cli::entriesOf(usage(), u"import"_qs), {}).expectPlain(2, 2);
    Connection conn;
    conn.open(Connection::libraryText());
    const exchange::Plan plan = exchange::prepareFile(conn, args[0], args[1], cli::Percent(u"检查进度"_qs, 20000));
    if (!plan.ok()) {
        for (const QString& line : exchange::describe(plan.problems)) err(textrules::escaped(line));
        err(u"有 %1 行不合格，什么也没有导入。"_qs.arg(plan.refused));
        return 1;
    }
    exchange::write(conn, plan, cli::Percent(u"导入进度"_qs, 20000));
    out(u"已从“%1”（%2）向“%3”导入 %4 行。"_qs.arg(args[1], csv::encodingName(plan.encoding), plan.table)
            .arg(plan.rowCount));
    return 0;
}

} // namespace admincmd
