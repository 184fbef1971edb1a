#pragma once
#include "connection.h"
#include "csv.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

// CSV export of the library's tables and import into the category, book
// and reader tables. The screens of the 工具 menu and lendra-admin share it.
namespace exchange {

// Called now and then with rows done of all; returns false to stop early
// (an import then writes nothing).
using Progress = std::function<bool(qint64 done, qint64 total)>;

// 图书类别, 书籍信息, 读者类别, 读者信息 and 借阅信息: never 系统管理, whose
// password hashes stay in the library.
const QStringList& exportTables();
// The first four of those.
const QStringList& importTables();

// The table as CSV in UTF-8: a header row of its column names, then each
// row, CRLF, texts guarded against formulas, dates as YYYY-MM-DD; without
// the byte order mark (writeFile adds it). Returns the number of rows.
qint64 exportCsv(Connection& conn, const QString& table, QByteArray& out, const Progress& progress = {});

// Writes CSV through output::NewFile: all or nothing, the library's mode,
// never through a symbolic link. Refuses an existing file unless
// `overwrite`. UTF-8 with a byte order mark, or GB18030 (for spreadsheet
// programs that read nothing else) without one. Throws DbError.
void writeFile(const QString& file, const QByteArray& utf8, bool overwrite,
               csv::Encoding encoding = csv::Encoding::Utf8Bom);

// A set of CSV files (name without ".csv", UTF-8 bytes) written into
// `folder`, made when missing, each as writeFile does. An existing file
// refuses the whole set before anything is written, unless `force`.
// Returns the paths written.
QStringList writeCsvFolder(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& files, bool force);

// exportCsv then writeFile; returns the number of rows.
qint64 exportTable(Connection& conn, const QString& table, const QString& file, bool overwrite,
                   const Progress& progress = {}, csv::Encoding encoding = csv::Encoding::Utf8Bom);

struct Problem {
    int line = 0;   // the line of the file the row starts on (1 = the header; 0: the whole file)
    QString column; // the column's name, or empty when it concerns the row
    QString reason;
};

// The rows a preview shows.
inline constexpr size_t kPreviewRows = 50;
// The refused rows listed one by one; the rest are counted. Each listed
// row takes memory, and a file of nothing but refused rows would
// otherwise take several times its own size.
inline constexpr size_t kListedProblems = 10000;

// How the columns of a file from elsewhere are read.
struct Options {
    // A column of the file (by its name in the header row) -> the table's
    // column it fills; an empty target leaves the file's column out.
    QHash<QString, QString> map;
    // Keep the refused rows as a file of their own (Plan::rejects).
    bool keepRefused = false;
};

// Parses "源列=本列,…" (each pair; "源列=" leaves a column out). Returns
// the reason it cannot, or empty.
QString parseMap(const QString& text, QHash<QString, QString>& out);
// The same as text again, in the header's order where known.
QString mapText(const QHash<QString, QString>& map, const QStringList& order = {});

// The column names of a file's header row, as read (spaces at both ends
// taken off). Throws DbError when the file cannot be read as CSV.
QStringList headerOf(const QByteArray& bytes);
// The table's column a file's column of this name most likely means: a
// name other systems use for it (题名 -> 书名, 条码号 -> 书籍编号), else
// the nearest name by edit distance; empty when none is near.
QString proposedColumn(const QString& table, const QString& source);
// The header's names that are not columns of the table and have no entry
// in `map`.
QStringList unknownColumns(const QString& table, const QStringList& header, const QHash<QString, QString>& map);

// The importable table whose columns hold every one of the header's
// names, other than `not_`; empty when none (a file meant for another
// table is said to be one, not mapped).
QString tableOfColumns(const QStringList& header, const QString& not_);

// The mapping last chosen for files of this table with exactly this
// header (kept in 系统设置), or none.
QHash<QString, QString> savedMap(Connection& conn, const QString& table, const QStringList& header);
void saveMap(Connection& conn, const QString& table, const QStringList& header, const QHash<QString, QString>& map);

struct Plan {
    QString table;
    Options options;
    csv::Encoding encoding = csv::Encoding::Utf8;
    QByteArray bytes;                   // the file as read: write() reads its rows from it again
    qint64 rowCount = 0;                // the rows that pass and will be written
    std::vector<QVariantList> preview;  // the first kPreviewRows of them, in the table's column order
    std::vector<int> previewLines;      // the line each of those starts on
    std::vector<Problem> problems;      // the refused rows, the first kListedProblems of them, then a count
    qint64 refused = 0;                 // every refused row; none means the plan can be written
    std::vector<int> refusedLines;      // the line of every refused row, in order
    qint64 spaced = 0;                  // fields whose TABs or line breaks became one space
    // With Options::keepRefused: the refused rows in UTF-8 CSV, the file's
    // header first with a last column 原因, each row's fields as read.
    QByteArray rejects;
    bool ok() const { return refused == 0; }
};

// Reads and checks a file for `table` against the library as it is now,
// writing nothing. A file that cannot be read as a table (encoding, CSV
// syntax, header) throws DbError; refused rows are listed in the plan.
// The file is read row by row, never decoded whole: the memory it takes
// beyond the file's own bytes is that of its keys and the problems.
// `progress` gets bytes read of all; false stops with DbError.
Plan prepare(Connection& conn, const QString& table, const QByteArray& bytes, const Progress& progress = {},
             const Options& options = {});
Plan prepareFile(Connection& conn, const QString& table, const QString& file, const Progress& progress = {},
                 const Options& options = {});

// Writes every row of a plan without problems in one transaction; nothing
// is written when a row fails or progress asks to stop (returns false then).
// A plan with refused rows is written only with `skipRefused`, without them.
bool write(Connection& conn, const Plan& plan, const Progress& progress = {}, bool skipRefused = false);

// The summary's line for fields whose TABs or line breaks became spaces
// ("有 N 个字段中的制表符或换行已换成空格"), or empty.
QString spacedNote(qint64 fields);

// Problems as text lines: "第 N 行，列“X”：reason" (the reason alone for
// the whole file).
QStringList describe(const std::vector<Problem>& problems);

} // namespace exchange
