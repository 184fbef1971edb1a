#include "lending.h"
#include "connection.h"
#include "recordset.h"
#include "values.h"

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
    if (held >= quota) {
        r.outcome = LendOutcome::QuotaFull;
        return r;
    }

    const QDate due = today.addDays(7 * qint64(weeks));
    // The name comes from the reader's own row, so a number typed by hand
    // never records another reader's name.
    db.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?)"_qs,
            {reader.text(1), readerName, book.text(0), book.text(1), values::formatDate(today), values::formatDate(due)});
    r.loanNo = db.scalar(u"select last_insert_rowid()"_qs).toLongLong();

    book.setValue(7, u"是"_qs);
    book.update();
    // held < quota <= 32767, so the raised count stays a 16-bit number.
    reader.setValue(8, int(held) + 1);
    reader.update();

    tx.commit();
    r.outcome = LendOutcome::Lent;
    r.due = due;
    return r;
}

ReturnResult returnLoan(Connection& db, qint64 loanNo)
{
    Transaction tx(db);
    ReturnResult r;

    Recordset loan(db);
    loan.open(u"select * from 借阅信息 where 借阅编号 = ?"_qs, {loanNo});
    if (loan.eof()) throw DbError(u"这条借阅记录已不存在，无法还书"_qs);
    const QString readerNo = loan.text(1);
    const QString bookNo = loan.text(3);
    loan.deleteRow();

    Recordset book(db);
    book.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {bookNo});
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

    tx.commit();
    return r;
}

} // namespace lending
