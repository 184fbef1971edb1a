#pragma once
#include <QString>
#include <QStringList>

// lendra-admin reader-pin: a reader's PIN for the readers' catalogue.
namespace readerpincmd {
int readerPin(const QStringList& args);
// The lines this command adds to the usage text.
QString usage();
} // namespace readerpincmd
