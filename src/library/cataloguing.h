#pragma once
#include "books.h"

#include <QVariantList>
#include <vector>

class Connection;

// 编目: a book found in a catalogue, saved as a new book (with its title,
// details and search terms) by a right that may catalogue.
namespace cataloguing {

// `row` is the 书籍信息 row as rowrules::check gave it (checked already).
// Throws DbError, nothing written, when the connection's right may not
// catalogue or a write fails. Returns the book's title.
qint64 save(Connection& db, const QVariantList& row, const books::Extra& extra);

// 合并书目, by a right that may merge titles (titles.h says what each does).
void mergeTitles(Connection& db, const std::vector<qint64>& ids);
qint64 splitCopy(Connection& db, const QString& bookNo);
void keepTitlesApart(Connection& db, const std::vector<qint64>& ids);

} // namespace cataloguing
