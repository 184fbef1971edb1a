// lendra-generate [FILE] [--books N] [--readers N] [--loans N] [--history N]
// Builds a large library for the benchmarks (default lendra.mdb, 100,000
// books, 20,000 readers, 30,000 loans) and checks it with the admin check.
#include "admin.h"
#include "connection.h"
#include "dberror.h"
#include "generate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString file = u"lendra.mdb"_qs;
    benchdata::Size size;
    for (int i = 1; i < argc; ++i) {
        auto number = [&](int& out) {
            if (i + 1 >= argc) return false;
            out = std::atoi(argv[++i]);
            return out >= 0;
        };
        bool ok = true;
        if (!std::strcmp(argv[i], "--books")) ok = number(size.books);
        else if (!std::strcmp(argv[i], "--readers")) ok = number(size.readers);
        else if (!std::strcmp(argv[i], "--loans")) ok = number(size.loans);
        else if (!std::strcmp(argv[i], "--history")) ok = number(size.history);
        else if (argv[i][0] == '-') ok = false;
        else file = QString::fromLocal8Bit(argv[i]);
        if (!ok) {
            std::fprintf(stderr, "usage: lendra-generate [FILE] [--books N] [--readers N] [--loans N] [--history N]\n");
            return 64;
        }
    }
    try {
        QElapsedTimer t;
        t.start();
        const QString password = benchdata::generate(file, size);
        const double made = double(t.restart()) / 1000;
        const admin::CheckReport report = admin::check(file);
        if (!report.ok()) {
            std::fprintf(stderr, "check failed: %s\n%s\n", report.integrity.toUtf8().constData(),
                         report.problems.join(u'\n').toUtf8().constData());
            return 1;
        }
        // The admin check keeps loans, flags and counts in step; the quotas too:
        Connection conn;
        conn.openReadOnly(file);
        const qlonglong over = conn.scalar(u"select count(*) from 读者信息 r join 读者类别 c on c.种类名称 = r.读者类别 "
                                           "where r.已借数量 > c.借书数量"_qs).toLongLong();
        if (over > 0) {
            std::fprintf(stderr, "check failed: %lld readers hold more than their quota\n", over);
            return 1;
        }
        std::printf("%s: %d books, %d readers, %d loans made in %.1f s; check ok in %.1f s\n", file.toUtf8().constData(),
                    size.books, size.readers, size.loans, made, double(t.elapsed()) / 1000);
        // Printed once, as lendra-admin init does for a generated password.
        std::printf("account admin, password: %s\n", password.toUtf8().constData());
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 1;
    }
    return 0;
}
