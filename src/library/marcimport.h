#pragma once
#include "bookdetails.h"
#include "connection.h"
#include "marc.h"

#include <QByteArrayView>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

// Importing a MARC file as books: one book per copy (holdings barcode), or
// one numbered book per record without holdings. All or nothing: a record
// that cannot be read or mapped stops the import and nothing is written;
// unless the caller asks to skip such records, which are then set aside
// (as the bytes they were read from) for a file of their own.
namespace marcimport {

struct Options {
    QString category; // must be a 类别名称 of 图书类别
    marc::Format format = marc::Format::Detect;
    marc::Flavour flavour = marc::Flavour::Detect;
    marc::Encoding encoding = marc::Encoding::Detect;
    // Numbers for records without holdings: this prefix and six digits;
    // a null prefix takes the category's 种类编号.
    QString prefix;
    // The year given to a record that names none (1..9999); 0: such a
    // record is refused.
    int undatedYear = 0;
    // Set refused records aside (Plan::rejected) instead of stopping. A
    // record that cannot be read at all still stops the import.
    bool skipInvalid = false;
};

struct Book {
    QVariantList row;              // the 书籍信息 row, as stored
    bookdetails::Details details;  // ISBN, 索书号 of the title; price of the copy
    int record = 0;                // the record's place: the copies of one record are one title
    QString year;                  // the title's 出版年 as the record gives it
    QString classNumber;           // the title's 中图法 class as the record gives it
};

// A record that was set aside: where it is, why, and its bytes' place in
// the file.
struct Rejected {
    int position = 0; // 1-based
    QString id;       // 001
    QString reason;   // "第 N 条记录（001 …）：…"
    bool undated = false;
    qint64 from = 0, to = 0; // [from, to) of the file's bytes (ISO 2709)
};

struct Plan {
    std::vector<Book> books;
    QStringList warnings; // "第 N 条记录（001 …）：…"
    int records = 0;
    marc::Format format = marc::Format::Iso2709;
    std::vector<Rejected> rejected; // with Options::skipInvalid
    int spaced = 0;   // values whose TABs or line breaks became spaces
    int undated = 0;  // records given Options::undatedYear
};

// "有 N 个字段中的制表符或换行已换成空格", or empty when there were none.
QString spacedNote(int fields);

// Called now and then with work done of all; returns false to stop (the
// import then writes nothing and throws).
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Reads and maps every record, checking each book with the same rules as
// the add-book screen and the CSV import, writing nothing. Throws DbError
// naming the record by its position and its 001.
Plan prepare(Connection& conn, QByteArrayView bytes, const Options& options, const Progress& progress = {});

// Writes a plan in one transaction (books and their details).
void write(Connection& conn, const Plan& plan, const Progress& progress = {});

// The rejected records as a file of the input's own format: ISO 2709
// records byte for byte; MARCXML records byte for byte inside the file's
// own document start and end. Throws DbError when a record cannot be found
// again in the bytes.
QByteArray rejectedFile(QByteArrayView bytes, const Plan& plan);

} // namespace marcimport
