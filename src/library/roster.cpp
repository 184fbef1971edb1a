/*
 * Brings the readers of chosen categories in step with a school's class list. read() turns an XLSX
 * or CSV file into a Sheet of pupils and collects its problems line by line instead of throwing;
 * compare() refuses a sheet that has any. compare() sorts pupils and readers into the groups of a
 * Plan, which plan() returns as a preview and apply() writes. clearance() and clearanceCsv() then
 * list the books that leavers still have out.
 */
#include "roster.h"
#include "connection.h"
#include "csv.h"
#include "dberror.h"
#include "textrules.h"
#include "rowrules.h"
#include "rights.h"
#include "values.h"
#include "xlsx.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(roster)
};
} // namespace

namespace roster {

namespace {
// A school's whole list is a few thousand lines; anything far larger is
// no roster.
constexpr qint64 kMaxFile = 64 * 1024 * 1024;

// Gives an empty text for a column the header lacks (-1) and for a line shorter than the header,
// so callers need no bounds checks.
QString cell(const QStringList& cells, int col) { return col >= 0 && col < cells.size() ? cells[col] : QString(); }

// The header and the lines after it, from either kind of file.
struct Lines {
    QStringList header;
    // Each line's number in the file travels with its cells, so that problems can name the line
    // the user sees.
    std::vector<std::pair<int, QStringList>> rows;
};

// The content decides the format, not the file name: a ZIP signature means XLSX, anything else is
// read as CSV. The first row or record becomes the header, and an empty file leaves both members
// empty.
Lines linesOf(const QByteArray& bytes)
{
    Lines out;
    if (xlsx::looksLikeZip(bytes)) {
        std::vector<xlsx::Row> rows = xlsx::firstSheet(bytes);
        if (rows.empty()) return out;
        out.header = rows.front().cells;
        for (size_t i = 1; i < rows.size(); ++i) out.rows.emplace_back(rows[i].line, std::move(rows[i].cells));
        return out;
    }
    const csv::Detected d = csv::detect(bytes);
    csv::Reader reader(bytes, d);
    csv::Record rec;
    bool first = true;
    while (reader.next(rec)) {
        if (first) {
            out.header = rec.fields;
            first = false;
        } else {
            out.rows.emplace_back(rec.line, rec.fields);
        }
    }
    return out;
}

QString trimmed(const QString& s) { return values::trimSpaces(s); }
} // namespace

Sheet readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(Texts::tr("无法打开花名册“%1”：%2").arg(textrules::escaped(path), f.errorString()));
    if (f.size() > kMaxFile) throw DbError(Texts::tr("花名册“%1”超过 64 MB，不像是一份学生名单").arg(textrules::escaped(path)));
    // One byte more than the limit is asked for, so a file that grew after the size test, or whose
    // size is not reported, is still caught without reading all of it.
    QByteArray bytes = f.read(kMaxFile + 1);
    if (bytes.size() > kMaxFile) throw DbError(Texts::tr("花名册“%1”超过 64 MB，不像是一份学生名单").arg(textrules::escaped(path)));
    return read(bytes);
}

Sheet read(const QByteArray& bytes)
{
    Sheet sheet;
    const Lines lines = linesOf(bytes);
    int colNo = -1, colName = -1, colClass = -1, colSex = -1;
    // Columns may stand in any order and unknown ones are ignored. When a heading occurs twice,
    // the first one is used.
    for (int i = 0; i < lines.header.size(); ++i) {
        const QString h = trimmed(lines.header[i]);
        if (h == u"学号"_data && colNo < 0) colNo = i;
        else if (h == u"姓名"_data && colName < 0) colName = i;
        else if (h == u"班级"_data && colClass < 0) colClass = i;
        else if (h == u"性别"_data && colSex < 0) colSex = i;
    }
    QStringList missing;
    // The sex column is optional, so it is not among those reported as missing.
    for (const auto& [col, name] : {std::pair{colNo, Texts::tr("学号")}, {colName, Texts::tr("姓名")}, {colClass, Texts::tr("班级")}})
        if (col < 0) missing << Texts::tr("“%1”").arg(name);
    if (!missing.isEmpty()) {
        sheet.problems << Texts::tr("第 1 行：缺少%1列（第一行应是列名，含学号、姓名、班级）").arg(missing.join(u'、'));
        return sheet;
    }
    sheet.hasSex = colSex >= 0;
    // Maps each pupil number to the line where it first appeared.
    QHash<QString, int> seen;
    for (const auto& [line, cells] : lines.rows) {
        Pupil p{line, trimmed(cell(cells, colNo)), trimmed(cell(cells, colName)), trimmed(cell(cells, colClass)),
                trimmed(cell(cells, colSex))};
        QStringList why;
        if (p.no.isEmpty()) why << Texts::tr("学号为空");
        if (p.name.isEmpty()) why << Texts::tr("姓名为空");
        for (const auto& [column, field, text] :
             {std::tuple{u"读者编号"_data, Texts::tr("学号"), p.no}, {u"读者姓名"_data, Texts::tr("姓名"), p.name},
              {u"工作单位"_data, Texts::tr("班级"), p.klass}, {u"性别"_data, u"性别"_data, p.sex}}) {
            // The same rules that guard reader rows are applied to the roster, so an unacceptable
            // value is found before the database is touched. Their message names the database
            // column, which is swapped for the roster's heading: 读者编号 becomes 学号.
            QString r = rowrules::refusal(u"读者信息"_data, column, text);
            if (!r.isEmpty()) why << r.replace(column, field);
        }
        if (!p.no.isEmpty()) {
            const auto it = seen.constFind(p.no);
            if (it != seen.constEnd()) why << Texts::tr("学号“%1”与第 %2 行重复").arg(textrules::escaped(p.no)).arg(*it);
            else seen.insert(p.no, line);
        }
        if (!why.isEmpty()) sheet.problems << Texts::tr("第 %1 行：%2").arg(line).arg(why.join(u'；'));
        else sheet.pupils.push_back(std::move(p));
    }
    // A header with nothing below it is a problem too; otherwise compare() would take every reader
    // of the categories for a leaver.
    if (sheet.problems.isEmpty() && sheet.pupils.empty()) sheet.problems << Texts::tr("第 1 行：列名以下没有学生");
    return sheet;
}

QStringList Plan::summary() const
{
    // Leavers with loans are also counted among the leavers, so the six numbers do not add up to a
    // total.
    return {Texts::tr("新读者 %1").arg(newReaders.size()),          Texts::tr("换班 %1").arg(moved.size()),
            Texts::tr("不变 %1").arg(unchanged.size()),             Texts::tr("离校 %1").arg(leavers.size()),
            Texts::tr("离校且有未还的书 %1").arg(leaversWithLoans.size()), Texts::tr("冲突 %1").arg(conflicts.size())};
}

void checkOptions(Connection& db, const Options& options)
{
    if (options.categories.isEmpty()) throw DbError(Texts::tr("请用 --category 指定花名册所对应的读者类别"));
    for (const QString& c : options.categories)
        if (!db.scalar(u"select 1 from 读者类别 where 种类名称 = ?"_data, {c}).isValid())
            throw DbError(Texts::tr("读者类别“%1”不存在").arg(textrules::escaped(c)));
    if (trimmed(options.leaversCategory).isEmpty()) throw DbError(Texts::tr("离校读者的类别不能为空"));
    // Leavers are moved out of the roster's categories. If their category were one of these, they
    // would turn up as leavers again at the next run.
    if (options.categories.contains(options.leaversCategory))
        throw DbError(Texts::tr("离校读者的类别“%1”不能同时是花名册的类别").arg(textrules::escaped(options.leaversCategory)));
    // The leavers' category need not exist yet, since apply() adds it when needed; its name is
    // therefore tested against the row rules, not looked up.
    if (const QString why = rowrules::refusal(u"读者类别"_data, u"种类名称"_data, options.leaversCategory); !why.isEmpty())
        throw DbError(why);
}

namespace {
// Writes nothing, and relies on its caller to hold the snapshot or transaction that keeps its
// several reads consistent.
Plan compare(Connection& db, const Sheet& sheet, const Options& options)
{
    if (!sheet.problems.isEmpty()) throw DbError(Texts::tr("花名册有误：\n") + sheet.problems.join(u'\n'));
    checkOptions(db, options);
    const QSet<QString> categories(options.categories.begin(), options.categories.end());
    QHash<QString, Reader> readers;
    {
        Statement st(db, u"select r.读者编号, r.读者姓名, r.工作单位, r.读者类别, "
                         "(select count(*) from 借阅信息 l where l.读者编号 = r.读者编号) from 读者信息 r"_data);
        while (st.step()) {
            Reader r{st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                     int(st.value(4).toLongLong())};
            readers.insert(r.no, std::move(r));
        }
    }
    Plan plan;
    QSet<QString> inRoster;
    // Category is tested before class. With 学生 as the only category, a listed pupil whose reader
    // is in 教师 is a conflict whatever the class; a 学生 reader in 一班 who is listed in 二班 is moved,
    // with 一班 kept as the old class. Conflicts are only reported: apply() changes nothing for
    // them.
    for (const Pupil& p : sheet.pupils) {
        inRoster.insert(p.no);
        const auto it = readers.constFind(p.no);
        if (it == readers.constEnd()) plan.newReaders.push_back(p);
        else if (!categories.contains(it->category)) plan.conflicts.emplace_back(p, it->category);
        else if (it->klass != p.klass) plan.moved.emplace_back(p, it->klass);
        else plan.unchanged.push_back(p);
    }
    // Only readers of the roster's own categories can be leavers; those of other categories are
    // left alone however short the list is.
    for (const Reader& r : readers)
        if (categories.contains(r.category) && !inRoster.contains(r.no)) plan.leavers.push_back(r);
    // The hash yields readers in no fixed order, so they are sorted by class and then number.
    // Numbers compare as text: "10" comes before "9".
    std::sort(plan.leavers.begin(), plan.leavers.end(), [](const Reader& a, const Reader& b) {
        return a.klass != b.klass ? a.klass < b.klass : a.no < b.no;
    });
    for (const Reader& r : plan.leavers)
        if (r.loans > 0) plan.leaversWithLoans.push_back(r);
    return plan;
}
} // namespace

Plan plan(Connection& db, const Sheet& sheet, const Options& options)
{
    // The option checks and the reading of the readers see one state of the library, even if
    // another connection writes meanwhile.
    ReadSnapshot snapshot(db);
    return compare(db, sheet, options);
}

Plan apply(Connection& db, const Sheet& sheet, const Options& options, const QDate& today)
{
    rights::require(db, rights::Action::UpdateRoster);
    Transaction tx(db);
    // Compared anew inside the writing transaction, not taken from an earlier preview, so changes
    // made since then are respected. The plan returned is the one that was written.
    Plan p = compare(db, sheet, options);
    const QString registered = values::formatDate(today);
    // New readers go into the first category given, which checkOptions() has made sure exists. The
    // sex is empty when the roster has no such column.
    for (const Pupil& n : p.newReaders)
        db.exec(u"insert into 读者信息 (读者姓名, 读者编号, 性别, 读者类别, 工作单位, 家庭住址, 电话号码, 登记日期, 已借数量) "
                "values (?, ?, ?, ?, ?, '', '', ?, 0)"_data,
                {n.name, n.no, n.sex, options.categories.front(), n.klass, registered});
    for (const auto& [pupil, oldClass] : p.moved)
        db.exec(u"update 读者信息 set 工作单位 = ? where 读者编号 = ?"_data, {pupil.klass, pupil.no});
    // The leavers' category is added only when somebody leaves, and an existing one keeps its own
    // quota.
    if (!p.leavers.empty()) {
        // Leavers keep their loans and history; a category with no quota
        // stops new loans to them while their books come back.
        if (!db.scalar(u"select 1 from 读者类别 where 种类名称 = ?"_data, {options.leaversCategory}).isValid())
            db.exec(u"insert into 读者类别 (种类名称, 借书数量, 借书期限, 有限期限) values (?, 0, 0, 0)"_data,
                    {options.leaversCategory});
        for (const Reader& r : p.leavers)
            db.exec(u"update 读者信息 set 读者类别 = ? where 读者编号 = ?"_data, {options.leaversCategory, r.no});
    }
    tx.commit();
    return p;
}

// Loans are read afresh, so a book returned since the plan was made is not listed and a leaver
// with nothing left out gets no row. There is one row per book, in the plan's order of readers and
// by due date within each.
std::vector<ClearanceRow> clearance(Connection& db, const Plan& plan)
{
    std::vector<ClearanceRow> out;
    ReadSnapshot snapshot(db);
    for (const Reader& r : plan.leaversWithLoans) {
        Statement st(db, u"select 书籍编号, 书名, 应还日期 from 借阅信息 where 读者编号 = ? order by 应还日期, 借阅编号"_data,
                     {r.no});
        while (st.step())
            out.push_back({r.no, r.name, r.klass, st.value(0).toString(), st.value(1).toString(), st.value(2).toString()});
    }
    return out;
}

QByteArray clearanceCsv(const std::vector<ClearanceRow>& rows)
{
    QByteArray out;
    csv::appendRecord(out, {u"读者编号"_data, u"读者姓名"_data, Texts::tr("班级"), u"书籍编号"_data, u"书名"_data, u"应还日期"_data});
    // The due date goes out as stored; the other fields pass through csv::guardFormula. Without
    // rows the result is the heading line alone.
    for (const ClearanceRow& r : rows)
        csv::appendRecord(out, {csv::guardFormula(r.readerNo), csv::guardFormula(r.readerName), csv::guardFormula(r.klass),
                                csv::guardFormula(r.bookNo), csv::guardFormula(r.title), r.due});
    return out;
}

} // namespace roster
