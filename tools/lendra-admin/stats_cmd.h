#pragma once
#include <QString>
#include <QStringList>

// lendra-admin stats: the statistics of a period as text or CSV files.
namespace statscmd {
int stats(const QStringList& args);
// The lines this command adds to the usage text.
QString usage();
} // namespace statscmd
