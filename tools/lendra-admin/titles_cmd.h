#pragma once
#include <QString>
#include <QStringList>

// lendra-admin titles: the titles with their copies, the review of titles
// that may be one, merging and splitting.
namespace titlescmd {
int titles(const QStringList& args);
// The lines this command adds to the usage text.
QString usage();
} // namespace titlescmd
