// Lends and returns books in the library of the working directory until it
// is killed. Prints one line per finished operation.
#include "lending.h"
#include "recordset.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        Connection db;
        db.open(Connection::libraryText());
        // Seeding with the process id gives runs with different ids different sequences of loans
        // and returns.
        QRandomGenerator rng(quint32(QCoreApplication::applicationPid()));
        for (long n = 0;; ++n) {
            Recordset loans(db);
            loans.open(u"select * from 借阅信息"_s);
            // An empty loan table goes to the lending branch, since there is no row to return.
            if (loans.rowCount() > 0 && rng.bounded(2) == 0) {
                loans.moveTo(int(rng.bounded(loans.rowCount())));
                const qint64 no = loans.value(0).toLongLong();
                // The number is read before the recordset closes, and both branches close it
                // before they write.
                loans.close();
                lending::returnLoan(db, no);
            } else {
                loans.close();
                const QString book = u"B%1"_s.arg(rng.bounded(20));
                const QString reader = u"R%1"_s.arg(rng.bounded(5));
                lending::lend(db, book, reader, QDate(2026, 1, 1));
            }
            // The outcome of lend() is not looked at, so a refused loan gets a line as well.
            std::printf("%ld\n", n);
            // Without the flush, lines still in the buffer would be lost at the kill.
            std::fflush(stdout);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    }
}
