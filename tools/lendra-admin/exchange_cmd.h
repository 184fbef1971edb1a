#pragma once
#include <QStringList>

// lendra-admin overdue [--csv FILE], export TABLE FILE [--force], import TABLE FILE.
namespace admincmd {
int overdue(const QStringList& args);
int exportTable(const QStringList& args);
int importTable(const QStringList& args);
// The lines these commands add to the usage text.
QString usage();
} // namespace admincmd
