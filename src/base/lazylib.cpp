#include "lazylib.h"
#include "dberror.h"

#include <QHash>
#include <QString>
#include <dlfcn.h>
#include <mutex>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(lazylib)
};
} // namespace

namespace lazylib {

void* symbol(const char* soname, const char* name)
{
    // Handles stay open for the run: the functions are called until the end.
    static std::mutex lock;
    static QHash<QByteArray, void*> opened;
    const std::lock_guard<std::mutex> held(lock);
    void*& handle = opened[QByteArray(soname)];
    // Bound lazily (a library built to be bound at once still is): binding
    // every function of YAZ's dependency tree (GnuTLS, Kerberos, libxslt, …)
    // up front costs a lookup most of a millisecond. Each function we call
    // is looked up below, so a missing one still fails here, with a message.
    if (!handle) handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        throw DbError(Texts::tr("无法加载程序库 %1（%2），请安装它所在的软件包").arg(QString::fromUtf8(soname),
                                                                           QString::fromLocal8Bit(dlerror())));
    dlerror();
    void* p = dlsym(handle, name);
    if (!p)
        throw DbError(Texts::tr("程序库 %1 中没有 %2（%3），它的版本不对").arg(QString::fromUtf8(soname), QString::fromUtf8(name),
                                                                   QString::fromLocal8Bit(dlerror())));
    return p;
}

} // namespace lazylib
