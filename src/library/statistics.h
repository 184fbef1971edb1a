#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

class Connection;

// What the library lends, to whom, and what stays on the shelf, for one
// period. A loan of the period is a history row or an open loan whose
// 借书日期 lies in it; a return of the period is a history row whose
// 归还日期 lies in it, unless the loan ended because its book was
// withdrawn as lost (history::kLostMark): that is a loss, counted apart.
// Everything is read in one snapshot, so a desk
// lending meanwhile never makes two tables disagree.
namespace statistics {

struct Options {
    QDate from, to; // both ends included
    int top = 20;   // rows of each ranking
    QDate today;    // for 逾期 (invalid: the current date)
};

// Empty when the options can be used; otherwise the Chinese reason.
QString refusal(const Options& options);

// The period the screen and the command start with: 1 January to today.
Options thisYear(const QDate& today);

struct Month {
    QString month; // YYYY-MM
    qint64 loans = 0, returns = 0, losses = 0;
};
struct Category {
    QString name;
    qint64 members = 0; // books (册) now in it, or readers in it
    qint64 loans = 0;
    qint64 titles = 0; // books: the titles (种) with a copy in it
};
struct Ranked {
    int rank = 0; // 1, 1, 3…: equal counts share a place, ordered by the number
    QString no, name;
    qint64 loans = 0;
    int waiting = 0; // books: the holds waiting for the book's title now
};
struct Unlent {
    QString no, title, category, registered;
};

struct Report {
    Options options;
    QString library; // 图书馆名称 of the settings (may be empty)
    // 总览
    qint64 books = 0, open = 0, overdue = 0, readers = 0, loans = 0, returns = 0, losses = 0, borrowers = 0;
    qint64 titles = 0; // 种数: titles with at least one copy (books is 册数)
    std::vector<Month> months;               // every month of the period
    std::vector<Category> bookCategories;    // 藏书 in members
    std::vector<Category> readerCategories;  // 读者数 in members
    std::vector<Ranked> topBooks, topReaders;
    std::vector<Unlent> neverLent;
};

// The labels under which loans of books or readers that are gone count.
QString deletedBooks();   // （已删除的图书）
QString unknownReaders(); // （未知读者）

// Computes every table (DbError when the options are refused).
Report compute(Connection& conn, const Options& options);

// One table as shown, printed and exported: its name (also the CSV file's
// name without .csv), header and rows of text; `numeric` marks the columns
// that hold numbers (right-aligned, never formula-guarded).
struct Table {
    QString name;
    QStringList columns;
    std::vector<QStringList> rows;
    std::vector<bool> numeric;
};
// 总览, 每月借阅, 图书类别, 读者类别, 借阅排行, 读者排行, 从未借出, in that order.
// 借阅排行 says of a book whose title readers wait for "预约 N 人".
std::vector<Table> tables(const Report& report);

// A table as UTF-8 CSV (header row, CRLF, stored texts formula-guarded).
QByteArray toCsv(const Table& table);
// Every table as aligned text for a terminal: a title line each, columns
// padded by display width (a Chinese character is two), control
// characters escaped.
QString toText(const Report& report);
// The width a terminal gives the text.
int displayWidth(const QString& text);

// Writes one CSV per table into `folder` (created when needed), named
// after the table. Before anything is written every target is checked, so
// an existing file (without `force`) or a link refuses the whole set.
// Returns the paths written. Throws DbError.
QStringList writeCsvFolder(const Report& report, const QString& folder, bool force);

} // namespace statistics
