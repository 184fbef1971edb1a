#pragma once
#include <QStringList>

// lendra-admin lookup and import-marc.
namespace catcmd {
int lookup(const QStringList& args);
int importMarc(const QStringList& args);
// The lines these commands add to the usage text.
QString usage();
} // namespace catcmd
