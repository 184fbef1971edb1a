#pragma once
#include <QString>

// The program and a library file of an older version: it asks, and on 是
// upgrades the file exactly as lendra-admin upgrade does.
namespace upgradeoffer {

enum class Outcome {
    Upgraded, // upgraded: the login can open it now
    Declined, // 否: nothing was written
};

// Asks about `file` (of an older known version); throws DbError when the
// check or the upgrade refuses it, with nothing written but the backup.
Outcome offer(const QString& file);

} // namespace upgradeoffer
