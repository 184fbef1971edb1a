#pragma once
#include "schema.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// What lendra-admin does, as functions the tests call directly.
namespace admin {

// Creates a new library file with the six tables and one account with the
// right "system". Never overwrites: throws DbError when the file exists.
void createLibrary(const QString& file, const QString& user, const QString& password);

// The same file with the six tables and no row, for copies of a library.
// `version`: that of the library to be copied into it (a backup of an older server).
void createEmptyLibrary(const QString& file, int version = schema::current().number);

// Copies the library file `file` (checked first: schema, integrity, loans
// in step) into the empty database on a server that `conninfo` names, in
// one transaction: every row in its order, every loan number kept, the
// numbering continuing after the highest. Nothing is written on the
// server when anything fails. Then writes lendra.connection (which must
// not exist yet) and renames `file` to FILE.migrated. Returns the rows copied.
// The library goes into the schema `schemaName` (which must exist), and
// lendra.connection names it when it is not public.
qint64 migrate(const QString& file, const QString& conninfo, const QString& schemaName = QStringLiteral("public"));

// Writes the library on a server, read from one snapshot, into the new
// library file `dest` (never overwritten), loan numbers and the numbering
// kept; the copy is checked and removed when anything fails.
void backupServer(Connection& server, const QString& dest);

// Writes lendra.connection with `conninfo` in the working directory;
// never overwrites one.
void writeConnectionFile(const QString& conninfo, const QString& schemaName = QStringLiteral("public"));

// Creates the six tables and one account with the right "system" in the
// database on a server that `conninfo` names, in one transaction. The
// database must exist and hold none of the six tables; otherwise nothing
// is written and DbError says why.
// The tables go into the schema `schemaName`, which must exist.
void createServerLibrary(const QString& conninfo, const QString& user, const QString& password,
                         const QString& schemaName = QStringLiteral("public"));
// The desks' role on a server library of the current version: what its
// owner grants (the lines init --server and upgrade print, and README shows).
inline const QString kDeskRole = QStringLiteral("lendra_desk");
QStringList deskGrants(const QString& schemaName = QStringLiteral("public"), const QString& role = kDeskRole);
// deskGrants with the lines that say what they are, for the tools to print.
QStringList deskGrantsText(const QString& schemaName);

// Fills an empty library with categories, books, readers and a few loans,
// lent by the rules of lending. Throws DbError when it holds data already.
void fillDemo(Connection& conn, const QDate& today = QDate::currentDate());

// integrity_check of an open library, and every row that breaks one of
// its CHECK constraints (which SQLite itself checks only on a writable
// connection): "ok", or one line per finding.
QString integrityReport(Connection& conn);

// Puts the "%1", "%2", … of format in one pass, so a value that itself
// holds "%2" is shown as it stands.
QString fill(const QString& format, const QStringList& values);

struct CheckReport {
    QString integrity;    // "ok", or what integrity_check found
    QStringList problems; // loans, flags and counts out of step
    QStringList notes;    // what the check had to do (roll back an interrupted write)
    int version = 0;      // the schema version of the library checked
    bool ok() const { return integrity == QStringLiteral("ok") && problems.isEmpty(); }
};
// Reads the library without changing it. Only a hot journal left by an
// interrupted write is rolled back first (and said so in notes).
CheckReport check(const QString& file);
// The same on an open connection (a file, or a server read from one snapshot).
CheckReport check(Connection& conn);

// Copies the library `source` into the new file `dest` through SQLite's
// online backup, so the copy is consistent even while the program or another
// process writes. Never overwrites `dest`; the copy is checked with
// integrity_check and removed when it fails. `progress(done, total)` is
// called with pages after every step. Throws DbError.
using Progress = std::function<void(int done, int total)>;
void backup(const QString& source, const QString& dest, const Progress& progress = {}, int pagesPerStep = 256);

// Replaces `library` with a checked copy of the library file `from`. Refused
// while another process has `library` open or locked, and while
// `library`.bak exists; the replaced file is kept as `library`.bak (the
// first restore's safety copy is never overwritten by a second one). A
// missing `library` is simply created. Returns whether a .bak was made.
bool restore(const QString& from, const QString& library);

// Called while a restore holds the library's exclusive lock, just before
// the swap: tests look at what another process can do then.
void setRestoreLockedHook(std::function<void()> hook);

// Refuses (DbError) a file that restore would not take: its schema, its
// integrity and the CHECK rules of every row are checked.
void checkRestoreSource(const QString& from);

// Replaces every row of the library on `server` with those of the library
// file `from` (checked first, as restore checks it), in one transaction:
// loan numbers kept, the numbering continuing after the file's highest.
// Refused while any other session is connected to the database. First
// writes a safety backup of the server into a new file in the working
// directory, whose name it returns. A failure writes nothing on the server.
QString restoreServer(Connection& server, const QString& from);

// Refuses (DbError naming each one) while another session is connected to
// the server's database; `what` is the work refused ("恢复", "升级").
void refuseOtherSessions(Connection& server, const QString& what);
// A new file name in the working directory for the server's library as it
// was before a restore or an upgrade: lendra-server-before-WHAT-DATE-TIME.mdb.
QString safetyBackupName(const QString& before);

} // namespace admin
