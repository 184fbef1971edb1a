#pragma once
#include <QString>
#include <QStringList>

// lendra-admin withdraw and stocktake.
namespace stocktakecmd {

QString usage();
int withdraw(const QStringList& args);
int stocktake(const QStringList& args);

} // namespace stocktakecmd
