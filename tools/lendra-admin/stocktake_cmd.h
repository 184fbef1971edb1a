#pragma once
#include <QString>
#include <QStringList>

// lendra-admin withdraw and stocktake.
namespace stocktakecmd {

QString usage();
int withdraw(const QStringList& args);
int stocktake(const QStringList& args);
// stocktake report --pdf paints pages, which needs a GUI application.
bool paintsPages(int argc, char** argv);

} // namespace stocktakecmd
