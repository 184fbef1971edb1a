#pragma once
#include <QString>
#include <QStringList>

// lendra-admin roster, calendar and due: the school year.
namespace schoolyearcmd {

QString usage();
int roster(const QStringList& args);
int calendar(const QStringList& args);
int due(const QStringList& args);

} // namespace schoolyearcmd
