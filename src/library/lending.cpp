#include "lending.h"
#include "lockorder.h"
#include "connection.h"
#include "history.h"
#include "recordset.h"
#include "settings.h"
#include "calendar.h"
#include "values.h"
#include "withdrawals.h"

#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(lending)
};
} // namespace

namespace lending {

namespace {
// On a server two desks may decide on the same rows at once. Every path
// that changes a loan locks its rows in one order (lockorder.h): the loan
// first, then the reader, then the book, so that two transactions wait for each other
// instead of both deciding on what they read (two loans to one reader would
// otherwise both see the last free place), and never wait in a circle.
// - A loan has no loan row yet: it raises its reader's count with an
//   UPDATE that re-checks the quota once the row is free, then sets the
//   book's flag with an UPDATE that re-checks it the same way; its new
//   loan row is its own.
// - A return (by loan number or by book) and a renewal take the loan row
//   first (the DELETE, or a locking read), then write the reader, then
//   the book.
// The file needs none of this: a write transaction lets one writer in at a
// time (lockRows is empty there).
// A deadlock or a serialization failure runs the transaction again (lockorder::retried).
using lockorder::retried;

// A reader's count as the loans read it: within 0…32767.
const QString kHeld = u"(case when 读者信息.已借数量 < 0 then 0 else 读者信息.已借数量 end)"_data;

LendResult lendOnce(Connection& db, const QString& bookNo, const QString& readerNo, const QDate& today)
{
    // BEGIN IMMEDIATE: what is checked below cannot change before the writes.
    // Each step is one statement on an indexed key: a loan that goes through
    // is the count, the flag, the loan and its side row (and the setting), as
    // the counter runs many. Only a refusal reads more, to say why.
    Transaction tx(db);
    lockorder::Locks locks;
    LendResult r;

    // The reader first, as every path locks: the count is raised only while
    // it is below the category's quota, and the UPDATE re-checks that once a
    // desk that held the row has committed, so two loans never share the
    // last free place. No row back: no reader, no category, or the quota full.
    QString readerName, storedReaderNo;
    qint64 weeks = 0;
    bool placed = false;
    {
        locks.take(lockorder::Row::Reader);
        // A count below 0 (written by another tool) is read as 0, so it
        // never lets a reader past the quota.
        static const QString sql = u"update 读者信息 set 已借数量 = "_data + kHeld + u" + 1 where 读者编号 = ? and "_data +
                                   kHeld +
                                   u" < (select c.借书数量 from 读者类别 c where c.种类名称 = 读者信息.读者类别) "
                                   "returning 读者姓名, 读者编号, "
                                   "(select c.借书期限 from 读者类别 c where c.种类名称 = 读者信息.读者类别)"_data;
        Statement count(db, sql, {readerNo});
        if (count.step()) {
            placed = true;
            readerName = count.value(0).toString();
            storedReaderNo = count.value(1).toString();
            weeks = std::max<qint64>(count.value(2).toLongLong(), 0); // a period below 0 is none
        }
    }
    if (!placed) {
        // Refused, or the reader is unknown: the reader's row says which.
        Statement reader(db, u"select r.读者编号, c.借书数量 from 读者信息 r left join 读者类别 c on c.种类名称 = r.读者类别 "
                             "where r.读者编号 = ?"_data,
                         {readerNo});
        if (!reader.step()) {
            r.outcome = LendOutcome::NoReader;
            return r;
        }
        if (!reader.value(1).isValid()) {
            r.outcome = LendOutcome::NoCategory;
            return r;
        }
        storedReaderNo = reader.value(0).toString();
    }
    // The library may refuse new loans to a reader who keeps a book past its
    // due date; read in this transaction, so every desk holds to a change at once.
    if (settings::overdueBlocksLoans(db)) {
        r.overdue = db.scalar(u"select count(*) from 借阅信息 where 读者编号 = ? and 应还日期 < ?"_data,
                              {storedReaderNo, values::formatDate(today)})
                        .toLongLong();
        if (r.overdue > 0) {
            r.outcome = LendOutcome::Overdue;
            return r; // rolled back: the raised count with it
        }
    }

    QString storedBookNo, title;
    bool kept = false;
    if (placed) {
        // The usual case: the flag is set only when the book is there and free.
        // The same statement says whether the copy is kept for a hold, so a
        // loan of a copy nobody waits for costs nothing more.
        locks.take(lockorder::Row::Book);
        Statement flag(db, u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = ? and 是否被借出 <> '是' "
                           "returning 书籍编号, 书名, exists (select 1 from 预约 h where h.书籍编号 = 书籍信息.书籍编号 "
                           "and h.状态 = '到书')"_data,
                       {bookNo});
        if (flag.step()) {
            storedBookNo = flag.value(0).toString();
            title = flag.value(1).toString();
            kept = flag.value(2).toBool();
        }
    }
    // After the flag: on a server that update waits for a withdrawal of
    // the book at another desk, and this then sees it.
    if (QString why = withdrawals::reasonOf(db, bookNo); !why.isEmpty()) {
        r.outcome = LendOutcome::Withdrawn;
        r.reason = std::move(why);
        return r; // rolled back
    }
    if (storedBookNo.isNull()) {
        // Refused: say why, in the order the checks have always been made.
        const QVariant lent = db.scalar(u"select 是否被借出 from 书籍信息 where 书籍编号 = ?"_data, {bookNo});
        if (!lent.isValid()) r.outcome = LendOutcome::NoBook;
        else if (lent.toString() == u"是"_data) r.outcome = LendOutcome::AlreadyLent;
        else r.outcome = LendOutcome::QuotaFull;
        return r; // rolled back: nothing was written that stays
    }

    // A copy on the 预约架 goes to its holder alone, whose hold it ends. A
    // hold cancelled at another desk meanwhile may have passed the copy on:
    // the hold is read again after the holder's update found none.
    if (kept && !(r.holdCollected = holds::collect(db, storedBookNo, storedReaderNo, locks))) {
        if (const std::optional<holds::Kept> k = holds::keptFor(db, storedBookNo)) {
            r.outcome = LendOutcome::KeptForOther;
            r.keptForNo = k->readerNo;
            r.keptForName = k->readerName;
            return r; // rolled back
        }
    }

    const QDate due = calendar::dueDate(db, today, weeks);
    // The name comes from the reader's own row, so a number typed by hand
    // never records another reader's name.
    r.loanNo = db.scalar(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                         "values (?, ?, ?, ?, ?, ?) returning 借阅编号"_data,
                         {storedReaderNo, readerName, storedBookNo, title, values::formatDate(today),
                          values::formatDate(due)})
                  .toLongLong();
    // A counter behind the ended loans (its row lost, or set back by hand)
    // gives a number 借阅历史 holds already, and that loan's return would
    // then fail; the loan takes the number after every one in use. One
    // probe of the history's key for exactly this number (a larger one may
    // be another desk's loan, numbered after this and returned at once);
    // the rest only in that rare case.
    if (db.scalar(u"select count(*) from 借阅历史 where 借阅编号 = ?"_data, {r.loanNo}).toLongLong()) {
        const qint64 top = db.scalar(u"select max(n) from (select max(借阅编号) as n from 借阅历史 union all "
                                     "select max(借阅编号) from 借阅信息) as t"_data)
                               .toLongLong();
        // Written again under its number, which moves the file's counter on too.
        db.exec(u"delete from 借阅信息 where 借阅编号 = ?"_data, {r.loanNo});
        r.loanNo = top + 1;
        db.exec(u"insert into 借阅信息 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                "values (?, ?, ?, ?, ?, ?, ?)"_data,
                {r.loanNo, storedReaderNo, readerName, storedBookNo, title, values::formatDate(today),
                 values::formatDate(due)});
    }
    history::loanOpened(db, r.loanNo, db.user());

    tx.commit();
    r.outcome = LendOutcome::Lent;
    r.due = due;
    r.title = title;
    return r;
}

Loan loanAt(const Recordset& rs)
{
    Loan l;
    l.loanNo = rs.value(0).toLongLong();
    l.readerNo = rs.text(1);
    l.readerName = rs.text(2);
    l.bookNo = rs.text(3);
    l.title = rs.text(4);
    l.lent = values::parseDate(rs.text(5)).value_or(QDate());
    l.due = values::parseDate(rs.text(6)).value_or(QDate());
    return l;
}

// The two writes of a return that follow the loan's removal; the caller
// holds the transaction. The reader is written first, in the order a loan
// locks its rows. A count that would leave the 16-bit range is refused by
// the table's CHECK, which rolls the return back.
// The book's update also says whether its title has a waiting hold: the
// first in the queue then keeps the copy, in this transaction (holds.h).
ReturnResult putBack(Connection& db, lockorder::Locks& locks, const QString& readerNo, const QString& bookNo,
                     const QDate& today)
{
    ReturnResult r;
    locks.take(lockorder::Row::Reader);
    r.readerFound = db.exec(u"update 读者信息 set 已借数量 = 已借数量 - 1 where 读者编号 = ?"_data, {readerNo}) > 0;
    locks.take(lockorder::Row::Book);
    bool waiting = false;
    {
        Statement flag(db, u"update 书籍信息 set 是否被借出 = '否' where 书籍编号 = ? returning exists (select 1 from "
                           "书目复本 c join 预约 h on h.书目编号 = c.书目编号 where c.书籍编号 = 书籍信息.书籍编号 "
                           "and h.状态 = '等待')"_data,
                       {bookNo});
        if (flag.step()) {
            r.bookFound = true;
            waiting = flag.value(0).toBool();
        }
    }
    if (waiting) r.trap = holds::trapCopy(db, bookNo, today, locks);
    return r;
}

// A loan that ends because the book is lost: the copy is being withdrawn,
// and a withdrawn copy is never kept.
ReturnResult putBackLost(Connection& db, lockorder::Locks& locks, const QString& readerNo, const QString& bookNo)
{
    ReturnResult r;
    locks.take(lockorder::Row::Reader);
    r.readerFound = db.exec(u"update 读者信息 set 已借数量 = 已借数量 - 1 where 读者编号 = ?"_data, {readerNo}) > 0;
    locks.take(lockorder::Row::Book);
    r.bookFound = db.exec(u"update 书籍信息 set 是否被借出 = '否' where 书籍编号 = ?"_data, {bookNo}) > 0;
    return r;
}

// The loan period in weeks of the reader's category, or the outcome that refuses.
std::optional<qint16> weeksOf(Connection& db, const QString& readerNo, RenewOutcome& refusal)
{
    Recordset reader(db);
    reader.open(u"select * from 读者信息 where 读者编号 = ?"_data, {readerNo});
    if (reader.eof()) {
        refusal = RenewOutcome::NoReader;
        return std::nullopt;
    }
    Recordset style(db);
    style.open(u"select * from 读者类别 where 种类名称 = ?"_data, {reader.text(3)});
    if (style.eof()) {
        refusal = RenewOutcome::NoCategory;
        return std::nullopt;
    }
    const std::optional<qint16> weeks = style.int16(2);
    if (weeks && *weeks < 0) return qint16(0); // a period below 0 is none
    return weeks;
}
} // namespace

QString refusalText(LendOutcome outcome)
{
    switch (outcome) {
    case LendOutcome::NoCategory:
        return Texts::tr("该读者的读者类别不存在，无法借书！");
    case LendOutcome::AlreadyLent:
        return Texts::tr("此书已被借出！");
    case LendOutcome::QuotaFull:
        return Texts::tr("该读者借书数额已满！");
    case LendOutcome::Overdue:
        return Texts::tr("该读者有逾期未还的图书，请先还书！");
    case LendOutcome::Lent:
    case LendOutcome::NoReader:
    case LendOutcome::NoBook:
    case LendOutcome::Withdrawn:
    case LendOutcome::KeptForOther:
        break;
    }
    return {};
}

QString refusalText(const LendResult& result)
{
    if (result.outcome == LendOutcome::Withdrawn) return withdrawals::lendRefusal(result.reason);
    if (result.outcome == LendOutcome::KeptForOther)
        return holds::keptRefusal({0, result.keptForNo, result.keptForName, {}});
    return refusalText(result.outcome);
}

LendResult lend(Connection& db, const QString& bookNo, const QString& readerNo, const QDate& today)
{
    return retried([&] { return lendOnce(db, bookNo, readerNo, today); });
}

ReturnResult returnLoan(Connection& db, qint64 loanNo, const QDate& today)
{
    return retried([&] {
    Transaction tx(db);
    // Taking the loan away locks it: a second return of the same loan waits
    // here and then finds it gone, so it never writes a second history row.
    history::Ended ended;
    lockorder::Locks locks;
    {
        locks.take(lockorder::Row::Loan);
        Statement loan(db, u"delete from 借阅信息 where 借阅编号 = ? returning 借阅编号, 读者编号, 读者姓名, 书籍编号, "
                           "书名, 借书日期, 应还日期"_data,
                       {loanNo});
        if (!loan.step()) throw DbError(Texts::tr("这条借阅记录已不存在，无法还书"));
        ended = {loan.value(0).toLongLong(), loan.value(1).toString(), loan.value(2).toString(),
                 loan.value(3).toString(),   loan.value(4).toString(), loan.value(5).toString(),
                 loan.value(6).toString()};
    }
    const ReturnResult r = putBack(db, locks, ended.readerNo, ended.bookNo, today);
    history::loanEnded(db, ended, today, db.user());
    tx.commit();
    return r;
    });
}

QString limitText(const RenewResult& r)
{
    return Texts::tr("《%1》已续借 %2 次，不能再续借").arg(r.loan.title).arg(r.renewals);
}

int Loan::overdueDays(const QDate& today) const
{
    if (!due.isValid() || !today.isValid()) return 0;
    return int(std::max<qint64>(0, due.daysTo(today)));
}

std::optional<ReaderCard> findReader(Connection& db, const QString& readerNo)
{
    // One statement: the counter reads the card and the loans again after
    // every scan, and one read costs one lock of the file (one round trip to
    // a server) instead of two. A reader without loans is one row whose loan
    // columns are empty.
    Statement st(db,
                 u"select r.读者编号, r.读者姓名, r.读者类别, r.已借数量, c.借书数量, "
                 "l.借阅编号, l.读者姓名, l.书籍编号, l.书名, l.借书日期, l.应还日期 from 读者信息 r "
                 "left join 读者类别 c on c.种类名称 = r.读者类别 left join 借阅信息 l on l.读者编号 = r.读者编号 "
                 "where r.读者编号 = ? order by l.借书日期, l.借阅编号"_data,
                 {readerNo});
    if (!st.step()) return std::nullopt;
    ReaderCard card{st.value(0).toString(), st.value(1).toString(), st.value(2).toString(),
                    qint16(st.value(3).toInt()), std::nullopt, {}};
    if (const QVariant quota = st.value(4); !quota.isNull()) card.quota = qint16(quota.toInt());
    do {
        const QVariant loanNo = st.value(5);
        if (loanNo.isNull()) break;
        card.loans.push_back({loanNo.toLongLong(), card.no, st.value(6).toString(), st.value(7).toString(),
                              st.value(8).toString(), values::parseDate(st.value(9).toString()).value_or(QDate()),
                              values::parseDate(st.value(10).toString()).value_or(QDate())});
    } while (st.step());
    return card;
}

bool bookExists(Connection& db, const QString& bookNo)
{
    return db.scalar(u"select count(*) from 书籍信息 where 书籍编号 = ?"_data, {bookNo}).toLongLong() > 0;
}

std::optional<Loan> loanOfBook(Connection& db, const QString& bookNo)
{
    Statement st(db,
                 u"select 借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期 from 借阅信息 "
                 "where 书籍编号 = ? order by 借阅编号 limit 1"_data,
                 {bookNo});
    if (!st.step()) return std::nullopt;
    return Loan{st.value(0).toLongLong(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                st.value(4).toString(), values::parseDate(st.value(5).toString()).value_or(QDate()),
                values::parseDate(st.value(6).toString()).value_or(QDate())};
}

std::optional<BookReturn> endLoanOfBook(Connection& db, const QString& bookNo, const QDate& today, bool lost,
                                        lockorder::Locks* taken)
{
    lockorder::Locks own;
    lockorder::Locks& locks = taken ? *taken : own;
    Recordset loan(db);
    locks.take(lockorder::Row::Loan);
    // The loan row first, locked as it is read: a desk that returned it
    // meanwhile has deleted it, and a locking read then finds the next one
    // or none.
    loan.open(u"select * from 借阅信息 where 书籍编号 = ? order by 借阅编号"_data + db.lockRows(), {bookNo});
    if (loan.eof()) return std::nullopt;
    BookReturn r{loanAt(loan), {}};
    const history::Ended ended{r.loan.loanNo, loan.text(1), loan.text(2), loan.text(3),
                               loan.text(4),  loan.text(5), loan.text(6)};
    loan.deleteRow();
    r.facts = lost ? putBackLost(db, locks, r.loan.readerNo, r.loan.bookNo)
                   : putBack(db, locks, r.loan.readerNo, r.loan.bookNo, today);
    history::loanEnded(db, ended, today, lost ? history::lostBy(db.user()) : db.user());
    return r;
}

std::optional<BookReturn> returnBook(Connection& db, const QString& bookNo, const QDate& today)
{
    return retried([&]() -> std::optional<BookReturn> {
    Transaction tx(db);
    std::optional<BookReturn> r = endLoanOfBook(db, bookNo, today);
    if (r) tx.commit();
    return r;
    });
}

RenewResult renew(Connection& db, qint64 loanNo, const QDate& today)
{
    Transaction tx(db);
    RenewResult r;
    Recordset loan(db);
    // The loan row first, as every path that changes a loan takes it.
    lockorder::Locks locks;
    locks.take(lockorder::Row::Loan);
    loan.open(u"select * from 借阅信息 where 借阅编号 = ? order by 借阅编号"_data + db.lockRows(), {loanNo});
    if (loan.eof()) throw DbError(Texts::tr("这条借阅记录已不存在，无法续借"));
    r.loan = loanAt(loan);
    if (r.loan.overdueDays(today) > 0) {
        r.outcome = RenewOutcome::Overdue;
        return r;
    }
    // The limit is read in this transaction: a change at another desk holds at once.
    const int limit = settings::maxRenewals(db);
    r.renewals = history::renewalsOf(db, loanNo);
    if (r.renewals >= limit) {
        r.outcome = RenewOutcome::LimitReached;
        return r;
    }
    RenewOutcome refusal = RenewOutcome::Renewed;
    const std::optional<qint16> weeks = weeksOf(db, r.loan.readerNo, refusal);
    if (!weeks) {
        r.outcome = refusal;
        return r;
    }
    r.due = calendar::dueDate(db, today, qint64(*weeks));
    if (r.loan.due.isValid() && r.due <= r.loan.due) {
        r.outcome = RenewOutcome::NothingToGain;
        return r;
    }
    const QString oldDue = loan.text(6);
    loan.setValue(6, r.due);
    loan.update();
    // Another desk may have taken the last renewal since the count was read.
    if (!history::recordRenewal(db, loanNo, today, oldDue, values::formatDate(r.due), db.user(), limit)) {
        r.outcome = RenewOutcome::LimitReached;
        r.renewals = history::renewalsOf(db, loanNo);
        return r; // rolled back
    }
    tx.commit();
    r.outcome = RenewOutcome::Renewed;
    return r;
}

} // namespace lending
