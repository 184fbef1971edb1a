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
// Ends the process with `code` once the output is flushed, without the exit
// handlers: after a lookup nothing is left to close, and the handlers of
// the libraries YAZ brings (GnuTLS, Kerberos, libxslt, …) and of Qt cost
// it about half a millisecond.
[[noreturn]] void exitNow(int code);
// The lines these commands add to the usage text.
QString usage();
} // namespace catcmd
