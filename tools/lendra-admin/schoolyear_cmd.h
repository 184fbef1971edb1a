#pragma once
#include <QString>
#include <QStringList>

// lendra-admin roster, calendar and due: the school year.
namespace schoolyearcmd {

QString usage();
int roster(const QStringList& args);
int calendar(const QStringList& args);
int due(const QStringList& args);
// roster --clearance FILE.pdf paints pages, which needs a GUI application.
bool paintsPages(int argc, char** argv);

} // namespace schoolyearcmd
