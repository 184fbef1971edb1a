#pragma once
#include <QString>

class Connection;

// What the program says about a library's schema version. The versions
// themselves and their steps are in schema.h; each engine reads and marks
// a version (sqlite_schema.h, pg_schema.h); Connection::upgradeSchema runs
// the steps.
namespace versions {

// The number of the newest version, the one this program makes and uses.
int current();

// "这个图书馆由较新版本的 lendra 创建（架构版本 N），本程序只能打开版本 M 及以前的图书馆"
QString newerText(int found);
// "这个图书馆文件是旧版本（版本 N），需要升级后才能使用" (on a server: "数据库服务器上的图书馆…")
QString outdatedText(int found, bool server);

// What our code writes into a version's new tables once every step has
// run (rows derived from the existing ones), in the same transaction; or
// nullptr when the steps alone make the version.
using Fill = void (*)(Connection&);
Fill fill(int number);

} // namespace versions
