#include "repair.h"
#include "admin.h"
#include "connection.h"
#include "dberror.h"
#include "books.h"
#include "holds.h"

#include <QDateTime>
#include <QFileInfo>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(repair)
};
} // namespace

namespace admin {

QString repairHint()
{
    return Texts::tr("改正方法：lendra-admin check --repair 按借阅记录重新计算每本书的借出标记和每位读者的已借数量，按书籍信息重建图书检索词，让每本书归入一个书目"
           "（先自动备份，在一个事务中完成，并逐条列出改动）。");
}

QStringList repairCounts(Connection& conn)
{
    Transaction tx(conn);
    QStringList changes;
    // What should be, read inside the transaction that writes it; each row
    // is then written by its key with bound values.
    struct Change {
        QString key, name, was, becomes;
    };
    std::vector<Change> books, readers;
    {
        Statement st(conn, u"select 书籍编号, 书名, 是否被借出, should from (select b.书籍编号, b.书名, b.是否被借出, "
                           "case when exists (select 1 from 借阅信息 l where l.书籍编号 = b.书籍编号) then '是' else '否' end "
                           "as should from 书籍信息 b) as c where 是否被借出 <> should order by 书籍编号"_data);
        while (st.step())
            books.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString()});
    }
    {
        Statement st(conn, u"select 读者编号, 读者姓名, 已借数量, n from (select r.读者编号, r.读者姓名, r.已借数量, "
                           "(select count(*) from 借阅信息 l where l.读者编号 = r.读者编号) as n from 读者信息 r) as c "
                           "where 已借数量 <> n order by 读者编号"_data);
        while (st.step())
            readers.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString()});
    }
    for (const Change& b : books) {
        conn.exec(u"update 书籍信息 set 是否被借出 = ? where 书籍编号 = ?"_data, {b.becomes, b.key});
        changes << fill(Texts::tr("图书“%1”《%2》：是否被借出 “%3” → “%4”"), {b.key, b.name, b.was, b.becomes});
    }
    for (const Change& r : readers) {
        // A count beyond the column's range is refused by its CHECK, and the whole repair with it.
        conn.exec(u"update 读者信息 set 已借数量 = ? where 读者编号 = ?"_data, {r.becomes.toLongLong(), r.key});
        changes << fill(Texts::tr("读者“%1”%2：已借数量 %3 → %4"), {r.key, r.name, r.was, r.becomes});
    }
    changes << books::repair(conn);
    // After the flags are right: copies on the shelf go to the readers waiting for their titles.
    changes << holds::repair(conn);
    tx.commit();
    return changes;
}

QString backupBeforeChange(Connection& conn, const QString& prefix)
{
    const QString text = Connection::workingLibraryText();
    const QString name = u"%1-%2.mdb"_s.arg(prefix, QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s));
    if (Connection::serverOf(text).isEmpty()) backup(Connection::dataSource(text), name);
    else backupServer(conn, name);
    return name;
}

RepairReport repairWorkingLibrary()
{
    RepairReport report;
    Connection conn;
    conn.open(Connection::workingLibraryText());
    report.backup = backupBeforeChange(conn, u"lendra-before-repair"_s);
    report.changes = repairCounts(conn);
    return report;
}

} // namespace admin
