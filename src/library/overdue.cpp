/*
 * Selects the loans due before a given day and shapes them for display, CSV or notices. list() is
 * the one step that reads the database; toCsv() and notices() work from the vector it returns and
 * keep its order. columns() and fields() are matched by position alone, so a change to one needs
 * the same change in the other.
 */
#include "overdue.h"
#include "rights.h"
#include "csv.h"
#include "values.h"

#include <QHash>
#include "datatext.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(overdue)
};
} // namespace

namespace overdue {

std::vector<Loan> list(Connection& conn, const QDate& today)
{
    // Dates are YYYY-MM-DD texts, so comparing them compares the days.
    Statement st(conn,
                 u"select b.读者编号, coalesce(r.读者姓名, b.读者姓名), coalesce(r.电话号码, ''), b.书籍编号, b.书名, "
                 "b.借书日期, b.应还日期, coalesce(r.工作单位, '') from 借阅信息 b left join 读者信息 r on r.读者编号 = b.读者编号 "
                 "where b.应还日期 < ? order by b.应还日期, b.借阅编号"_data,
                 {values::formatDate(today)});
    // A right that may not see readers' contacts gets the list without them.
    const bool contacts = rights::allows(conn, rights::Action::ReaderContacts);
    std::vector<Loan> out;
    while (st.step()) {
        Loan l;
        l.readerNo = st.value(0).toString();
        l.readerName = st.value(1).toString();
        // Without the right the phone stays empty, but its column remains, so later columns keep
        // their positions.
        if (contacts) l.phone = st.value(2).toString();
        l.bookNo = st.value(3).toString();
        l.title = st.value(4).toString();
        l.lent = st.value(5).toString();
        l.due = st.value(6).toString();
        const auto due = values::parseDate(l.due);
        // Due three days before today gives 3; a due date that cannot be parsed gives 0, and the
        // loan stays listed.
        l.daysLate = due ? int(due->daysTo(today)) : 0;
        l.unit = st.value(7).toString();
        out.push_back(std::move(l));
    }
    return out;
}

const QStringList& columns()
{
    // Built on the first call, so the translated heading keeps the language in force then.
    static const QStringList c = {u"读者编号"_data, u"读者姓名"_data, u"电话号码"_data, u"书籍编号"_data,
                                  u"书名"_data,     u"借书日期"_data, u"应还日期"_data, Texts::tr("逾期天数"), u"工作单位"_data};
    return c;
}

QStringList fields(const Loan& l)
{
    return {l.readerNo, l.readerName, l.phone, l.bookNo, l.title, l.lent, l.due, QString::number(l.daysLate), l.unit};
}

QByteArray toCsv(const std::vector<Loan>& loans)
{
    QByteArray out;
    csv::appendRecord(out, columns());
    for (const Loan& l : loans) {
        QStringList f = fields(l);
        for (int i = 0; i < f.size(); ++i)
            if (i != 7) f[i] = csv::guardFormula(f[i]); // 逾期天数 is a number of ours
        csv::appendRecord(out, f);
    }
    return out;
}

std::vector<Notice> notices(const std::vector<Loan>& loans)
{
    std::vector<Notice> out;
    // Holds places in `out`, not pointers, which push_back could invalidate. Loans of readers A,
    // B, A give two notices: A with two loans, then B with one.
    QHash<QString, size_t> at;
    for (const Loan& l : loans) {
        auto it = at.find(l.readerNo);
        if (it == at.end()) {
            it = at.insert(l.readerNo, out.size());
            out.push_back({l.readerNo, l.readerName, l.phone, l.unit, {}});
        }
        out[it.value()].loans.push_back(l);
    }
    return out;
}

} // namespace overdue
