#pragma once
#include "connection.h"

#include <QString>
#include <vector>

// Who may do what. One row per action that a right can be refused; every
// other action is open to every account. The library's own functions check
// the connection's right before they write (or, for readers' contacts,
// before they read), whoever calls them, and the screens ask the same table
// to disable what the right may not do before it is tried. The tools open
// the library with the file's (or the owner's) own access and carry no
// right: to them everything is open.
namespace rights {

enum class Action {
    EditRecords,     // change or delete rows of the maintenance grids
    AddAccount,      // add an account
    ImportData,      // 导入… a CSV file
    ExportReaders,   // 读者信息 taken away as a file
    ReaderContacts,  // readers' phones in lists and files (逾期未还)
    ImportMarc,      // 导入 MARC
    Catalogue,       // 编目: save a book found in a catalogue
    Withdraw,        // withdraw a book or undo it (完成并注销未找到的图书 too)
    StartStocktake,
    FinishStocktake,
    CancelStocktake,
    ChangeSettings,  // 系统设置
    EditLabelSheets, // save or delete a custom label sheet
    UpdateRoster,    // 新学年: the readers changed by the school's list
    MergeTitles,     // merge titles, split a copy off, keep titles apart (合并书目)
    SetReaderPin,    // a reader's PIN for the readers' catalogue
    CancelHold,      // cancel a reader's hold at the desk (预约)
};

// How a right is judged for one action.
enum class Rule {
    NotGuest,   // refused to exactly "guest" (the rule of the grids and the add-user screen)
    SystemOnly, // allowed to exactly "system" alone: a right stored any other way gets no more than a guest
};

struct Entry {
    Action action;
    const char* name; // stable, for tests and messages
    QString what;     // the action as the refusal names it: "“guest”权限的用户不能" + what
    Rule rule;
};
// Every action, in the order above.
const std::vector<Entry>& table();
const Entry& entry(Action action);

// Whether an account with this stored right (column 权限) may.
bool allows(const QString& right, Action action);
// Whether the connection's right may: the logged-in account's, or
// everything when it carries none (the tools).
bool allows(const Connection& db, Action action);
// A right as our own screens name it: 管理员 for "system", 访客 for
// "guest", any other stored text as it is (the column keeps the stored word).
QString shownName(const QString& right);
// "访客不能导入数据"; a right stored another way: "“x”权限的用户不能导入数据".
QString refusal(const QString& right, Action action);
// Throws DbError with the refusal when the connection's right may not.
void require(const Connection& db, Action action);

// The action a row written through a Recordset needs, if any: adding or
// deleting an account, and changing or deleting a category, book or
// reader row (adding those is open to every account, as the add screens
// are; a loan's row is written by lending, which every desk does).
const Entry* rowWriteNeeds(const QString& table, Connection::RowWrite kind);

// Gives the connection the logged-in account and its right, and the
// check of rows written through a Recordset.
void logIn(Connection& db, const QString& user, const QString& right);

} // namespace rights
