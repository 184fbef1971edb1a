// One desk of the concurrency test: for the given milliseconds it lends a
// random book to a random reader or takes a random book back, on the
// library of the working directory (file or server). Prints one line per
// loan or return that happened, with the monotonic clock read before the
// call and after it returned:
//   L|R <loan number> <book> <reader> <ns before> <ns after>
// and "B" for a press or an opening refused as busy (nothing written then).
#include "lending.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

static long long now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t); // one clock for every process
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 runMs = argc > 1 ? QByteArray(argv[1]).toLongLong() : 3000;
    try {
        QElapsedTimer clock;
        clock.start();
        Connection db;
        // Seven busy writers can keep a file's reader out past the busy
        // timeout; a desk then opens again, as its user would.
        for (;;) {
            try {
                db.open(Connection::workingLibraryText());
                break;
            } catch (const DbError& e) {
                if (!e.isBusy() || clock.elapsed() >= runMs) throw;
                std::printf("B\n");
            }
        }
        QRandomGenerator rng(quint32(QCoreApplication::applicationPid()));
        while (clock.elapsed() < runMs) {
            const QString book = u"B%1"_s.arg(rng.bounded(20));
            const long long t0 = now();
            try {
                if (rng.bounded(2) == 0) {
                    const QString reader = u"R%1"_s.arg(rng.bounded(5));
                    const lending::LendResult r = lending::lend(db, book, reader, QDate(2026, 1, 1));
                    if (r.outcome == lending::LendOutcome::Lent)
                        std::printf("L %lld %s %s %lld %lld\n", r.loanNo, qPrintable(book), qPrintable(reader), t0, now());
                } else if (const auto r = lending::returnBook(db, book)) {
                    std::printf("R %lld %s %s %lld %lld\n", r->loan.loanNo, qPrintable(book),
                                qPrintable(r->loan.readerNo), t0, now());
                }
            } catch (const DbError& e) {
                if (!e.isBusy()) throw;
                std::printf("B\n");
            }
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    }
    return 0;
}
