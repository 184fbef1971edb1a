#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

class Connection;

// What lendra-admin does, as functions the tests call directly.
namespace admin {

// Creates a new library file with the six tables and one account with the
// right "system". Never overwrites: throws DbError when the file exists.
void createLibrary(const QString& file, const QString& user, const QString& password);

// Fills an empty library with categories, books, readers and a few loans,
// lent by the rules of lending. Throws DbError when it holds data already.
void fillDemo(Connection& conn, const QDate& today = QDate::currentDate());

struct CheckReport {
    QString integrity;    // "ok", or what integrity_check found
    QStringList problems; // loans, flags and counts out of step
    bool ok() const { return integrity == QStringLiteral("ok") && problems.isEmpty(); }
};
// Reads the library without changing it.
CheckReport check(const QString& file);

} // namespace admin
