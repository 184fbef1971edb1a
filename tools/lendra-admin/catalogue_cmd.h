#pragma once
#include <QStringList>

// lendra-admin lookup and import-marc.
namespace catcmd {
int lookup(const QStringList& args);
int importMarc(const QStringList& args);
// True for a lookup: it runs no event loop and reads no application
// setting, so it is run without a QCoreApplication, which would cost its
// start a good part of the search's own time.
bool needsNoApplication(int argc, char** argv);
// The command line without the program, decoded as QCoreApplication does.
QStringList arguments(int argc, char** argv);
// The lines these commands add to the usage text.
QString usage();
} // namespace catcmd
