/*
 * Words the newer-version and upgrade messages around the schema's current number and chooses the
 * routine that fills a version's new tables.
 */
#include "versions.h"
#include "schema.h"
#include "searchterms.h"
#include "titles.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(versions)
};
} // namespace

namespace versions {

int current() { return schema::current().number; }

QString newerText(int found)
{
    return Texts::tr("这个图书馆由较新版本的 lendra 创建（架构版本 %1），本程序只能打开版本 %2 及以前的图书馆").arg(found).arg(
        current());
}

QString outdatedText(int found, bool server)
{
    return (server ? Texts::tr("数据库服务器上的图书馆是旧版本（版本 %1），需要升级后才能使用")
                   : Texts::tr("这个图书馆文件是旧版本（版本 %1），需要升级后才能使用"))
        .arg(found);
}

// fill(6) is titles::fill and fill(5) is nullptr, so a caller must test the pointer before calling
// it.
Fill fill(int number)
{
    switch (number) {
    // Version 5's table is dropped by version 7: nothing fills it.
    case 6: return titles::fill;
    case 7: return searchterms::fill;
    default: return nullptr;
    }
}

} // namespace versions
