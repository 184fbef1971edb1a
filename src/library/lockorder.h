#pragma once
#include "dberror.h"

#include <QRandomGenerator>
#include <QString>
#include <QThread>
#include <QCoreApplication>

class Connection;

// The one order in which a transaction takes the rows it locks: a loan
// first, then its reader, then the book, then the book's title, then the
// holds (预约), then the stocktake. On a server two desks that change the same rows then wait for
// each other instead of each deciding on what it read, and never wait in a
// circle. (The file lets one writer in at a time: the order costs nothing
// there.)
namespace lockorder {

enum class Row { Loan, Reader, Book, Title, Hold, Stocktake };

// The locks of one transaction. A path says which kind of row its next
// statement locks (a locking read, an update or a delete) before it runs
// it; a kind that comes before one already locked is a fault of the code,
// refused at once, in every test that runs the path, rather than found one
// day as a deadlock between two desks.
class Locks {
public:
    Locks() = default;
    void take(Row row);
    // Locks the book's row itself, by a write that changes nothing (so that
    // both engines hold it to the transaction's end); false when there is
    // no such book.
    bool lockBook(Connection& db, const QString& bookNo);

private:
    int last_ = -1;
};

// The name of a kind of row, for the refusal.
QString name(Row row);

// A deadlock or a serialization failure rolled the whole transaction back;
// `body` (which opens its own transaction) runs again a few times before
// the librarian is told to try later.
template <typename F>
auto retried(F&& body)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return body();
        } catch (const DbError& e) {
            if (!e.isRetryable()) throw;
            if (attempt >= 5) throw DbError::server(QCoreApplication::translate("lockorder", "数据库正被其他程序使用，请稍后再试"), "55P03");
            QThread::msleep(QRandomGenerator::global()->bounded(5u, 20u * unsigned(attempt)));
        }
    }
}

} // namespace lockorder
