#pragma once
#include <QString>
#include <QStringList>

class Connection;

// check --repair: the books' on-loan flags and the readers' counts put back
// in step with the loans, which are the record of what is out.
namespace admin {

// The line that ends check's list of disagreements: the command that mends them.
QString repairHint();

// In one transaction on conn: every book's 是否被借出 becomes "是" when a
// loan names it and "否" otherwise, every reader's 已借数量 the number of
// loans that name the reader. Returns one line per change, old → new; an
// empty list when all was in step. A failure writes nothing (DbError).
// Loans whose book or reader is gone are left for check to list: no count
// can mend them.
QStringList repairCounts(Connection& conn);

struct RepairReport {
    QString backup;      // the copy made first, in the working directory
    QStringList changes; // as repairCounts gives them
};
// The repair of the working directory's library (the file, or the server
// that lendra.connection names): first a checked backup into a new file
// lendra-before-repair-YYYYMMDD-HHMMSS.mdb (never overwriting one), then
// repairCounts. Nothing is changed when the backup fails.
RepairReport repairWorkingLibrary();

// The checked copy a change of many rows makes first: the working
// directory's library (conn is open on it) into the new file
// PREFIX-YYYYMMDD-HHMMSS.mdb there, never over a file. Returns its name.
QString backupBeforeChange(Connection& conn, const QString& prefix);

} // namespace admin
