/*
 * Moves whole tables between the database and CSV files. Export builds the complete text in
 * memory, row by row, and only then writes the file. Import has two stages: prepare decodes,
 * parses and checks everything without changing the database and collects good rows and problems
 * in a Plan, and write inserts the rows of a plan in a single transaction. Table names from
 * callers are matched against a fixed list and the schema before they become part of an SQL text.
 * A progress callback that returns false during the rows cancels the work.
 */
#include "exchange.h"
#include "outputfile.h"
#include "rowrules.h"
#include "schema.h"
#include "values.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <sqlite3.h>

namespace exchange {

const QStringList& exportTables()
{
    static const QStringList t = {u"图书类别"_qs, u"书籍信息"_qs, u"读者类别"_qs, u"读者信息"_qs, u"借阅信息"_qs};
    return t;
}

const QStringList& importTables()
{
    // The loans table can be exported but not imported. Categories stand before the tables that
    // use them; prepare looks up categories among the stored rows, so they have to be imported
    // first.
    static const QStringList t = {u"图书类别"_qs, u"书籍信息"_qs, u"读者类别"_qs, u"读者信息"_qs};
    return t;
}

namespace {
// Gives the schema entry only for a name in the allowed list. Callers build SQL from the returned
// names, so a lookup that skipped this check would let outside text into a statement.
const schema::Table& tableOf(const QStringList& allowed, const QString& name, const QString& what)
{
    const schema::Table* t = allowed.contains(name) ? schema::find(name) : nullptr;
    if (!t) throw DbError(u"不能%1“%2”：可以%1的表是 %3。"_qs.arg(what, name, allowed.join(u"、"_qs)));
    return *t;
}

// Progress about every 1/100 of the rows, and at least every 1,000 rows.
qint64 progressStep(qint64 total) { return std::clamp<qint64>(total / 100, 1, 1000); }
} // namespace

qint64 exportCsv(Connection& conn, const QString& table, QByteArray& out, const Progress& progress)
{
    const schema::Table& t = tableOf(exportTables(), table, u"导出"_qs);
    QStringList names;
    std::vector<bool> guard;
    for (const schema::Column& c : t.columns) {
        names << c.name;
        // Only text columns get the formula guard; a number such as -5 must stay a number.
        guard.push_back(c.type == schema::ColumnType::Text);
    }
    const qint64 total = progress ? conn.scalar(u"select count(*) from "_qs + t.name).toLongLong() : 0;
    // 20,000 rows give a step of 200 and 500,000 give 1,000. An empty table still gives 1, so the
    // remainder below never divides by zero.
    const qint64 step = progressStep(total);
    csv::appendRecord(out, names);
    // The table's name and columns come from the schema, never from outside.
    Statement st(conn, u"select "_qs + names.join(u", "_qs) + u" from "_qs + t.name);
    const int cols = int(t.columns.size());
    qint64 rows = 0;
    while (st.step()) {
        for (int c = 0; c < cols; ++c) {
            if (c) out += ',';
            // A library file hands its UTF-8 over as it is; other engines
            // go through the common value.
            if (sqlite3_stmt* raw = st.get()) {
                // The text call comes first because it may convert the value, and the byte count
                // then belongs to the UTF-8 form. A NULL gives a null pointer with length 0, hence
                // an empty field. The pointer lasts only until the next step, so the bytes are
                // copied into out at once.
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                csv::appendField(out, QByteArrayView(p, sqlite3_column_bytes(raw, c)), guard[size_t(c)]);
            } else {
                csv::appendField(out, st.value(c).toString().toUtf8(), guard[size_t(c)]);
            }
        }
        csv::endRecord(out);
        ++rows;
        if (progress && rows % step == 0 && !progress(rows, total)) throw DbError(u"导出已取消，没有写入文件。"_qs);
    }
    // The closing report cannot cancel. The larger of the two numbers keeps the count of done rows
    // from passing the total.
    if (progress) progress(rows, std::max(rows, total));
    return rows;
}

void writeFile(const QString& file, const QByteArray& utf8, bool overwrite)
{
    output::NewFile f(file, overwrite ? output::Existing::Replace : output::Existing::Refuse);
    // The byte order mark goes in front, so decode recognises the file as UTF-8 when it is
    // imported again. A short write throws before the commit below.
    if (f.device().write(csv::kBom, 3) != 3 || f.device().write(utf8) != utf8.size())
        throw DbError(u"无法写入文件“%1”：%2"_qs.arg(file, f.device().errorString()));
    f.commit();
}

qint64 exportTable(Connection& conn, const QString& table, const QString& file, bool overwrite,
                   const Progress& progress)
{
    // Refused before the work, not after it.
    output::refuseTarget(file, overwrite ? output::Existing::Replace : output::Existing::Refuse);
    QByteArray text;
    const qint64 rows = exportCsv(conn, table, text, progress);
    writeFile(file, text, overwrite);
    return rows;
}

// Checks a file against the table and the stored data. Trouble with the encoding, CSV syntax or
// header throws, since no row could be trusted to mean anything then; trouble in a single row
// becomes a Problem, and the remaining rows are still checked.
Plan prepare(Connection& conn, const QString& table, const QByteArray& bytes)
{
    const schema::Table& t = tableOf(importTables(), table, u"导入"_qs);
    const int cols = int(t.columns.size());
    Plan plan;
    plan.table = t.name;
    csv::Decoded decoded = csv::decode(bytes);
    plan.encoding = decoded.encoding;
    const std::vector<csv::Record> records = csv::parse(decoded.text);
    // The records hold their own fields, so the full text need not stay in memory through the
    // checks.
    decoded.text.clear();
    if (records.empty()) throw DbError(u"文件是空的：第一行应当是列名。"_qs);

    // The header: the table's own column names, in any order.
    QStringList names;
    for (const schema::Column& c : t.columns) names << c.name;
    const csv::Record& header = records.front();
    // If the file's first column is the table's third, ordinalOf[0] is 2.
    std::vector<int> ordinalOf; // per field of the file: the column it fills
    std::vector<bool> given(size_t(cols), false);
    for (const QString& raw : header.fields) {
        const QString name = values::trimSpaces(raw);
        const int c = int(names.indexOf(name));
        if (c < 0)
            throw DbError(u"第 %1 行：“%2”不是“%3”的列。列名应当是：%4。"_qs.arg(header.line).arg(name, t.name,
                                                                                   names.join(u"、"_qs)));
        if (given[size_t(c)]) throw DbError(u"第 %1 行：列名“%2”出现了两次。"_qs.arg(header.line).arg(name));
        given[size_t(c)] = true;
        ordinalOf.push_back(c);
    }
    QStringList defaults;
    for (int c = 0; c < cols; ++c) {
        defaults << rowrules::defaultText(t.name, c);
        // A null default means the column must be in the file; an empty but non-null one lets it
        // be left out.
        if (!given[size_t(c)] && defaults.back().isNull())
            throw DbError(u"第 %1 行：缺少列“%2”。"_qs.arg(header.line).arg(names[c]));
    }

    // The keys and categories as stored now, read once.
    const int keyCol = rowrules::keyColumn(t.name);
    QSet<QString> stored;
    {
        Statement st(conn, u"select "_qs + names[keyCol] + u" from "_qs + t.name);
        while (st.step()) stored.insert(st.value(0).toString());
    }
    QSet<QString> categories;
    const int catCol = rowrules::categoryColumn(t.name);
    if (catCol >= 0) {
        const QString sql = t.name == u"书籍信息"_qs ? u"select 类别名称 from 图书类别"_qs : u"select 种类名称 from 读者类别"_qs;
        Statement st(conn, sql);
        while (st.step()) categories.insert(st.value(0).toString());
    }
    // Line numbers start at 1, which leaves 0 free to mean that no earlier line has the key.
    QHash<QString, int> seen; // key -> the first line that has it
    int duplicateLine = 0;
    rowrules::Lookups lookups;
    // Besides answering, this leaves duplicateLine set for the message built after the check. An
    // earlier line of the file takes precedence over a stored key.
    lookups.keyExists = [&](const QString& key) {
        const auto it = seen.constFind(key);
        duplicateLine = it == seen.constEnd() ? 0 : it.value();
        return duplicateLine != 0 || stored.contains(key);
    };
    lookups.categoryExists = [&](const QString& name) { return categories.contains(name); };

    const qsizetype fieldCount = header.fields.size();
    plan.rows.reserve(records.size() - 1);
    plan.lines.reserve(records.size() - 1);
    for (size_t r = 1; r < records.size(); ++r) {
        const csv::Record& rec = records[r];
        // Spreadsheet programs leave rows of empty cells below the data.
        if (std::all_of(rec.fields.begin(), rec.fields.end(),
                        [](const QString& f) { return values::trimSpaces(f).isEmpty(); }))
            continue;
        if (rec.fields.size() != fieldCount) {
            plan.problems.push_back(
                {rec.line, {}, u"这一行有 %1 个值，列名行有 %2 个。"_qs.arg(rec.fields.size()).arg(fieldCount)});
            continue;
        }
        // Each row starts from the defaults, so columns the file leaves out are filled and the
        // given ones are overwritten.
        QStringList typed = defaults;
        for (qsizetype f = 0; f < fieldCount; ++f) {
            const int c = ordinalOf[size_t(f)];
            const bool text = t.columns[size_t(c)].type == schema::ColumnType::Text;
            typed[c] = text ? csv::unguardFormula(rec.fields[f]) : rec.fields[f];
        }
        rowrules::Checked checked = rowrules::check(t.name, typed, lookups);
        const QString key = values::trimSpaces(typed[keyCol]);
        if (checked.refusal) {
            const rowrules::Refusal& why = *checked.refusal;
            QString reason = why.message;
            if (why.kind == rowrules::Kind::Duplicate)
                reason += duplicateLine ? u"（与第 %1 行相同）"_qs.arg(duplicateLine) : u"（图书馆中已有）"_qs;
            plan.problems.push_back({rec.line, why.column >= 0 ? names[why.column] : QString(), reason});
        } else {
            plan.rows.push_back(std::move(checked.values));
            plan.lines.push_back(rec.line);
        }
        if (!key.isEmpty() && !seen.contains(key)) seen.insert(key, rec.line);
    }
    return plan;
}

Plan prepareFile(Connection& conn, const QString& table, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(u"无法读取文件“%1”：%2"_qs.arg(file, f.errorString()));
    return prepare(conn, table, f.readAll());
}

bool write(Connection& conn, const Plan& plan, const Progress& progress)
{
    // One problem stops the whole import, so the user never gets half a file.
    if (!plan.ok()) throw DbError(u"有 %1 行没有通过检查，什么也没有导入。"_qs.arg(plan.problems.size()));
    const schema::Table& t = tableOf(importTables(), plan.table, u"导入"_qs);
    QStringList names, marks;
    for (const schema::Column& c : t.columns) {
        names << c.name;
        marks << u"?"_qs;
    }
    const QString sql = u"insert into %1 (%2) values (%3)"_qs.arg(t.name, names.join(u", "_qs), marks.join(u", "_qs));
    const qint64 total = qint64(plan.rows.size());
    const qint64 step = progressStep(total);
    // Cancelling or a failed insert leaves before the commit, so the rows inserted so far are not
    // committed.
    Transaction tx(conn);
    for (qint64 i = 0; i < total; ++i) {
        conn.exec(sql, plan.rows[size_t(i)]);
        if (progress && (i + 1) % step == 0 && !progress(i + 1, total)) return false;
    }
    tx.commit();
    // The data is committed by now, so the answer to this last report is ignored.
    if (progress) progress(total, total);
    return true;
}

// Column and reason go into one arg call, so a "%3" inside a column name is not taken for a
// placeholder.
QStringList describe(const std::vector<Problem>& problems)
{
    QStringList out;
    for (const Problem& p : problems)
        out << (p.column.isEmpty() ? u"第 %1 行：%2"_qs.arg(p.line).arg(p.reason)
                                   : u"第 %1 行，列“%2”：%3"_qs.arg(p.line).arg(p.column, p.reason));
    return out;
}

} // namespace exchange
