/*
 * Lends, returns and renews books, and looks up readers and their loans. A loan touches three
 * tables: its own row in 借阅信息, the lent mark of the book and the reader's count of held books. The
 * operations that change them therefore read, check and write inside one transaction and commit
 * last; an early return or an exception skips the commit. Ordinary refusals come back as outcomes,
 * while a loan number that no longer exists throws. Rows read with select * are addressed by
 * zero-based position, so the code depends on the column order of the tables.
 */
#include "lending.h"
#include "connection.h"
#include "recordset.h"
#include "values.h"

#include <algorithm>

namespace lending {

LendResult lend(Connection& db, const QString& bookNo, const QString& readerNo, const QDate& today)
{
    // BEGIN IMMEDIATE: what is checked below cannot change before the writes.
    Transaction tx(db);
    LendResult r;

    Recordset reader(db);
    reader.open(u"select * from 读者信息 where 读者编号 = ?"_qs, {readerNo});
    if (reader.eof()) {
        r.outcome = LendOutcome::NoReader;
        return r;
    }
    // In a reader row, 0 is the name, 1 the number, 3 the category and 8 the count of held books.
    const QString readerName = reader.text(0);
    const QString category = reader.text(3);
    const qint16 held = reader.int16(8);

    Recordset style(db);
    style.open(u"select * from 读者类别 where 种类名称 = ?"_qs, {category});
    if (style.eof()) {
        r.outcome = LendOutcome::NoCategory;
        return r;
    }
    const qint16 quota = style.int16(1);
    const qint16 weeks = style.int16(2);

    Recordset book(db);
    book.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {bookNo});
    if (book.eof()) {
        r.outcome = LendOutcome::NoBook;
        return r;
    }
    if (book.text(7) == u"是"_qs) {
        r.outcome = LendOutcome::AlreadyLent;
        return r;
    }
    // With a quota of 5, a reader holding 4 may borrow one more and a reader holding 5 may not.
    // This is the last check; no write comes before it, so a refusal has nothing to undo.
    if (held >= quota) {
        r.outcome = LendOutcome::QuotaFull;
        return r;
    }

    const QDate due = today.addDays(7 * qint64(weeks));
    // The name comes from the reader's own row, so a number typed by hand
    // never records another reader's name.
    db.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?)"_qs,
            {reader.text(1), readerName, book.text(0), book.text(1), values::formatDate(today), values::formatDate(due)});
    // Has to be read on this connection before any other insert, which would replace the value.
    r.loanNo = db.scalar(u"select last_insert_rowid()"_qs).toLongLong();

    book.setValue(7, u"是"_qs);
    book.update();
    // held < quota <= 32767, so the raised count stays a 16-bit number.
    reader.setValue(8, int(held) + 1);
    reader.update();

    tx.commit();
    r.outcome = LendOutcome::Lent;
    r.due = due;
    r.title = book.text(1);
    return r;
}

namespace {

Loan loanAt(const Recordset& rs)
{
    Loan l;
    l.loanNo = rs.value(0).toLongLong();
    l.readerNo = rs.text(1);
    l.readerName = rs.text(2);
    l.bookNo = rs.text(3);
    l.title = rs.text(4);
    // A date that cannot be parsed becomes an invalid QDate instead of an error, so one bad cell
    // does not block the loan.
    l.lent = values::parseDate(rs.text(5)).value_or(QDate());
    l.due = values::parseDate(rs.text(6)).value_or(QDate());
    return l;
}

// The three writes of a return for the loan that is current in `loan`;
// the caller holds the transaction.
ReturnResult takeBack(Connection& db, Recordset& loan)
{
    ReturnResult r;
    // Both numbers are taken before deleteRow, because the row they come from is gone afterwards.
    const QString readerNo = loan.text(1);
    const QString bookNo = loan.text(3);
    loan.deleteRow();

    Recordset book(db);
    book.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {bookNo});
    // A missing book or reader does not stop the return: the loan is still removed, and the flag
    // stays unset to tell the caller.
    if (!book.eof()) {
        book.setValue(7, u"否"_qs);
        book.update();
        r.bookFound = true;
    }

    Recordset reader(db);
    reader.open(u"select * from 读者信息 where 读者编号 = ?"_qs, {readerNo});
    if (!reader.eof()) {
        reader.setValue(8, int(reader.int16(8)) - 1);
        reader.update();
        r.readerFound = true;
    }
    return r;
}

// The loan period in weeks of the reader's category, or the outcome that refuses.
std::optional<qint16> weeksOf(Connection& db, const QString& readerNo, RenewOutcome& refusal)
{
    // refusal is written only when nullopt is returned; on success the caller's value is left
    // alone.
    Recordset reader(db);
    reader.open(u"select * from 读者信息 where 读者编号 = ?"_qs, {readerNo});
    if (reader.eof()) {
        refusal = RenewOutcome::NoReader;
        return std::nullopt;
    }
    Recordset style(db);
    style.open(u"select * from 读者类别 where 种类名称 = ?"_qs, {reader.text(3)});
    if (style.eof()) {
        refusal = RenewOutcome::NoCategory;
        return std::nullopt;
    }
    return style.int16(2);
}

} // namespace

ReturnResult returnLoan(Connection& db, qint64 loanNo)
{
    Transaction tx(db);
    Recordset loan(db);
    loan.open(u"select * from 借阅信息 where 借阅编号 = ?"_qs, {loanNo});
    // Also reached when the loan was returned elsewhere after the caller listed it.
    if (loan.eof()) throw DbError(u"这条借阅记录已不存在，无法还书"_qs);
    const ReturnResult r = takeBack(db, loan);
    tx.commit();
    return r;
}

int Loan::overdueDays(const QDate& today) const
{
    // Without a valid due date a loan never counts as overdue. Due three days ago gives 3; due
    // today or later gives 0.
    if (!due.isValid() || !today.isValid()) return 0;
    return int(std::max<qint64>(0, due.daysTo(today)));
}

std::optional<ReaderCard> findReader(Connection& db, const QString& readerNo)
{
    // One statement: the counter reads the card again after every scan.
    Statement st(db,
                 u"select r.读者编号, r.读者姓名, r.读者类别, r.已借数量, c.借书数量 from 读者信息 r "
                 "left join 读者类别 c on c.种类名称 = r.读者类别 where r.读者编号 = ?"_qs,
                 {readerNo});
    if (!st.step()) return std::nullopt;
    ReaderCard card{st.value(0).toString(), st.value(1).toString(), st.value(2).toString(),
                    qint16(st.value(3).toInt()), std::nullopt};
    // The left join keeps a reader whose category has no row. The card then comes back without a
    // quota, which differs from no card at all, the sign of an unknown reader.
    if (const QVariant quota = st.value(4); !quota.isNull()) card.quota = qint16(quota.toInt());
    return card;
}

std::vector<Loan> loansOf(Connection& db, const QString& readerNo)
{
    Statement st(db,
                 u"select 借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期 from 借阅信息 "
                 "where 读者编号 = ? order by 借书日期, 借阅编号"_qs,
                 {readerNo});
    std::vector<Loan> out;
    while (st.step())
        out.push_back({st.value(0).toLongLong(), st.value(1).toString(), st.value(2).toString(),
                       st.value(3).toString(), st.value(4).toString(),
                       values::parseDate(st.value(5).toString()).value_or(QDate()),
                       values::parseDate(st.value(6).toString()).value_or(QDate())});
    return out;
}

bool bookExists(Connection& db, const QString& bookNo)
{
    return db.scalar(u"select count(*) from 书籍信息 where 书籍编号 = ?"_qs, {bookNo}).toLongLong() > 0;
}

std::optional<BookReturn> returnBook(Connection& db, const QString& bookNo)
{
    Transaction tx(db);
    Recordset loan(db);
    // Should several loans name the same book, the one with the lowest number is returned.
    loan.open(u"select * from 借阅信息 where 书籍编号 = ? order by 借阅编号"_qs, {bookNo});
    if (loan.eof()) return std::nullopt;
    // The loan is copied first, since takeBack deletes its row and the caller still needs the
    // details.
    BookReturn r{loanAt(loan), {}};
    r.facts = takeBack(db, loan);
    tx.commit();
    return r;
}

RenewResult renew(Connection& db, qint64 loanNo, const QDate& today)
{
    Transaction tx(db);
    RenewResult r;
    Recordset loan(db);
    loan.open(u"select * from 借阅信息 where 借阅编号 = ?"_qs, {loanNo});
    if (loan.eof()) throw DbError(u"这条借阅记录已不存在，无法续借"_qs);
    r.loan = loanAt(loan);
    // A loan due today can still be renewed; from the next day on it is refused.
    if (r.loan.overdueDays(today) > 0) {
        r.outcome = RenewOutcome::Overdue;
        return r;
    }
    RenewOutcome refusal = RenewOutcome::Renewed;
    const std::optional<qint16> weeks = weeksOf(db, r.loan.readerNo, refusal);
    if (!weeks) {
        r.outcome = refusal;
        return r;
    }
    // The new period counts from today and is not added to the old due date. With a period of 2
    // weeks, a loan due in 10 days gains 4 days, while one already due in 14 days gains none and
    // is refused below.
    r.due = today.addDays(7 * qint64(*weeks));
    // An unreadable old date skips this comparison, so renewing gives such a loan a proper due
    // date.
    if (r.loan.due.isValid() && r.due <= r.loan.due) {
        r.outcome = RenewOutcome::NothingToGain;
        return r;
    }
    loan.setValue(6, r.due);
    loan.update();
    tx.commit();
    r.outcome = RenewOutcome::Renewed;
    return r;
}

} // namespace lending
