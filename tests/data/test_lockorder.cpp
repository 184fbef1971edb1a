// The one order of row locks: a path that takes a kind of row after a later
// one is refused before its statement runs.
#include "dberror.h"
#include "lockorder.h"

#include <QTest>

using lockorder::Row;
// QTest's columns and QFETCH carry values in a QVariant, which needs the vector declared as a
// metatype, outside any namespace.
Q_DECLARE_METATYPE(std::vector<Row>)

class TestLockOrder : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
};

void TestLockOrder::order_data()
{
    QTest::addColumn<std::vector<Row>>("rows");
    // The index, from 0, of the take that must throw.
    QTest::addColumn<int>("refusedAt"); // -1: every take passes
    QTest::newRow("a loan") << std::vector<Row>{Row::Reader, Row::Book} << -1;
    QTest::newRow("a return") << std::vector<Row>{Row::Loan, Row::Reader, Row::Book} << -1;
    // Taking the same kind twice running is in order: two Book rows pass.
    QTest::newRow("a lost book withdrawn") << std::vector<Row>{Row::Loan, Row::Reader, Row::Book, Row::Book} << -1;
    QTest::newRow("a stocktake ended") << std::vector<Row>{Row::Book, Row::Book, Row::Stocktake} << -1;
    QTest::newRow("the whole order") << std::vector<Row>{Row::Loan, Row::Reader, Row::Book, Row::Title, Row::Stocktake}
                                     << -1;
    QTest::newRow("book before reader") << std::vector<Row>{Row::Book, Row::Reader} << 1;
    // Having taken a Loan first gives no right to another: after Reader, the Loan at index 2 is
    // refused.
    QTest::newRow("reader before loan") << std::vector<Row>{Row::Loan, Row::Reader, Row::Loan} << 2;
    QTest::newRow("stocktake before book") << std::vector<Row>{Row::Stocktake, Row::Book} << 1;
    QTest::newRow("title before book") << std::vector<Row>{Row::Title, Row::Book} << 1;
}

void TestLockOrder::order()
{
    QFETCH(std::vector<Row>, rows);
    QFETCH(int, refusedAt);
    lockorder::Locks locks;
    for (int i = 0; i < int(rows.size()); ++i) {
        try {
            locks.take(rows[size_t(i)]);
            // Reached when take() let the row through, which is wrong at the refused index.
            QVERIFY2(i != refusedAt, "taken out of order");
        } catch (const DbError& e) {
            QCOMPARE(i, refusedAt);
            // The message must name the kind refused, not the one held. The test ends at the first
            // refusal.
            QVERIFY2(e.description().contains(lockorder::name(rows[size_t(i)])), qPrintable(e.description()));
            return;
        }
    }
    // Reached when nothing was refused, so a row that expected a refusal fails here.
    QCOMPARE(refusedAt, -1);
}

QTEST_GUILESS_MAIN(TestLockOrder)
#include "test_lockorder.moc"
