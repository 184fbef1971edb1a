/*
 * Keeps the lender and renewal count of an open loan in a side row, and moves them into a lasting
 * history row when the loan ends. For one loan the order is loanOpened, then recordRenewal for
 * each renewal, then loanEnded, which consumes the side row. These three open no transaction, so
 * their paired writes hold together only inside the caller's; applyRetention opens its own. The
 * remaining functions search, count, export and blank the history rows. No state is held between
 * calls except in the database.
 */
#include "history.h"
#include "connection.h"
#include "csv.h"
#include "settings.h"
#include "values.h"

#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(history)
};
} // namespace

namespace history {

// Row::texts must give its values in this same order, since toCsv writes these names as the header
// above them.
QStringList columns()
{
    return {u"借阅编号"_data, u"读者编号"_data, u"读者姓名"_data, u"书籍编号"_data, u"书名"_data,     u"借书日期"_data,
            u"应还日期"_data, u"归还日期"_data, u"续借次数"_data, u"借出经办"_data, u"归还经办"_data};
}

// The mark has to come first: Row::lost and lostCondition look for it only at the start of the
// text.
QString lostBy(const QString& account) { return kLostMark + account; }

QString lostCondition()
{
    // A fixed text, so the condition needs no bound value; substr counts
    // characters on both engines.
    return Texts::tr("substr(归还经办, 1, %1) = '%2'").arg(kLostMark.size()).arg(kLostMark);
}

QStringList Row::texts() const
{
    return {QString::number(loanNo), readerNo, readerName, bookNo,        title,     lent,
            due,                     returned, QString::number(renewals), lentBy, returnedBy};
}

void loanOpened(Connection& db, qint64 loanNo, const QString& by)
{
    // A row left behind for this number (another tool deleted the loan
    // without ending it) belongs to no loan; the new one takes its place.
    db.exec(u"insert into 在借信息 (借阅编号, 借出经办, 续借次数) values (?, ?, 0) "
            "on conflict (借阅编号) do update set 借出经办 = excluded.借出经办, 续借次数 = 0"_data,
            {loanNo, by});
}

// Deleting the side row also hands back its values, so no separate read is needed. Without a side
// row the loan is recorded with an empty lender and 0 renewals.
void loanEnded(Connection& db, const Ended& loan, const QDate& returned, const QString& by)
{
    QString lentBy;
    qint64 renewals = 0;
    {
        Statement side(db, u"delete from 在借信息 where 借阅编号 = ? returning 借出经办, 续借次数"_data, {loan.loanNo});
        if (side.step()) {
            // Read in the order of the returning list; the block then destroys the statement
            // before the insert runs.
            lentBy = side.value(0).toString();
            renewals = side.value(1).toLongLong();
        }
    }
    db.exec(u"insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, "
            "续借次数, 借出经办, 归还经办) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_data,
            {loan.loanNo, loan.readerNo, loan.readerName, loan.bookNo, loan.title, loan.lent, loan.due,
             values::formatDate(returned), renewals, lentBy, by});
}

// Clamped while still 64 bits wide, so narrowing to int cannot wrap: a stored -2 gives 0 and 40000
// gives 32767.
int renewalsOf(Connection& db, qint64 loanNo)
{
    // Within 0…32767 whatever is stored, as recordRenewal counts.
    return int(std::clamp<qint64>(db.scalar(u"select 续借次数 from 在借信息 where 借阅编号 = ?"_data, {loanNo}).toLongLong(), 0,
                                  32767));
}

bool recordRenewal(Connection& db, qint64 loanNo, const QDate& day, const QString& oldDue, const QString& newDue,
                   const QString& by, int limit)
{
    // One statement decides and counts, so the limit holds however many
    // desks renew the same loan at once.
    if (limit <= 0) return false;
    // A loan without a side row gets one with count 1 and no lender; that path never tests the
    // limit, hence the check for limit <= 0 above. With limit 2, a stored 1 becomes 2, and the
    // next call matches no row and changes 0. A negative count is taken as 0.
    const int changed = db.exec(u"insert into 在借信息 (借阅编号, 借出经办, 续借次数) values (?, '', 1) "
                                "on conflict (借阅编号) do update set 续借次数 = "
                                "(case when 在借信息.续借次数 < 0 then 0 else 在借信息.续借次数 end) + 1 "
                                "where (case when 在借信息.续借次数 < 0 then 0 else 在借信息.续借次数 end) < ?"_data,
                                {loanNo, limit});
    if (changed == 0) return false;
    db.exec(u"insert into 续借记录 (借阅编号, 续借日期, 原应还日期, 新应还日期, 经办) values (?, ?, ?, ?, ?)"_data,
            {loanNo, values::formatDate(day), oldDue, newDue, by});
    return true;
}

namespace {
// The where clause of a filter; only fixed texts go into the SQL.
QString whereOf(const Filter& f, QVariantList& binds)
{
    // Each term and its value are appended together, because the placeholders are filled by
    // position.
    QStringList terms;
    if (!f.readerNo.isEmpty()) {
        terms << u"读者编号 = ?"_data;
        binds << f.readerNo;
    }
    if (!f.bookNo.isEmpty()) {
        terms << u"书籍编号 = ?"_data;
        binds << f.bookNo;
    }
    if (f.from.isValid()) {
        terms << u"借书日期 >= ?"_data;
        binds << values::formatDate(f.from);
    }
    if (f.to.isValid()) {
        terms << u"借书日期 <= ?"_data;
        binds << values::formatDate(f.to);
    }
    return terms.isEmpty() ? QString() : u" where "_s + terms.join(u" and "_s);
}
} // namespace

std::vector<Row> find(Connection& db, const Filter& filter, int limit)
{
    QVariantList binds;
    // whereOf fills binds while this text is built, so the limit's value, added below, comes last
    // like its placeholder.
    QString sql = u"select 借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, "
                  "借出经办, 归还经办 from 借阅历史"_data +
                  whereOf(filter, binds) + u" order by 借书日期 desc, 借阅编号 desc"_data;
    if (limit >= 0) {
        sql += u" limit ?"_s;
        binds << limit;
    }
    Statement st(db, sql, binds);
    std::vector<Row> out;
    while (st.step())
        out.push_back({st.value(0).toLongLong(), st.value(1).toString(), st.value(2).toString(),
                       st.value(3).toString(), st.value(4).toString(), st.value(5).toString(),
                       st.value(6).toString(), st.value(7).toString(), int(st.value(8).toLongLong()),
                       st.value(9).toString(), st.value(10).toString()});
    return out;
}

qint64 count(Connection& db, const Filter& filter)
{
    QVariantList binds;
    const QString sql = u"select count(*) from 借阅历史"_data + whereOf(filter, binds);
    return db.scalar(sql, binds).toLongLong();
}

QByteArray toCsv(const std::vector<Row>& rows)
{
    QByteArray out;
    csv::appendRecord(out, columns());
    for (const Row& r : rows) {
        QStringList f = r.texts();
        // Positions in Row::texts of the numbers, names, title and accounts held as text; the loan
        // number, dates and renewal count go out unguarded. Reordering the columns means changing
        // these.
        for (int i : {1, 2, 3, 4, 9, 10}) f[i] = csv::guardFormula(f[i]);
        csv::appendRecord(out, f);
    }
    return out;
}

namespace {
// The rows that blanking before a day changes.
const QString kAnonymizable = u"归还日期 < ? and (读者编号 <> '' or 读者姓名 <> '')"_data;
} // namespace

// A row returned on the day itself is kept, and a second run for the same day changes nothing. The
// count below shares the condition, so both select alike.
int anonymizeBefore(Connection& db, const QDate& day)
{
    return db.exec(u"update 借阅历史 set 读者编号 = '', 读者姓名 = '' where "_data + kAnonymizable,
                   {values::formatDate(day)});
}

qint64 countAnonymizable(Connection& db, const QDate& day)
{
    return db.scalar(u"select count(*) from 借阅历史 where "_data + kAnonymizable, {values::formatDate(day)}).toLongLong();
}

int applyRetention(Connection& db, const QDate& today)
{
    Transaction tx(db);
    const std::optional<int> days = settings::historyDays(db);
    if (!days) return 0;
    // With 30 days and today 2024-03-31 the cutoff is 2024-03-01: a loan returned that day keeps
    // its reader, one returned on 2024-02-29 loses it.
    const int changed = anonymizeBefore(db, today.addDays(-*days));
    tx.commit();
    if (changed > 0) db.reclaim(kHistoryTable);
    return changed;
}

} // namespace history
