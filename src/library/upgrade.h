#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

class Connection;

// lendra-admin upgrade, and the program's own offer to upgrade an older
// file: the same steps in the same order.
namespace admin {

struct UpgradeReport {
    int from = 0, to = 0; // the versions before and after (equal: nothing was done)
    QString backup;       // the backup made first (absolute path), or empty
    QStringList lines;    // what was done, one line each, for people
};

// The version of a library file (any known one; a newer one, a foreign or
// damaged file throws FileRefused as every open does).
int fileVersion(const QString& file);

// The name of the backup that upgrading `file` of version `from` makes:
// FILE.vFROM-YYYYMMDD-HHMMSS.bak beside it, with "-2", "-3", … before
// ".bak" when that name is taken (a backup is never overwritten).
QString upgradeBackupName(const QString& file, int from, const QDateTime& at = QDateTime::currentDateTime());

// Upgrades the library file to the current version: the full check first
// (a hostile or damaged file is refused before anything is written), then
// a checked backup under upgradeBackupName(), then every step in one
// transaction. Refused while another program has the file open. On a
// current file it says so and writes nothing.
// `backupName` (empty: upgradeBackupName's) is the name the caller showed.
UpgradeReport upgradeFile(const QString& file, const QString& backupName = {});

// The same on the server that the connection text names (as
// Connection::workingLibraryText gives it): refused while any other
// session is connected; the safety backup is a library file
// lendra-server-before-upgrade-DATE-TIME.mdb in the working directory.
UpgradeReport upgradeServer(const QString& connectionText);

} // namespace admin
