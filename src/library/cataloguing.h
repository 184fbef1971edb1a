#pragma once
#include "books.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>
#include <optional>
#include "datatext.h"

class Connection;

// 编目: a book found in a catalogue, saved as a new book (with its title,
// details and search terms) by a right that may catalogue.
namespace cataloguing {

// `row` is the 书籍信息 row as rowrules::check gave it (checked already).
// Throws DbError, nothing written, when the connection's right may not
// catalogue or a write fails. Returns the book's title. A new title whose
// 索书号 is a 分类号 alone gets the class's next free 种次号 in the same
// transaction (collection::takeCallNumber).
qint64 save(Connection& db, const QVariantList& row, const books::Extra& extra);

// 合并书目, by a right that may merge titles (titles.h says what each does).
void mergeTitles(Connection& db, const std::vector<qint64>& ids);
qint64 splitCopy(Connection& db, const QString& bookNo);
void keepTitlesApart(Connection& db, const std::vector<qint64>& ids);
// What it proposes for a new book: its category, from the 中图法 class of
// its call number, and its number, in the library's own numbering.
// The librarian's table, the setting 中图法类别 (settings::kClassMap, on
// the 系统设置 screen): class codes and the category each is catalogued
// under, "I=文学; TP=计算机". Nothing on a text that does not read (why
// says what), else the pairs.
using ClassMap = QList<QPair<QString, QString>>;
std::optional<ClassMap> parseClassMap(const QString& text, QString* why = nullptr);
// Stores the table as settings::set does (by a right that may change
// settings); DbError, nothing stored, when it does not read.
void setClassMap(Connection& db, const QString& text);

// The category for a call number among `categories`. For its class (T's
// second level before its top letter): the table's entry, else the
// category named for the class (its code at the start, "I 文学", or its
// name, "文学" for I 文学, "历史" for K 历史、地理). Else the category used
// last, else empty.
QString proposedCategory(Connection& db, const QString& callNumber, const QStringList& categories);
// The category a book was catalogued under last, at any desk.
QString lastCategory(Connection& db);
void rememberCategory(Connection& db, const QString& category);

// The next number in the library's own numbering for a book of this
// category: the prefix most of the category's books carry (its 种类编号
// when it has none), and one above the largest number of that prefix
// followed by digits, in that number's width (WX001 → WX002, WX999 →
// WX1000); the prefix and six digits when no number has the prefix.
QString nextNumber(Connection& db, const QString& category);


} // namespace cataloguing
