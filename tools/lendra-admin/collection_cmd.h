#pragma once
#include <QString>
#include <QStringList>

// lendra-admin shelf-list and callno: the collection in shelf order.
namespace collectioncmd {

QString usage();
int shelfList(const QStringList& args);
int callno(const QStringList& args);
// stats --clc: the bureau's tables.
int bureau(const QStringList& args);
// Whether the command line asks for pages (stats --clc --pdf): lendra-admin
// hands it to lendra-admin-pages.
bool paintsPages(int argc, char** argv);

} // namespace collectioncmd
