#include "rights.h"
#include "connection.h"
#include "dberror.h"

namespace rights {

const std::vector<Entry>& table()
{
    using A = Action;
    using R = Rule;
    static const std::vector<Entry> t = {
        {A::EditRecords, "EditRecords", u"修改或删除记录"_qs, R::NotGuest},
        {A::AddAccount, "AddAccount", u"添加用户"_qs, R::NotGuest},
        {A::ImportData, "ImportData", u"导入数据"_qs, R::SystemOnly},
        {A::ExportReaders, "ExportReaders", u"导出读者信息"_qs, R::SystemOnly},
        {A::ReaderContacts, "ReaderContacts", u"查看读者的电话号码"_qs, R::SystemOnly},
        {A::ImportMarc, "ImportMarc", u"导入 MARC 记录"_qs, R::SystemOnly},
        {A::Catalogue, "Catalogue", u"编目添加图书"_qs, R::SystemOnly},
        {A::Withdraw, "Withdraw", u"注销图书或撤销注销"_qs, R::SystemOnly},
        {A::StartStocktake, "StartStocktake", u"开始盘点"_qs, R::SystemOnly},
        {A::FinishStocktake, "FinishStocktake", u"完成盘点"_qs, R::SystemOnly},
        {A::CancelStocktake, "CancelStocktake", u"取消盘点"_qs, R::SystemOnly},
        {A::ChangeSettings, "ChangeSettings", u"修改图书馆设置"_qs, R::SystemOnly},
        {A::EditLabelSheets, "EditLabelSheets", u"保存或删除自定义标签纸"_qs, R::SystemOnly},
        {A::UpdateRoster, "UpdateRoster", u"按花名册更新读者"_qs, R::SystemOnly},
        {A::MergeTitles, "MergeTitles", u"合并或拆分书目"_qs, R::SystemOnly},
        {A::SetReaderPin, "SetReaderPin", u"设置读者密码"_qs, R::SystemOnly},
        {A::CancelHold, "CancelHold", u"取消预约"_qs, R::SystemOnly},
    };
    return t;
}

const Entry& entry(Action action)
{
    for (const Entry& e : table())
        if (e.action == action) return e;
    // Every enumerator has its row (the table test walks them all).
    throw DbError(u"未知的操作"_qs);
}

bool allows(const QString& right, Action action)
{
    switch (entry(action).rule) {
    case Rule::NotGuest: return right != u"guest"_qs;
    case Rule::SystemOnly: return right == u"system"_qs;
    }
    return false;
}

bool allows(const Connection& db, Action action) { return !db.right() || allows(*db.right(), action); }

QString shownName(const QString& right)
{
    if (right == u"system"_qs) return u"管理员"_qs;
    if (right == u"guest"_qs) return u"访客"_qs;
    return right;
}

QString refusal(const QString& right, Action action)
{
    if (right == u"system"_qs || right == u"guest"_qs) return shownName(right) + u"不能"_qs + entry(action).what;
    return u"“%1”权限的用户不能%2"_qs.arg(right, entry(action).what);
}

void require(const Connection& db, Action action)
{
    if (!allows(db, action)) throw DbError(refusal(db.right().value_or(QString()), action));
}

const Entry* rowWriteNeeds(const QString& table, Connection::RowWrite k)
{
    if (table == u"系统管理"_qs) return k == Connection::RowWrite::Update ? nullptr : &entry(Action::AddAccount);
    if (k == Connection::RowWrite::Insert) return nullptr;
    for (const char* t : {"图书类别", "书籍信息", "读者类别", "读者信息"})
        if (table == QString::fromUtf8(t)) return &entry(Action::EditRecords);
    return nullptr;
}

void logIn(Connection& db, const QString& user, const QString& right)
{
    db.setUser(user);
    db.setRight(right);
    db.setRowWriteCheck([&db](const QString& table, Connection::RowWrite kind) {
        if (const Entry* e = rowWriteNeeds(table, kind)) require(db, e->action);
    });
}

} // namespace rights
