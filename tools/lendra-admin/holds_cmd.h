#pragma once
#include <QString>
#include <QStringList>

// lendra-admin hold: place, list, cancel and expire holds (预约).
namespace holdscmd {
int hold(const QStringList& args);
// The lines this command adds to the usage text.
QString usage();
} // namespace holdscmd
