/*
 * Decides which stored right may do which action, from one table of rules. require() is the gate
 * for library functions: it asks allows(), and on a refusal throws the text that refusal() builds
 * from the same row. logIn() attaches the right to the connection together with a check that sends
 * Recordset row writes through rowWriteNeeds() to require().
 */
#include "rights.h"
#include "connection.h"
#include "dberror.h"
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rights)
};
} // namespace

namespace rights {

// Built on the first call and kept, so the translated texts stay in the language in force at that
// moment. Entries do not move afterwards, which lets entry() and rowWriteNeeds() hand out
// references and pointers to them.
const std::vector<Entry>& table()
{
    using A = Action;
    using R = Rule;
    static const std::vector<Entry> t = {
        {A::EditRecords, "EditRecords", Texts::tr("修改或删除记录"), R::NotGuest},
        {A::AddAccount, "AddAccount", Texts::tr("添加用户"), R::NotGuest},
        {A::ImportData, "ImportData", Texts::tr("导入数据"), R::SystemOnly},
        {A::ExportReaders, "ExportReaders", Texts::tr("导出读者信息"), R::SystemOnly},
        {A::ReaderContacts, "ReaderContacts", Texts::tr("查看读者的电话号码"), R::SystemOnly},
        {A::ImportMarc, "ImportMarc", Texts::tr("导入 MARC 记录"), R::SystemOnly},
        {A::Catalogue, "Catalogue", Texts::tr("编目添加图书"), R::SystemOnly},
        {A::Withdraw, "Withdraw", Texts::tr("注销图书或撤销注销"), R::SystemOnly},
        {A::StartStocktake, "StartStocktake", Texts::tr("开始盘点"), R::SystemOnly},
        {A::FinishStocktake, "FinishStocktake", Texts::tr("完成盘点"), R::SystemOnly},
        {A::CancelStocktake, "CancelStocktake", Texts::tr("取消盘点"), R::SystemOnly},
        {A::ChangeSettings, "ChangeSettings", Texts::tr("修改图书馆设置"), R::SystemOnly},
        {A::EditLabelSheets, "EditLabelSheets", Texts::tr("保存或删除自定义标签纸"), R::SystemOnly},
        {A::UpdateRoster, "UpdateRoster", Texts::tr("按花名册更新读者"), R::SystemOnly},
        {A::MergeTitles, "MergeTitles", Texts::tr("合并或拆分书目"), R::SystemOnly},
        {A::SetReaderPin, "SetReaderPin", Texts::tr("设置读者密码"), R::SystemOnly},
        {A::CancelHold, "CancelHold", Texts::tr("取消预约"), R::SystemOnly},
    };
    return t;
}

const Entry& entry(Action action)
{
    for (const Entry& e : table())
        if (e.action == action) return e;
    // Every enumerator has its row (the table test walks them all).
    throw DbError(Texts::tr("未知的操作"));
}

// The comparison is exact: a right stored as "System" passes the NotGuest actions but is refused
// the SystemOnly ones.
bool allows(const QString& right, Action action)
{
    switch (entry(action).rule) {
    case Rule::NotGuest: return right != u"guest"_s;
    case Rule::SystemOnly: return right == u"system"_s;
    }
    return false;
}

bool allows(const Connection& db, Action action) { return !db.right() || allows(*db.right(), action); }

QString shownName(const QString& right)
{
    if (right == u"system"_s) return Texts::tr("管理员");
    if (right == u"guest"_s) return Texts::tr("访客");
    return right;
}

QString refusal(const QString& right, Action action)
{
    if (right == u"system"_s || right == u"guest"_s) return shownName(right) + Texts::tr("不能") + entry(action).what;
    return Texts::tr("“%1”权限的用户不能%2").arg(right, entry(action).what);
}

void require(const Connection& db, Action action)
{
    // allows() is false only when a right is set, so the empty fallback merely satisfies value_or.
    if (!allows(db, action)) throw DbError(refusal(db.right().value_or(QString()), action));
}

const Entry* rowWriteNeeds(const QString& table, Connection::RowWrite k)
{
    // Adding or deleting an account needs AddAccount; updating an account row asks for nothing
    // here.
    if (table == u"系统管理"_data) return k == Connection::RowWrite::Update ? nullptr : &entry(Action::AddAccount);
    if (k == Connection::RowWrite::Insert) return nullptr;
    for (const char* t : {"图书类别"_data, "书籍信息"_data, "读者类别"_data, "读者信息"_data})
        if (table == QString::fromUtf8(t)) return &entry(Action::EditRecords);
    return nullptr;
}

void logIn(Connection& db, const QString& user, const QString& right)
{
    db.setUser(user);
    db.setRight(right);
    // The check holds a reference to the connection it is installed on, and reads the right at
    // each write, so a right set later is the one that counts.
    db.setRowWriteCheck([&db](const QString& table, Connection::RowWrite kind) {
        if (const Entry* e = rowWriteNeeds(table, kind)) require(db, e->action);
    });
}

} // namespace rights
