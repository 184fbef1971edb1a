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
// that cannot be read or mapped stops the import and nothing is written.
namespace marcimport {

struct Options {
    QString category; // must be a 类别名称 of 图书类别
    marc::Format format = marc::Format::Detect;
    marc::Flavour flavour = marc::Flavour::Detect;
    marc::Encoding encoding = marc::Encoding::Detect;
    // Numbers for records without holdings: this prefix and six digits;
    // a null prefix takes the category's 种类编号.
    QString prefix;
};

struct Book {
    QVariantList row;              // the 书籍信息 row, as stored
    bookdetails::Details details;
};

struct Plan {
    std::vector<Book> books;
    QStringList warnings; // "第 N 条记录（001 …）：…"
    int records = 0;
};

// Called now and then with work done of all; returns false to stop (the
// import then writes nothing and throws).
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Reads and maps every record, checking each book with the same rules as
// the add-book screen and the CSV import, writing nothing. Throws DbError
// naming the record by its position and its 001.
Plan prepare(Connection& conn, QByteArrayView bytes, const Options& options, const Progress& progress = {});

// Writes a plan in one transaction (books and their details).
void write(Connection& conn, const Plan& plan, const Progress& progress = {});

} // namespace marcimport
