#pragma once
#include <functional>
#include "dberror.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class Connection;

// Stocktake (盘点): the books found on the shelf are scanned into the one
// open stocktake (盘点记录), each dump in one transaction; the report
// compares them with the catalogue.
namespace stocktake {

struct Open {
    qint64 no = 0;
    QString started; // 开始时间
    QStringList categories; // empty: the whole collection
};
std::optional<Open> current(Connection& db);
// "全部图书", or the categories joined by "、".
QString scopeText(const Open& o);
// The book categories a stocktake can be limited to, by name.
QStringList categories(Connection& db);
// Starts one; throws DbError when one is open or a category is unknown.
// Its number is above every number given before, also of stocktakes
// cancelled since (the counter 盘点：上次编号 in 系统设置 never goes back).
qint64 start(Connection& db, const QStringList& categories, const QDateTime& now = QDateTime::currentDateTime());

// A scanner's dump: UTF-8 with or without BOM, LF or CRLF, blank lines
// ignored. A line too long for a book number or with a control character
// is named in `skipped` and not kept. Read line by line (linelist.h): at
// most kMaxDumpBytes and 1,000 characters a line; throws DbError for what
// is no such text, naming the file.
struct Dump {
    QStringList numbers;
    QStringList skipped; // "第 N 行：why"
};
// Far above any library's shelves (some five million scans).
inline constexpr qint64 kMaxDumpBytes = 64 * 1024 * 1024;
Dump readDump(const QString& file, const std::function<void(qint64 done, qint64 total)>& progress = {});

// What one scanned number turned out to be.
enum class Seen {
    Counted,    // in scope, on the shelf, first scan
    Unknown,    // 编号不存在
    Lent,       // 借出中: recorded as lent, yet on the shelf
    Withdrawn,  // 已注销
    OutOfScope, // 范围外
    Repeat,     // scanned before: not stored again
    Refused,    // too long or with control characters: not stored
};
struct Scan {
    QString bookNo;
    Seen seen = Seen::Counted;
    QString title;
    QString detail; // the reason withdrawn, the category out of scope, why refused
    // What it is ("借出中", "已注销（损坏）"); empty for Counted.
    QString what() const;
    // The warning said for it ("B4：借出中"); empty for Counted.
    QString warning() const;
};
// Scanning, finishing and cancelling name the stocktake they act on (the
// number the screen showed, or --id): when it is no longer the open one
// (ended, or cancelled and another begun at another desk) they change
// nothing and throw NotOpen.
class NotOpen : public DbError {
public:
    using DbError::DbError;
};
// Throws NotOpen unless this is the open stocktake (a screen asks before
// its question; the action itself asks again under its lock).
void checkOpen(Connection& db, qint64 stocktakeNo);

// One number from the scan box, committed in its own transaction.
Scan scanOne(Connection& db, qint64 stocktakeNo, const QString& bookNo,
             const QDateTime& now = QDateTime::currentDateTime());

struct ScanReport {
    int stored = 0;
    QStringList warnings; // unknown, lent, withdrawn, out of scope, repeat
};
// Adds the numbers to the open stocktake in one transaction.
ScanReport scan(Connection& db, qint64 stocktakeNo, const QStringList& numbers,
                const QDateTime& now = QDateTime::currentDateTime());

struct Row {
    QString result, bookNo, title, category;
    QString callNumber; // 索书号 of the book's title, or empty
};
struct Counts {
    int expected = 0, scanned = 0, missing = 0;
    int lent = 0; // 借出中: scanned on the shelf while recorded as lent (not among the expected)
};
std::vector<Row> report(Connection& db, Counts* counts = nullptr);
// The counts of the open stocktake alone, without reading every book.
Counts counts(Connection& db);
// The rows of report() with each book's 索书号, and 未找到 in shelf order (by
// 索书号; books without one after them, by number), for the printed report.
void inShelfOrder(Connection& db, std::vector<Row>& rows);
QByteArray toCsv(const std::vector<Row>& rows);

// Closes the open stocktake; with markMissing every 未找到 book is
// withdrawn as 遗失 in the same transaction. Its report as it stood at
// that moment (counts and rows, 未找到 in shelf order, the books it marked
// lost still among them) is kept in 系统设置, to be printed again later.
// Returns the books marked.
int finish(Connection& db, qint64 stocktakeNo, bool markMissing, const QDateTime& now = QDateTime::currentDateTime());
void cancel(Connection& db, qint64 stocktakeNo);

// A stocktake that has ended, as the archive lists it.
struct Finished {
    Open stocktake;
    QString finished; // 结束时间
    // Its counts at the end; nullopt when it ended before reports were kept.
    std::optional<Counts> counts;
    int markedLost = 0; // the 未找到 books its finish withdrew as 遗失
};
// Every finished stocktake, the latest first.
std::vector<Finished> finishedOnes(Connection& db);
// A finished stocktake and the report kept at its end, rows in the order
// printed. Throws DbError when there is no finished stocktake of that
// number or its report was not kept.
struct Kept {
    Finished info;
    std::vector<Row> rows;
};
Kept kept(Connection& db, qint64 stocktakeNo);

// Each result's rows (a run of one 结果) in shelf order (by 索书号, as the
// rows carry it; rows without one after them, by number) or by 书籍编号.
void orderEach(std::vector<Row>& rows, bool shelf);

} // namespace stocktake
