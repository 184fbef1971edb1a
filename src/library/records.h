#pragma once
#include <QString>
#include <QStringList>

class Connection;
class Recordset;

// The result sets the screens open, each named by what it holds, so that
// no screen writes a statement. Every table is one of the library's own
// (schema.h): a name from anywhere else is refused before anything is read.
namespace records {

// Every row of the table, in the order the rows were added; `firstScreen`:
// read the first screenful now and the rest behind it, for a grid.
void all(Recordset& rs, const QString& table, bool firstScreen = false);
// The names of the book categories (图书类别.类别名称), as stored, or by name.
QStringList bookCategoryNames(Connection& db, bool byName = false);
// The names of the reader categories (读者类别.种类名称), by name.
QStringList readerCategoryNames(Connection& db);
// The classes (工作单位) readers belong to, each once, none empty.
QStringList readerUnits(Connection& db);
// The 书名 of a book, or an empty text when there is no such book.
QString bookTitle(Connection& db, const QString& bookNo);
// The row of the table whose key column (the schema's Key) holds exactly
// `key`, or none.
void byKey(Recordset& rs, const QString& table, const QString& key);
// The books lent (是否被借出 "是") or on the shelf ("否"), the first
// screenful read now and the rest behind it, for a grid.
void booksByLoan(Recordset& rs, bool lent);
// The loans of readers with exactly this name (spaces are part of it);
// `firstScreen`: read the first screenful now and the rest behind it.
void loansOfReaderName(Recordset& rs, const QString& name, bool firstScreen = false);
// The loans of the book with exactly this number.
void loansOfBook(Recordset& rs, const QString& bookNo);

} // namespace records
