#pragma once
#include <QString>
#include <QStringList>

// lendra-admin upgrade and history.
namespace historycmd {

QString usage();
int upgrade(const QStringList& args);
int history(const QStringList& args);

} // namespace historycmd
