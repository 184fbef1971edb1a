#pragma once
#include "bookdetails.h"
#include "searchterms.h"

#include <QHash>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

class Connection;

// The one writer of 书籍信息 and of what is kept beside each book: its
// search terms (searchterms.h), its title and link (titles.h) and its
// details (复本详情, and the title's ISBN, 索书号 and pages). Every add,
// change, renumbering and delete of a book comes here and runs in the
// caller's transaction, or in one of its own when there is none, so that
// none of these can be out of step with the book. (The loan flag
// 是否被借出 is the lending transactions' own: it touches nothing beside.)
namespace books {

// What a new book brings beyond its row.
struct Extra {
    bookdetails::Details details; // ISBN, 索书号, pages go to a new title; price and note to the copy
    qint64 title = 0;             // the title to join ("添加复本"); 0: the one the rule finds, else a new one
    QString year;                 // the title's 出版年 as the source gives it; empty: the year of 出版日期
    QString classNumber;          // a new title's 分类号 as the source gives it; empty: read off the 索书号
};

// Adds a book: `row` holds the eight columns of 书籍信息, as stored (checked
// by rowrules). Returns the book's title.
qint64 add(Connection& conn, const QVariantList& row, const Extra& extra = {});

// Writes a book's details: ISBN, 索书号 and pages onto its title (for every
// copy of it), price and note onto the copy. Throws when the book has no title.
void setDetails(Connection& conn, const QString& bookNo, const bookdetails::Details& d);

// The record grids' writes (Recordset), by column name. insert returns the
// new row's identity; update and remove return the rows changed (0: the
// row as read by `where`, with its binds, is gone or was changed).
qint64 insert(Connection& conn, const QStringList& columns, const QVariantList& values);
int update(Connection& conn, const QString& storedNo, const QStringList& columns, const QVariantList& values,
           const QString& where, const QVariantList& whereBinds);
int remove(Connection& conn, const QString& storedNo, const QString& where, const QVariantList& whereBinds);

// Many new books at once (the CSV and MARC imports), inside the caller's
// transaction: rows written a batch per statement, their terms gathered.
// Books of one `group` (a MARC record's holdings) are copies of one title.
// The terms of `termsEvery` books are written together (0: all at flush):
// the terms' index and the books' tables written by turns would keep
// pushing each other's pages out of the cache.
class Batch {
public:
    explicit Batch(Connection& conn, size_t termsEvery = 1000);
    void add(const QVariantList& row, const Extra& extra = {}, qint64 group = -1);
    // Writes what is gathered; call it before the transaction commits.
    void flush();

private:
    void writeRows();
    Connection& conn_;
    QVariantList rows_, links_, copies_;
    qint64 pending_ = 0;
    searchterms::Batch terms_;
    size_t termsEvery_, termsHeld_ = 0;
    QHash<QString, qint64> titleOfKey_;         // keys looked up or made by this batch
    qint64 lastGroup_ = -1, groupTitle_ = 0;
};

// The check's repair: terms and titles again from the books as they are.
QStringList repair(Connection& conn);

} // namespace books
