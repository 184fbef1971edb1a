// One desk of the holds race: on the library of the working directory (file
// or server) it prints "ready", then before each action waits for a line on
// standard input (so that the test starts the desks' actions together):
//   return BOOK…   takes each book back, printing "R <book> <hold kept for, or 0>"
//   cancel ID…     cancels each hold, printing "C <id> <outcome>"; the n-th
//                  one (from 0) (n % 20) × 100 µs after its line came, so
//                  that over the steps it meets every moment of a return
// A busy refusal (nothing written then) is tried again.
#include "holds.h"
#include "lending.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s return|cancel ARG…\n", argv[0]);
        return 64;
    }
    const QByteArray action = argv[1];
    try {
        Connection db;
        db.open(Connection::workingLibraryText());
        db.setUser(u"desk"_s);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        for (int i = 2; i < argc;) {
            const QString arg = QString::fromUtf8(argv[i]);
            if (!std::getline(std::cin, go)) return 3;
            try {
                if (action == "return") {
                    const auto r = lending::returnBook(db, arg, QDate(2027, 3, 1));
                    std::printf("R %s %lld\n", argv[i], r && r->facts.trap ? r->facts.trap->holdId : 0LL);
                } else {
                    QThread::usleep(((i - 2) % 20) * 100);
                    const holds::CancelResult r = holds::cancel(db, arg.toLongLong(), QDate(2027, 3, 1));
                    std::printf("C %s %d\n", argv[i], int(r.outcome));
                }
                std::fflush(stdout);
                ++i;
            } catch (const DbError& e) {
                if (!e.isBusy()) throw;
            }
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    }
    return 0;
}
