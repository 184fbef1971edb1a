/*
 * Lists the catalogue's titles, or reviews, merges or splits them, depending on which of three
 * action options is present. The actions exclude one another and the listing options, and this is
 * checked, along with the ids and the ISBN, before the library is opened. The action branches then
 * come first and return, so the listing at the end is reached only when none was given. The checks
 * rely on fail() not returning.
 */
#include "titles_cmd.h"
#include "cataloguing.h"
#include "cli.h"
#include "connection.h"
#include "csv.h"
#include "exchange.h"
#include "isbn.h"
#include "textrules.h"
#include "titles.h"

using namespace Qt::StringLiterals;

namespace titlescmd {

QString usage()
{
    return u"  lendra-admin titles [--isbn ISBN] [--search 文字] [--csv 文件]\n"
           "      列出书目（同一种书的各册共用一个书目）：书目编号、书名、作者、出版社、ISBN、索书号、\n"
           "      册数、在架、借出、注销；--isbn、--search（书名或作者中含有）只列出符合的书目；\n"
           "      用 --csv 写成 CSV 文件（不会覆盖已有的文件）。\n"
           "  lendra-admin titles --review\n"
           "      列出可能是同一种书的书目（ISBN 相同而书名不同，或书名、作者相同而出版社或 ISBN 不同），\n"
           "      每组之间空一行。\n"
           "  lendra-admin titles --merge 书目编号 书目编号…\n"
           "      把后面各书目的各册归入第一个书目，并删去后面的书目（一个事务）。\n"
           "  lendra-admin titles --split 书籍编号\n"
           "      让这一册成为单独的书目。\n"_s;
}

namespace {
// Each cell is escaped on its own, before the separating tabs go in.
QString line(const QStringList& cells)
{
    QStringList shown;
    for (const QString& c : cells) shown << textrules::escaped(c);
    return shown.join(u'\t');
}
} // namespace

int titles(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"titles"_s),
                      {{u"--isbn", cli::Args::Value}, {u"--search", cli::Args::Value}, {u"--csv", cli::Args::Value},
                       {u"--review", cli::Args::Flag}, {u"--merge", cli::Args::Flag}, {u"--split", cli::Args::Value}});
    const bool listing = !a.has(u"--review"_s) && !a.has(u"--merge"_s) && !a.has(u"--split"_s);
    // Counts the action options: --review with --split makes 2 and is refused, while 0 means
    // listing.
    const int actions = int(a.has(u"--review"_s)) + int(a.has(u"--merge"_s)) + int(a.has(u"--split"_s));
    if (actions > 1) a.fail(u"--review、--merge 和 --split 只能用一个"_s);
    if (!listing && (a.has(u"--isbn"_s) || a.has(u"--search"_s) || a.has(u"--csv"_s)))
        a.fail(u"--isbn、--search 和 --csv 只用于列出书目"_s);
    std::vector<qint64> ids;
    // --merge is a flag, so its ids arrive as plain arguments, while --split carries its book
    // number as a value.
    if (a.has(u"--merge"_s)) {
        if (a.plain().size() < 2) a.fail(u"请给出至少两个书目编号"_s);
        for (const QString& p : a.plain()) {
            bool ok = false;
            const qint64 id = p.toLongLong(&ok);
            if (!ok || id <= 0) a.fail(u"书目编号“%1”不是正整数"_s.arg(textrules::escaped(p)));
            ids.push_back(id);
        }
    } else {
        a.expectPlain(0, 0);
    }
    // list() gets the isbn13 that parse() produced instead of the text as typed; without --isbn it
    // stays empty.
    QString isbn13;
    if (a.has(u"--isbn"_s)) {
        const isbn::Result r = isbn::parse(a.value(u"--isbn"_s));
        if (!r.ok()) a.fail(isbn::message(r));
        isbn13 = r.isbn13;
    }

    Connection conn;
    conn.open(Connection::workingLibraryText());
    conn.setUser(u"lendra-admin"_s);
    if (a.has(u"--merge"_s)) {
        cataloguing::mergeTitles(conn, ids);
        QStringList later;
        // Starts at 1 because ids[0] is the title that stays: --merge 12 40 41 reports 40 and 41
        // as moved into 12.
        for (size_t i = 1; i < ids.size(); ++i) later << QString::number(ids[i]);
        cli::out(u"已把书目 %1 的各册归入书目 %2。"_s.arg(later.join(u"、"_s)).arg(ids[0]));
        return 0;
    }
    if (a.has(u"--split"_s)) {
        const QString bookNo = a.value(u"--split"_s);
        const qint64 made = cataloguing::splitCopy(conn, bookNo);
        cli::out(u"图书 %1 已成为单独的书目 %2。"_s.arg(textrules::escaped(bookNo)).arg(made));
        return 0;
    }
    if (a.has(u"--review"_s)) {
        const auto sets = titles::review(conn);
        for (size_t i = 0; i < sets.size(); ++i) {
            // A blank line goes before each set but the first, so none trails the output.
            if (i) cli::out(QString());
            for (const titles::Title& t : sets[i])
                cli::out(line({QString::number(t.id), t.title, t.author, t.publisher, t.isbn}));
        }
        if (sets.empty()) cli::out(u"没有需要核对的书目。"_s);
        return 0;
    }
    const std::vector<titles::Listed> rows = titles::list(conn, isbn13, a.value(u"--search"_s));
    // Tests for null, not empty: null stands for an omitted --csv, and only then are the rows
    // printed.
    if (const QString file = a.value(u"--csv"_s); !file.isNull()) {
        exchange::writeFile(file, titles::toCsv(rows), false);
        cli::out(u"已把 %1 个书目写入“%2”。"_s.arg(rows.size()).arg(file));
        return 0;
    }
    cli::out(line(titles::listHeader()));
    for (const titles::Listed& l : rows) cli::out(line(titles::listCells(l)));
    return 0;
}

} // namespace titlescmd
