#include "withdrawals.h"
#include "holds.h"
#include "records.h"
#include "rights.h"
#include "connection.h"
#include "dberror.h"
#include "lockorder.h"
#include "textrules.h"
#include "values.h"

#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(withdrawals)
};
} // namespace

namespace withdrawals {

const QStringList& reasons()
{
    // Stored in 图书注销 and compared with what is stored: data.
    static const QStringList all = {u"遗失"_data, u"损坏"_data, u"剔除"_data};
    return all;
}

std::optional<Withdrawal> find(Connection& db, const QString& bookNo)
{
    Statement st(db, u"select 书籍编号, 注销原因, 注销日期, 经办, 备注 from 图书注销 where 书籍编号 = ?"_data, {bookNo});
    if (!st.step()) return std::nullopt;
    return Withdrawal{st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                      st.value(4).toString()};
}

QString describe(const std::optional<Withdrawal>& w)
{
    return w ? Texts::tr("状态：已注销（%1，%2）").arg(w->reason, w->date) : QString();
}

std::vector<Listed> list(Connection& db)
{
    Statement st(db, u"select w.书籍编号, w.注销原因, w.注销日期, w.经办, w.备注, b.书名 from 图书注销 w "
                     "left join 书籍信息 b on b.书籍编号 = w.书籍编号"_data);
    std::vector<Listed> out;
    while (st.step())
        out.push_back({{st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                        st.value(4).toString()},
                       st.value(5).toString()});
    // Sorted here: numbers are the library's texts, compared the same on both engines.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        return a.w.date != b.w.date ? a.w.date > b.w.date : a.w.bookNo < b.w.bookNo;
    });
    return out;
}

QString reasonOf(Connection& db, const QString& bookNo)
{
    return db.scalar(u"select 注销原因 from 图书注销 where 书籍编号 = ?"_data, {bookNo}).toString();
}

QString lendRefusal(const QString& reason) { return Texts::tr("该书已注销（%1），不能借出").arg(reason); }

Result withdrawIn(Connection& db, const QString& bookNo, const QString& reason, const QString& note,
                  const QDate& today, lockorder::Locks* taken)
{
    rights::require(db, rights::Action::Withdraw);
    lockorder::Locks own;
    lockorder::Locks& locks = taken ? *taken : own;
    if (!reasons().contains(reason))
        throw DbError(Texts::tr("注销原因“%1”无效：只能是 %2").arg(textrules::escaped(reason), reasons().join(Texts::tr("、"))));
    if (const QString why = textrules::refusal(u"备注"_data, note, textrules::kTextLength); !why.isEmpty())
        throw DbError(why);
    Result r;
    // A lent book: its loan ends first, locking the loan, the reader and
    // the book in the order every path that changes a loan takes them.
    if (const std::optional<lending::Loan> held = lending::loanOfBook(db, bookNo)) {
        if (reason != kLost)
            throw DbError(Texts::tr("《%1》已借给读者 %2（%3），借出的书只能按“遗失”注销").arg(held->title, held->readerNo,
                                                                                 held->readerName));
        if (const QString already = reasonOf(db, held->bookNo); !already.isEmpty())
            throw DbError(Texts::tr("《%1》已注销（%2）").arg(held->title, already));
        r.ended = lending::endLoanOfBook(db, bookNo, today, true, &locks);
    }
    // The book's row, locked by a write that changes nothing: a loan of it
    // at another desk waits for this transaction and then sees the
    // withdrawal (it looks after setting the flag).
    if (!locks.lockBook(db, bookNo))
        throw DbError(Texts::tr("没有图书编号为“%1”的图书").arg(textrules::escaped(bookNo)));
    const QString storedNo = db.scalar(u"select 书籍编号 from 书籍信息 where 书籍编号 = ?"_data, {bookNo}).toString();
    r.title = records::bookTitle(db, bookNo);
    if (const QString already = reasonOf(db, storedNo); !already.isEmpty())
        throw DbError(Texts::tr("《%1》已注销（%2）").arg(r.title, already));
    // Lent at another desk between the first look and the lock.
    if (lending::loanOfBook(db, storedNo))
        throw DbError(Texts::tr("《%1》刚被借出，请重新注销").arg(r.title));
    db.exec(u"insert into 图书注销 (书籍编号, 注销原因, 注销日期, 经办, 备注) values (?, ?, ?, ?, ?)"_data,
            {storedNo, reason, values::formatDate(today), db.user(), note});
    // A withdrawn copy is kept for nobody: its hold waits again, in its place.
    holds::copyWithdrawn(db, storedNo);
    return r;
}

Result withdraw(Connection& db, const QString& bookNo, const QString& reason, const QString& note, const QDate& today)
{
    Transaction tx(db);
    Result r = withdrawIn(db, bookNo, reason, note, today);
    tx.commit();
    return r;
}

void undo(Connection& db, const QString& bookNo)
{
    rights::require(db, rights::Action::Withdraw);
    Transaction tx(db);
    lockorder::Locks locks;
    const bool exists = locks.lockBook(db, bookNo);
    if (db.exec(u"delete from 图书注销 where 书籍编号 = ?"_data, {bookNo}) == 0)
        throw DbError(Texts::tr("书籍编号为“%1”的图书没有注销").arg(textrules::escaped(bookNo)));
    // Back on the shelf: kept for the first reader waiting for its title.
    if (exists && db.scalar(u"select 是否被借出 from 书籍信息 where 书籍编号 = ?"_data, {bookNo}).toString() == u"否"_data)
        holds::trapCopy(db, bookNo, QDate::currentDate(), locks);
    tx.commit();
}

} // namespace withdrawals
