#include "holds.h"
#include "calendar.h"
#include "connection.h"
#include "csv.h"
#include "lockorder.h"
#include "recordset.h"
#include "settings.h"
#include "values.h"
#include "withdrawals.h"

#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(holds)
};
} // namespace

namespace holds {

namespace {
using lockorder::Row;

// What every list reads: the hold with its reader's name and class and its title's name.
const QString kSelect = u"select h.预约编号, h.读者编号, coalesce(r.读者姓名, ''), coalesce(r.工作单位, ''), h.书目编号, "
    "coalesce(t.书名, ''), h.状态, h.预约日期, h.保留至, h.书籍编号, h.经办 from 预约 h "
    "left join 读者信息 r on r.读者编号 = h.读者编号 left join 书目 t on t.书目编号 = h.书目编号"_data;
// Queue order: by the time placed, the number deciding between two of one second.
const QString kQueueOrder = u" order by h.预约日期, h.预约编号"_data;

Hold holdFrom(const Statement& st)
{
    Hold h;
    h.id = st.value(0).toLongLong();
    h.readerNo = st.value(1).toString();
    h.readerName = st.value(2).toString();
    h.readerUnit = st.value(3).toString();
    h.titleId = st.value(4).toLongLong();
    h.title = st.value(5).toString();
    h.state = st.value(6).toString();
    h.placed = st.value(7).toString();
    h.keptUntil = values::parseDate(st.value(8).toString()).value_or(QDate());
    h.bookNo = st.value(9).toString();
    h.by = st.value(10).toString();
    return h;
}

std::vector<Hold> holdsWhere(Connection& db, const QString& where, const QVariantList& binds, const QString& order)
{
    std::vector<Hold> out;
    Statement st(db, kSelect + where + order, binds);
    while (st.step()) out.push_back(holdFrom(st));
    return out;
}

std::optional<Hold> holdById(Connection& db, qint64 id)
{
    std::vector<Hold> h = holdsWhere(db, u" where h.预约编号 = ?"_data, {id}, {});
    if (h.empty()) return std::nullopt;
    return h.front();
}

QString who(const QString& readerNo, const QString& readerName)
{
    return readerName.isEmpty() ? readerNo : readerNo + u' ' + readerName;
}

// 保留至 of a copy kept on `today`: 预约保留天数 open days of the school
// calendar later, from the three settings' stored texts (null: no row).
QDate keptUntil(const QDate& today, const QVariant& closedDays, const QVariant& weekends, const QVariant& holdDays)
{
    calendar::Closed closed;
    if (!closedDays.isNull())
        closed.periods = calendar::parse(closedDays.toString()).value_or(std::vector<calendar::Period>{});
    closed.weekends = !weekends.isNull() && values::trimSpaces(weekends.toString()) == u"是"_data;
    int days = settings::find(settings::kHoldDays)->defaultValue.toInt();
    if (!holdDays.isNull() && settings::refusal(settings::kHoldDays, holdDays.toString()).isEmpty())
        days = values::toInt16(holdDays.toString()).value_or(qint16(days));
    return closed.addOpenDays(today, days);
}

// The copy kept for the first waiting hold of its title, in the caller's
// transaction; the copy's row is locked and it is neither lent nor
// withdrawn. The hold is taken by an update that re-checks its state: a
// hold cancelled (or given a copy) at another desk meanwhile is passed
// over for the next one, so a copy is never kept for a cancelled hold and
// one hold never keeps two copies.
std::optional<Trap> keepFor(Connection& db, const QString& bookNo, const QDate& today, lockorder::Locks& locks)
{
    for (;;) {
        // One statement, as it runs inside a return: the first waiting hold
        // with its reader's and title's names and the settings of 保留至,
        // unless the copy is withdrawn (a withdrawn copy is kept for nobody).
        Trap t;
        {
            Statement st(db, u"select h.预约编号, h.读者编号, coalesce(r.读者姓名, ''), t.书名, "
                             "(select 值 from 系统设置 where 名称 = ?), (select 值 from 系统设置 where 名称 = ?), "
                             "(select 值 from 系统设置 where 名称 = ?) from 书目复本 c "
                             "join 预约 h on h.书目编号 = c.书目编号 and h.状态 = '等待' "
                             "join 书目 t on t.书目编号 = c.书目编号 left join 读者信息 r on r.读者编号 = h.读者编号 "
                             "where c.书籍编号 = ? and not exists (select 1 from 图书注销 w where w.书籍编号 = c.书籍编号)"_data +
                                 kQueueOrder + u" limit 1"_s,
                         {settings::kClosedDays, settings::kWeekendsClosed, settings::kHoldDays, bookNo});
            if (!st.step()) return std::nullopt;
            t.holdId = st.value(0).toLongLong();
            t.readerNo = st.value(1).toString();
            t.readerName = st.value(2).toString();
            t.title = st.value(3).toString();
            t.keptUntil = keptUntil(today, st.value(4), st.value(5), st.value(6));
        }
        t.bookNo = bookNo;
        locks.take(Row::Hold);
        if (db.exec(u"update 预约 set 状态 = '到书', 书籍编号 = ?, 保留至 = ? where 预约编号 = ? and 状态 = '等待'"_data,
                    {bookNo, values::formatDate(t.keptUntil), t.holdId}) > 0)
            return t;
    }
}

// A copy that has just stopped being kept (its hold cancelled or expired):
// to the next in the queue when it is on the shelf and not withdrawn.
std::optional<Trap> passOn(Connection& db, const QString& bookNo, const QDate& today, lockorder::Locks& locks)
{
    if (bookNo.isEmpty()) return std::nullopt;
    if (db.scalar(u"select 是否被借出 from 书籍信息 where 书籍编号 = ?"_data, {bookNo}).toString() != u"否"_data)
        return std::nullopt;
    if (!withdrawals::reasonOf(db, bookNo).isEmpty()) return std::nullopt;
    return keepFor(db, bookNo, today, locks);
}

struct Asker {
    QString no, name;
    bool found = false;
};

PlaceResult refused(PlaceResult r, PlaceOutcome outcome, QString message)
{
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

PlaceResult placeOnce(Connection& db, const QString& readerNo, const QString& bookNo, qint64 titleId,
                      const QDateTime& now)
{
    Transaction tx(db);
    lockorder::Locks locks;
    PlaceResult r;

    // The reader's row first, locked: two holds placed for one reader at
    // two desks count each other against the limit.
    QString category, storedNo;
    locks.take(Row::Reader);
    {
        Statement st(db, u"select 读者编号, 读者姓名, 读者类别 from 读者信息 where 读者编号 = ?"_data + db.lockRows(),
                     {readerNo});
        if (!st.step()) return refused(r, PlaceOutcome::NoReader, Texts::tr("读者编号“%1”不存在").arg(readerNo));
        storedNo = st.value(0).toString();
        r.readerName = st.value(1).toString();
        category = st.value(2).toString();
    }
    if (titleId == 0) {
        titleId = db.scalar(u"select c.书目编号 from 书目复本 c join 书籍信息 b on b.书籍编号 = c.书籍编号 "
                            "where c.书籍编号 = ?"_data,
                            {bookNo})
                      .toLongLong();
        if (titleId == 0) return refused(r, PlaceOutcome::NoBook, Texts::tr("书籍编号“%1”不存在").arg(bookNo));
    } else if (!db.scalar(u"select 书目编号 from 书目 where 书目编号 = ?"_data, {titleId}).isValid()) {
        return refused(r, PlaceOutcome::NoBook, Texts::tr("书目 %1 不存在").arg(titleId));
    }
    r.titleId = titleId;

    // The title's copies locked: a copy returned at another desk meanwhile
    // is then either on the shelf below or finds this hold waiting.
    locks.take(Row::Book);
    db.exec(u"update 书籍信息 set 是否被借出 = 是否被借出 where 书籍编号 in "
            "(select 书籍编号 from 书目复本 where 书目编号 = ?)"_data,
            {titleId});
    r.title = db.scalar(u"select 书名 from 书目 where 书目编号 = ?"_data, {titleId}).toString();
    const QString asker = who(storedNo, r.readerName);

    r.onShelf = db.scalar(u"select count(*) from 书目复本 c join 书籍信息 b on b.书籍编号 = c.书籍编号 "
                          "where c.书目编号 = ? and b.是否被借出 <> '是' "
                          "and not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号) "
                          "and not exists (select 1 from 预约 k where k.书籍编号 = b.书籍编号 and k.状态 = '到书')"_data,
                          {titleId})
                      .toInt();
    if (r.onShelf > 0)
        return refused(r, PlaceOutcome::OnShelf, Texts::tr("《%1》在架上有 %2 册，可以直接借").arg(r.title).arg(r.onShelf));
    if (db.scalar(u"select count(*) from 借阅信息 l join 书目复本 c on c.书籍编号 = l.书籍编号 "
                  "where l.读者编号 = ? and c.书目编号 = ?"_data,
                  {storedNo, titleId})
            .toInt() > 0)
        return refused(r, PlaceOutcome::OnLoan, Texts::tr("%1 借着《%2》，不能再预约").arg(asker, r.title));
    if (db.scalar(u"select count(*) from 预约 where 读者编号 = ? and 书目编号 = ? and 状态 in ('等待', '到书')"_data,
                  {storedNo, titleId})
            .toInt() > 0)
        return refused(r, PlaceOutcome::AlreadyHeld, Texts::tr("%1 已经预约了《%2》").arg(asker, r.title));
    r.limit = settings::maxHolds(db);
    if (db.scalar(u"select count(*) from 预约 where 读者编号 = ? and 状态 in ('等待', '到书')"_data, {storedNo}).toInt() >=
        r.limit)
        return refused(r, PlaceOutcome::LimitReached, Texts::tr("%1 已有 %2 个预约，达到最多预约数").arg(asker).arg(r.limit));
    const QVariant quota = db.scalar(u"select 借书数量 from 读者类别 where 种类名称 = ?"_data, {category});
    if (!quota.isValid() || quota.toInt() <= 0)
        return refused(r, PlaceOutcome::MayNotBorrow,
                       Texts::tr("%1 的读者类别“%2”不能借书，不能预约").arg(asker, category));

    // The title stays when its last copy goes: the hold names it.
    locks.take(Row::Title);
    db.exec(u"update 书目 set 保留 = 1 where 书目编号 = ? and 保留 = 0"_data, {titleId});
    locks.take(Row::Hold);
    const QString placed = now.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    r.holdId = db.scalar(u"insert into 预约 (书目编号, 读者编号, 预约日期, 状态, 书籍编号, 保留至, 经办) "
                         "values (?, ?, ?, '等待', '', '', ?) returning 预约编号"_data,
                         {titleId, storedNo, placed, db.user()})
                   .toLongLong();
    r.position = db.scalar(u"select count(*) from 预约 where 书目编号 = ? and 状态 = '等待' and "
                           "(预约日期 < ? or (预约日期 = ? and 预约编号 <= ?))"_data,
                           {titleId, placed, placed, r.holdId})
                     .toInt();
    tx.commit();
    r.outcome = PlaceOutcome::Placed;
    r.message = Texts::tr("已为 %1 预约《%2》，排在第 %3 位").arg(asker, r.title).arg(r.position);
    return r;
}

QString stateWord(const QString& state) { return state; }
} // namespace

const QStringList& states()
{
    static const QStringList all = {kWaiting, kReady, kCollected, kExpired, kCancelled};
    return all;
}

PlaceResult place(Connection& db, const QString& readerNo, const QString& bookNo, const QDateTime& now)
{
    return lockorder::retried([&] { return placeOnce(db, readerNo, bookNo, 0, now); });
}

PlaceResult placeOnTitle(Connection& db, const QString& readerNo, qint64 titleId, const QDateTime& now)
{
    if (titleId <= 0) {
        PlaceResult r;
        return refused(r, PlaceOutcome::NoBook, Texts::tr("书目 %1 不存在").arg(titleId));
    }
    return lockorder::retried([&] { return placeOnce(db, readerNo, {}, titleId, now); });
}

QString trapText(const Trap& t)
{
    return Texts::tr("预约：《%1》为 %2 保留至 %3，请放预约架").arg(t.title, who(t.readerNo, t.readerName),
                                                          values::formatDate(t.keptUntil));
}

std::optional<Trap> trapCopy(Connection& db, const QString& bookNo, const QDate& today, lockorder::Locks& locks)
{
    return keepFor(db, bookNo, today, locks);
}

std::optional<Kept> keptFor(Connection& db, const QString& bookNo)
{
    Statement st(db, u"select h.预约编号, h.读者编号, coalesce(r.读者姓名, ''), h.保留至 from 预约 h "
                     "left join 读者信息 r on r.读者编号 = h.读者编号 where h.书籍编号 = ? and h.状态 = '到书' "
                     "order by h.预约编号 limit 1"_data,
                 {bookNo});
    if (!st.step()) return std::nullopt;
    return Kept{st.value(0).toLongLong(), st.value(1).toString(), st.value(2).toString(),
                values::parseDate(st.value(3).toString()).value_or(QDate())};
}

QString keptRefusal(const Kept& k) { return Texts::tr("该书已为 %1 预约保留").arg(who(k.readerNo, k.readerName)); }

CancelResult cancel(Connection& db, qint64 holdId, const QDate& today)
{
    return lockorder::retried([&] {
        Transaction tx(db);
        CancelResult r;
        for (;;) {
            // Afresh each time round: an update that found the hold changed took no lock.
            lockorder::Locks locks;
            const std::optional<Hold> h = holdById(db, holdId);
            if (!h) {
                r.outcome = CancelOutcome::NoHold;
                r.message = Texts::tr("预约编号 %1 不存在").arg(holdId);
                return r;
            }
            r.hold = *h;
            if (h->state != kWaiting && h->state != kReady) {
                r.outcome = CancelOutcome::NotOpen;
                r.message = Texts::tr("预约 %1 已经%2，不能取消").arg(holdId).arg(
                    h->state == kCollected ? Texts::tr("取走") : h->state == kExpired ? Texts::tr("过期") : Texts::tr("取消"));
                return r;
            }
            // A kept copy's row before the hold's, in the order a loan takes them.
            if (h->state == kReady && !h->bookNo.isEmpty()) locks.lockBook(db, h->bookNo);
            locks.take(Row::Hold);
            // The state read must still hold: a copy kept for it meanwhile
            // is locked (above) before the hold is cancelled.
            if (db.exec(u"update 预约 set 状态 = '取消' where 预约编号 = ? and 状态 = ?"_data, {holdId, h->state}) == 0)
                continue;
            if (h->state == kReady) r.passedOn = passOn(db, h->bookNo, today, locks);
            break;
        }
        tx.commit();
        r.outcome = CancelOutcome::Cancelled;
        r.message = Texts::tr("已取消预约 %1（%2，《%3》）").arg(holdId).arg(who(r.hold.readerNo, r.hold.readerName), r.hold.title);
        if (r.passedOn) r.message += Texts::tr("；") + trapText(*r.passedOn);
        return r;
    });
}

ExpireResult expire(Connection& db, const QDate& today)
{
    // At every start: nothing to expire takes no write lock, so a library
    // another program holds for writing does not fail the start.
    if (!db.scalar(u"select 1 from 预约 where 状态 = '到书' and 保留至 < ? limit 1"_data, {values::formatDate(today)})
             .isValid())
        return ExpireResult{};
    return lockorder::retried([&] {
        Transaction tx(db);
        lockorder::Locks locks;
        ExpireResult r;
        const std::vector<Hold> due = holdsWhere(db, u" where h.状态 = '到书' and h.保留至 < ?"_data,
                                                 {values::formatDate(today)}, kQueueOrder);
        if (due.empty()) return r;
        // Every copy's row before any hold's.
        for (const Hold& h : due)
            if (!h.bookNo.isEmpty()) locks.lockBook(db, h.bookNo);
        for (const Hold& h : due) {
            locks.take(Row::Hold);
            // Collected or cancelled at another desk meanwhile: not this one's to expire.
            if (db.exec(u"update 预约 set 状态 = '过期' where 预约编号 = ? and 状态 = '到书' and 保留至 < ?"_data,
                        {h.id, values::formatDate(today)}) == 0)
                continue;
            r.expired.push_back(h);
            if (std::optional<Trap> t = passOn(db, h.bookNo, today, locks)) r.passedOn.push_back(*t);
        }
        tx.commit();
        return r;
    });
}

std::vector<Hold> list(Connection& db, const QString& state)
{
    if (state.isEmpty()) return holdsWhere(db, {}, {}, kQueueOrder);
    return holdsWhere(db, u" where h.状态 = ?"_data, {state}, kQueueOrder);
}

QStringList listHeader()
{
    return {u"预约编号"_data, u"读者编号"_data, u"读者姓名"_data, u"书目编号"_data, u"书名"_data,
            u"状态"_data,     u"预约日期"_data, u"保留至"_data,   u"书籍编号"_data};
}

QStringList listCells(const Hold& h)
{
    return {QString::number(h.id), h.readerNo, h.readerName, QString::number(h.titleId), h.title,
            stateWord(h.state), h.placed, h.keptUntil.isValid() ? values::formatDate(h.keptUntil) : QString(),
            h.bookNo};
}

QByteArray toCsv(const std::vector<Hold>& rows)
{
    QByteArray out;
    csv::appendRecord(out, listHeader());
    for (const Hold& h : rows) {
        QStringList f = listCells(h);
        for (int i : {1, 2, 4, 8}) f[i] = csv::guardFormula(f[i]);
        csv::appendRecord(out, f);
    }
    return out;
}

std::vector<Hold> queue(Connection& db, qint64 titleId)
{
    return holdsWhere(db, u" where h.书目编号 = ? and h.状态 in ('等待', '到书')"_data, {titleId},
                      u" order by case when h.状态 = '到书' then 0 else 1 end, h.预约日期, h.预约编号"_data);
}

std::vector<Hold> kept(Connection& db)
{
    return holdsWhere(db, u" where h.状态 = '到书'"_data, {},
                      u" order by coalesce(r.工作单位, ''), h.读者编号, h.预约编号"_data);
}

int waitingCount(Connection& db, qint64 titleId)
{
    return db.scalar(u"select count(*) from 预约 where 书目编号 = ? and 状态 = '等待'"_data, {titleId}).toInt();
}

int waitingCountOfBook(Connection& db, const QString& bookNo)
{
    return db.scalar(u"select count(*) from 预约 h join 书目复本 c on c.书目编号 = h.书目编号 "
                     "where c.书籍编号 = ? and h.状态 = '等待'"_data,
                     {bookNo})
        .toInt();
}

QString waitingText(int waiting) { return waiting > 0 ? Texts::tr("预约 %1 人").arg(waiting) : QString(); }

bool collect(Connection& db, const QString& bookNo, const QString& readerNo, lockorder::Locks& locks)
{
    locks.take(Row::Hold);
    return db.exec(u"update 预约 set 状态 = '已取' where 书籍编号 = ? and 读者编号 = ? and 状态 = '到书'"_data,
                   {bookNo, readerNo}) > 0;
}

void readerRemoved(Connection& db, const QString& readerNo, const QDate& today)
{
    const std::vector<Hold> open = holdsWhere(db, u" where h.读者编号 = ? and h.状态 in ('等待', '到书')"_data,
                                              {readerNo}, kQueueOrder);
    if (open.empty()) return;
    lockorder::Locks locks;
    for (const Hold& h : open)
        if (h.state == kReady && !h.bookNo.isEmpty()) locks.lockBook(db, h.bookNo);
    locks.take(Row::Hold);
    // The copies these holds kept as they are cancelled: also one kept for a
    // hold at another desk since it was read above.
    QStringList copies;
    {
        Statement st(db, u"update 预约 set 状态 = '取消' where 读者编号 = ? and 状态 in ('等待', '到书') "
                         "returning 书籍编号"_data,
                     {readerNo});
        while (st.step())
            if (const QString no = st.value(0).toString(); !no.isEmpty()) copies << no;
    }
    for (const QString& bookNo : copies) passOn(db, bookNo, today, locks);
}

void copyWithdrawn(Connection& db, const QString& bookNo)
{
    db.exec(u"update 预约 set 状态 = '等待', 书籍编号 = '', 保留至 = '' where 书籍编号 = ? and 状态 = '到书'"_data, {bookNo});
}

void titlesMerged(Connection& db, qint64 into, const std::vector<qint64>& from)
{
    for (qint64 id : from) db.exec(u"update 预约 set 书目编号 = ? where 书目编号 = ?"_data, {into, id});
}

void copySplit(Connection& db, const QString& bookNo, qint64 newTitle)
{
    db.exec(u"update 预约 set 书目编号 = ? where 书籍编号 = ? and 状态 = '到书'"_data, {newTitle, bookNo});
}

bool available(const Connection& db)
{
    static const int since = [] {
        for (const schema::Version& v : schema::versions())
            for (const schema::Table& t : v.tables)
                if (t.name == kTable) return v.number;
        return 0;
    }();
    const int version = db.schemaVersion();
    return since > 0 && (version == 0 || version >= since);
}

QStringList problems(Connection& db)
{
    QStringList out;
    if (!available(db)) return out;
    out = settings::storedProblems(db);
    {
        Statement st(db, u"select h.预约编号, h.书籍编号 from 预约 h left join 书籍信息 b on b.书籍编号 = h.书籍编号 "
                         "where h.状态 = '到书' and (b.书籍编号 is null or b.是否被借出 = '是' or exists "
                         "(select 1 from 图书注销 w where w.书籍编号 = h.书籍编号)) order by h.预约编号"_data);
        while (st.step())
            out << Texts::tr("预约 %1 保留的图书 %2 已借出、已注销或不存在").arg(st.value(0).toLongLong()).arg(st.value(1).toString());
    }
    {
        Statement st(db, u"select b.书籍编号 from 书籍信息 b join 书目复本 c on c.书籍编号 = b.书籍编号 "
                         "where b.是否被借出 <> '是' "
                         "and not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号) "
                         "and not exists (select 1 from 预约 k where k.书籍编号 = b.书籍编号 and k.状态 = '到书') "
                         "and exists (select 1 from 预约 h where h.书目编号 = c.书目编号 and h.状态 = '等待') "
                         "order by b.书籍编号"_data);
        while (st.step()) out << Texts::tr("图书 %1 在架上，它的书目有等待中的预约").arg(st.value(0).toString());
    }
    return out;
}

QStringList repair(Connection& db, const QDate& today)
{
    QStringList out;
    if (!available(db)) return out;
    lockorder::Locks locks;
    // A kept copy that is out, withdrawn or gone keeps nothing: its hold waits again, in its old place.
    locks.take(Row::Hold);
    if (const int n = db.exec(u"update 预约 set 状态 = '等待', 书籍编号 = '', 保留至 = '' where 状态 = '到书' and "
                              "(not exists (select 1 from 书籍信息 b where b.书籍编号 = 预约.书籍编号 and b.是否被借出 <> '是') "
                              "or exists (select 1 from 图书注销 w where w.书籍编号 = 预约.书籍编号))"_data))
        out << Texts::tr("预约：%1 个预约保留的图书已借出、已注销或不存在，改回等待").arg(n);
    QStringList free;
    {
        Statement st(db, u"select b.书籍编号 from 书籍信息 b join 书目复本 c on c.书籍编号 = b.书籍编号 "
                         "where b.是否被借出 <> '是' "
                         "and not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号) "
                         "and not exists (select 1 from 预约 k where k.书籍编号 = b.书籍编号 and k.状态 = '到书') "
                         "and exists (select 1 from 预约 h where h.书目编号 = c.书目编号 and h.状态 = '等待') "
                         "order by b.书籍编号"_data);
        while (st.step()) free << st.value(0).toString();
    }
    for (const QString& bookNo : free)
        if (const std::optional<Trap> t = keepFor(db, bookNo, today, locks)) out << trapText(*t);
    return out;
}

} // namespace holds

namespace {
// A reader deleted through a grid (Recordset, a layer below this one).
void onReaderRemoved(Connection& conn, const QString& readerNo) { holds::readerRemoved(conn, readerNo); }
[[maybe_unused]] const bool installed = [] {
    Recordset::setReaderRemoved(&onReaderRemoved);
    return true;
}();
} // namespace
