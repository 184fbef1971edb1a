#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>
#include "datatext.h"

class Connection;

// The library's own settings, kept in the table 系统设置 (名称, 值). A
// setting is read where it is used, inside the transaction that uses it,
// so a change made at one desk holds at every desk from the next
// transaction on. A name with no row has its default; rows with names this
// program does not know are kept as they are and ignored.
namespace settings {

// The known names.
inline const QString kLibraryName = u"图书馆名称"_data;
inline const QString kAddress = u"地址"_data;
inline const QString kPhone = u"电话"_data;
inline const QString kMaxRenewals = u"最多续借次数"_data;
inline const QString kHistoryDays = u"借阅历史保留天数"_data;
inline const QString kOverdueBlocksLoans = u"逾期时禁止借书"_data;
// The catalogues copy cataloguing searches (z3950::parseTargets).
inline const QString kCatalogueTargets = u"编目目标"_data;
// The school calendar (calendar.h): closed periods, and whether the
// library is closed at weekends.
inline const QString kClosedDays = u"闭馆日期"_data;
inline const QString kWeekendsClosed = u"周末闭馆"_data;
// The day each reader category's cards are valid until: "学生=2027-07-31; 教师=2029-07-31".
inline const QString kCardValidity = u"读者证有效期"_data;
// Holds (holds.h): how many a reader may have open, and how many open days
// of the school calendar a kept copy waits for its reader.
inline const QString kMaxHolds = u"最多预约数"_data;
inline const QString kHoldDays = u"预约保留天数"_data;
// 编目's table of 中图法 classes and the category each is catalogued under
// (cataloguing::parseClassMap): "I=文学; TP=计算机".
inline const QString kClassMap = u"中图法类别"_data;

struct Known {
    QString name;
    QString defaultValue;
    QString help; // one line for the settings screen
};
// Every known setting, in the order the settings screen shows them.
const std::vector<Known>& known();
// The known setting of this name, or nullptr.
const Known* find(const QString& name);

// The stored value, or the default when there is no row (an unknown name
// without a row reads as empty).
QString value(Connection& db, const QString& name);

// Empty when `text` may be stored under the known setting `name`; otherwise
// the Chinese reason. Surrounding spaces are not part of a number.
QString refusal(const QString& name, const QString& text);
// The text as it is stored: numbers in their plain form, other texts as typed.
QString normalised(const QString& name, const QString& text);

// Stores one known setting (checked with refusal(); DbError when refused).
// Runs in the caller's transaction when there is one.
void set(Connection& db, const QString& name, const QString& text);

// 最多续借次数: the renewals a loan may have (0 = none); the default when the
// stored text is no whole number from 0 on.
int maxRenewals(Connection& db);
// 借阅历史保留天数: empty (keep forever) or a number of days from 1 on. A
// stored text that is no such number keeps the history forever, the safe
// reading: nothing is blanked on a guess.
std::optional<int> historyDays(Connection& db);
// 逾期时禁止借书: "是" refuses new loans to a reader with an overdue loan;
// anything else (the default "否") lets them borrow.
bool overdueBlocksLoans(Connection& db);

// 最多预约数 and 预约保留天数: whole numbers from 1 on (refusal() refuses 0, a
// negative number and a text that is no number); a stored text that does
// not read is read as the default (3), and the check says so (storedProblems).
int maxHolds(Connection& db);
int holdDays(Connection& db);
// One line per stored setting that does not read and is read as its
// default instead ("系统设置“最多预约数”的值“abc”无效，按默认值 3 使用").
QStringList storedProblems(Connection& db);

// 读者证有效期 read: the day per reader category ("类别=YYYY-MM-DD", separated
// by ";" or line breaks; the last "=" divides, so a name may hold one).
// nullopt with the reason in why when a part cannot be read.
std::optional<std::vector<std::pair<QString, QDate>>> parseCardValidity(const QString& text, QString* why = nullptr);
// The day the cards of `category` are valid until, or an invalid date
// when the setting names no day for it (or cannot be read).
QDate cardValidUntil(Connection& db, const QString& category);

} // namespace settings
