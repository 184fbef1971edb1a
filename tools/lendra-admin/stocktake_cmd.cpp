#include "stocktake_cmd.h"
#include "connection.h"
#include "dberror.h"
#include "textrules.h"
#include "values.h"
#include "withdrawals.h"

#include <cstdio>

namespace stocktakecmd {

namespace {
void out(const QString& s) { std::fprintf(stdout, "%s\n", textrules::escapedLines(s).toUtf8().constData()); }
void err(const QString& s) { std::fprintf(stderr, "%s\n", textrules::escapedLines(s).toUtf8().constData()); }

int usageError()
{
    err(usage());
    return 64;
}
} // namespace

QString usage()
{
    return u"  lendra-admin withdraw 书籍编号 --reason 遗失|损坏|剔除 [--note 文本]\n"
           "      注销一本书：注销的书不能再借出。借出的书只能按“遗失”注销，同时结束它的借阅（记入借阅历史）。\n"
           "  lendra-admin withdraw --undo 书籍编号\n"
           "      撤销注销。\n"_qs;
}

int withdraw(const QStringList& args)
{
    QString bookNo, reason, note;
    bool undo = false, hasNote = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--undo"_qs) undo = true;
        else if (a == u"--reason"_qs && i + 1 < args.size()) reason = args[++i];
        else if (a == u"--note"_qs && i + 1 < args.size()) note = args[++i], hasNote = true;
        else if (!a.startsWith(u"--"_qs) && bookNo.isNull()) bookNo = a;
        else return usageError();
    }
    if (bookNo.isEmpty() || (undo && (!reason.isNull() || hasNote)) || (!undo && reason.isNull())) return usageError();
    Connection conn;
    conn.open(Connection::workingLibraryText());
    conn.setUser(u"lendra-admin"_qs);
    if (undo) {
        withdrawals::undo(conn, bookNo);
        out(u"已撤销书籍编号为“%1”的图书的注销。"_qs.arg(bookNo));
        return 0;
    }
    const withdrawals::Result r = withdrawals::withdraw(conn, bookNo, reason, note);
    if (r.ended)
        out(u"《%1》借给读者 %2（%3）的借阅已结束，记入借阅历史。"_qs.arg(r.title, r.ended->loan.readerNo,
                                                                     r.ended->loan.readerName));
    out(u"已注销《%1》（%2）。"_qs.arg(r.title, reason));
    return 0;
}

int stocktake(const QStringList&) { return usageError(); }

} // namespace stocktakecmd
