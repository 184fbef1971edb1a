#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>
#include "datatext.h"

class Connection;

namespace lockorder {
class Locks;
}

// Holds (预约): a reader asks for a title whose copies are all out, and the
// next copy that comes back is kept for the first reader in the title's
// queue. A hold is on a title (书目), never on one copy; the copy it keeps
// (书籍编号) is named once one is kept. States:
//   等待 waiting in the title's queue (by 预约日期, then 预约编号);
//   到书 a copy is kept for the reader until 保留至 (on the 预约架);
//   已取 the reader borrowed the kept copy; 过期 not collected in time;
//   取消 cancelled (by the desk, or because the reader was deleted).
// Every function here is free of widgets and usable from any program (the
// desks, lendra-admin, the readers' catalogue). The writing ones run in one
// transaction each unless they say they run in the caller's. Nothing that
// refuses writes anything.
namespace holds {

inline const QString kTable = u"预约"_data;
inline const QString kWaiting = u"等待"_data;
inline const QString kReady = u"到书"_data;
inline const QString kCollected = u"已取"_data;
inline const QString kExpired = u"过期"_data;
inline const QString kCancelled = u"取消"_data;
// The five states, in the order above.
const QStringList& states();

// One hold as the lists show it.
struct Hold {
    qint64 id = 0;       // 预约编号
    QString readerNo;    // 读者编号
    QString readerName;  // from 读者信息; empty when the reader is gone
    QString readerUnit;  // 工作单位 (the class), for the list of copies to collect
    qint64 titleId = 0;  // 书目编号
    QString title;       // the title's 书名
    QString state;       // one of states()
    QString placed;      // 预约日期, "YYYY-MM-DD HH:MM:SS"
    QDate keptUntil;     // 保留至; invalid unless a copy is or was kept
    QString bookNo;      // 书籍编号 of the kept copy; empty while waiting
    QString by;          // 经办: the account that placed it
};

// ---- placing -----------------------------------------------------------

enum class PlaceOutcome {
    Placed,
    NoReader,     // the reader number names no reader
    NoBook,       // the book number names no book (place) or the title no title (placeOnTitle)
    OnShelf,      // a copy of the title is on the shelf: borrow it ("在架上有 N 册，可以直接借")
    OnLoan,       // the reader has a copy of this title on loan
    AlreadyHeld,  // the reader already holds this title (等待 or 到书)
    LimitReached, // the reader has 最多预约数 holds waiting or kept
    MayNotBorrow, // the reader's category lends no book (借书数量 0) or is missing
};

struct PlaceResult {
    PlaceOutcome outcome = PlaceOutcome::Placed;
    qint64 holdId = 0;     // Placed: the new 预约编号
    qint64 titleId = 0;    // the title asked for (0 when the book is unknown)
    QString title;         // its 书名
    QString readerName;    // the reader's name (when the reader exists)
    int position = 0;      // Placed: the place in the title's queue, 1 for the first
    int onShelf = 0;       // OnShelf: copies on the shelf that anyone may borrow
    int limit = 0;         // LimitReached: 最多预约数
    QString message;       // what the desk says, success or refusal (Chinese, one line)
};

// Places a hold for the reader on the title of the book `bookNo`, at `now`
// (the queue's time), by the connection's user.
PlaceResult place(Connection& db, const QString& readerNo, const QString& bookNo,
                  const QDateTime& now = QDateTime::currentDateTime());
// The same on a title chosen from a search.
PlaceResult placeOnTitle(Connection& db, const QString& readerNo, qint64 titleId,
                         const QDateTime& now = QDateTime::currentDateTime());

// ---- a copy kept -------------------------------------------------------

// A copy kept for a hold: what the desk says when it happens.
struct Trap {
    qint64 holdId = 0;
    QString readerNo, readerName, bookNo, title;
    QDate keptUntil;
};
// "预约：《书名》为 R002 李四 保留至 YYYY-MM-DD，请放预约架"
QString trapText(const Trap& t);

// In the caller's transaction, after the copy's own row is locked and
// written (a return): when the copy's title has a waiting hold and the copy
// is not withdrawn, the first hold in queue order keeps it (到书, the copy,
// 保留至 = `today` plus 预约保留天数 open days). Returns what was kept.
std::optional<Trap> trapCopy(Connection& db, const QString& bookNo, const QDate& today, lockorder::Locks& locks);

// The hold a copy is kept for, if any.
struct Kept {
    qint64 holdId = 0;
    QString readerNo, readerName;
    QDate keptUntil;
};
std::optional<Kept> keptFor(Connection& db, const QString& bookNo);
// "该书已为 R002 李四 预约保留"
QString keptRefusal(const Kept& k);

// ---- cancelling, expiring ----------------------------------------------

enum class CancelOutcome {
    Cancelled,
    NoHold,   // no hold has this number
    NotOpen,  // the hold has ended already (已取, 过期, 取消): Hold::state says how
};
struct CancelResult {
    CancelOutcome outcome = CancelOutcome::Cancelled;
    Hold hold;                   // as it was before (when found)
    std::optional<Trap> passedOn; // the kept copy now kept for the next in the queue
    QString message;             // what the desk says
};
// Cancels a waiting or kept hold; a kept copy goes to the next in the
// title's queue (or back to the shelf).
CancelResult cancel(Connection& db, qint64 holdId, const QDate& today = QDate::currentDate());

struct ExpireResult {
    std::vector<Hold> expired;     // as they were before (到书, 保留至 before today)
    std::vector<Trap> passedOn;    // copies kept for the next in their queues
};
// Every kept copy past its 保留至 (before `today`): the hold becomes 过期 and
// the copy goes to the next in the queue, or back to the shelf. One transaction.
ExpireResult expire(Connection& db, const QDate& today = QDate::currentDate());

// ---- lists -------------------------------------------------------------

// Every hold, oldest first (预约日期, then 预约编号); only those in `state` when not empty.
std::vector<Hold> list(Connection& db, const QString& state = {});
// The list's columns, in order: 预约编号, 读者编号, 读者姓名, 书目编号, 书名, 状态,
// 预约日期, 保留至, 书籍编号; one hold's cells; the list as CSV (UTF-8, guarded
// against formulas; the file's writer adds the mark).
QStringList listHeader();
QStringList listCells(const Hold& h);
QByteArray toCsv(const std::vector<Hold>& rows);

// A title's open holds (到书 first, then 等待), in queue order.
std::vector<Hold> queue(Connection& db, qint64 titleId);
// The 预约架: every copy kept (到书), by 工作单位, then reader number.
std::vector<Hold> kept(Connection& db);
// Holds waiting on a title, and on the title of a book (0 without one).
int waitingCount(Connection& db, qint64 titleId);
int waitingCountOfBook(Connection& db, const QString& bookNo);
// "预约 N 人", or empty for 0.
QString waitingText(int waiting);

// ---- what other units call ---------------------------------------------

// Lending, in its transaction after the book's row is locked: when the copy
// is kept for `readerNo`, the hold ends as 已取; returns whether it did.
bool collect(Connection& db, const QString& bookNo, const QString& readerNo, lockorder::Locks& locks);
// A reader deleted, in the caller's transaction: the reader's open holds
// become 取消, each kept copy going to the next in its queue.
void readerRemoved(Connection& db, const QString& readerNo, const QDate& today = QDate::currentDate());
// A copy withdrawn, in the caller's transaction: a hold that kept it goes
// back to waiting, in its old place.
void copyWithdrawn(Connection& db, const QString& bookNo);
// Titles merged (titles::merge, in its transaction): the holds of `from`
// move to `into`.
void titlesMerged(Connection& db, qint64 into, const std::vector<qint64>& from);
// A copy split off into the new title `newTitle` (titles::split): a hold
// that keeps it follows it.
void copySplit(Connection& db, const QString& bookNo, qint64 newTitle);

// ---- check --------------------------------------------------------------

// What the check finds: stored settings that do not read (read as the
// default), kept copies that are lent, withdrawn or gone, copies on the
// shelf while their title has a waiting hold. One line each; reads only.
QStringList problems(Connection& db);
// Whether the open library has holds (an older one, open for a check, a
// backup or its upgrade, has not).
bool available(const Connection& db);
// check --repair, in the caller's transaction: a kept copy that is lent,
// withdrawn or gone frees its hold (back to waiting); a copy on the shelf
// with a waiting hold on its title is kept for it. One line per change.
QStringList repair(Connection& db, const QDate& today = QDate::currentDate());

} // namespace holds
