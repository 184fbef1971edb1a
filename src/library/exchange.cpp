#include "exchange.h"
#include "books.h"
#include "rights.h"
#include "outputfile.h"
#include "rowrules.h"
#include "schema.h"
#include "textrules.h"
#include "values.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace exchange {

const QStringList& exportTables()
{
    static const QStringList t = {u"图书类别"_qs, u"书籍信息"_qs, u"读者类别"_qs, u"读者信息"_qs, u"借阅信息"_qs,
                                  u"借阅历史"_qs, u"续借记录"_qs, u"系统设置"_qs, u"图书注销"_qs,
                                  u"盘点"_qs, u"盘点记录"_qs, u"书目"_qs, u"书目复本"_qs, u"复本详情"_qs};
    return t;
}

const QStringList& importTables()
{
    static const QStringList t = {u"图书类别"_qs, u"书籍信息"_qs, u"读者类别"_qs, u"读者信息"_qs};
    return t;
}

namespace {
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
    if (t.name == u"读者信息"_qs) rights::require(conn, rights::Action::ExportReaders);
    QStringList names;
    std::vector<bool> guard;
    for (const schema::Column& c : t.columns) {
        names << c.name;
        guard.push_back(c.type == schema::ColumnType::Text);
    }
    const qint64 total = progress ? conn.scalar(u"select count(*) from "_qs + t.name).toLongLong() : 0;
    const qint64 step = progressStep(total);
    csv::appendRecord(out, names);
    // The table's name and columns come from the schema, never from outside.
    Statement st(conn, u"select "_qs + names.join(u", "_qs) + u" from "_qs + t.name);
    const int cols = int(t.columns.size());
    qint64 rows = 0;
    std::vector<Cell> cells(static_cast<size_t>(cols));
    while (st.step()) {
        // The engine's UTF-8 goes into the CSV as it is, with no text made
        // of it on the way.
        st.cells(0, cols, cells.data());
        for (int c = 0; c < cols; ++c) {
            if (c) out += ',';
            const Cell& cell = cells[size_t(c)];
            switch (cell.kind) {
            case Cell::Kind::Text:
                csv::appendField(out, QByteArrayView(cell.text, cell.size), guard[size_t(c)]);
                break;
            case Cell::Kind::Integer:
                csv::appendField(out, QByteArray::number(cell.integer), guard[size_t(c)]);
                break;
            case Cell::Kind::Real:
                csv::appendField(out, QByteArray::number(cell.real, 'g', 15), guard[size_t(c)]);
                break;
            case Cell::Kind::Null:
                csv::appendField(out, QByteArrayView(), guard[size_t(c)]);
                break;
            }
        }
        csv::endRecord(out);
        ++rows;
        if (progress && rows % step == 0 && !progress(rows, total)) throw DbError(u"导出已取消，没有写入文件。"_qs);
    }
    if (progress) progress(rows, std::max(rows, total));
    return rows;
}

void writeFile(const QString& file, const QByteArray& utf8, bool overwrite, csv::Encoding encoding)
{
    output::NewFile f(file, overwrite ? output::Existing::Replace : output::Existing::Refuse);
    bool written = false;
    if (encoding == csv::Encoding::Gb18030) {
        // GB18030 holds every character, so nothing is lost on the way.
        QStringEncoder gb("GB18030");
        const QByteArray bytes = gb.encode(QString::fromUtf8(utf8));
        written = !gb.hasError() && f.device().write(bytes) == bytes.size();
    } else {
        const QByteArray mark = encoding == csv::Encoding::Utf8Bom ? QByteArray(csv::kBom) : QByteArray();
        written = f.device().write(mark) == mark.size() && f.device().write(utf8) == utf8.size();
    }
    if (!written) throw DbError(u"无法写入文件“%1”：%2"_qs.arg(file, f.device().errorString()));
    f.commit();
}

qint64 exportTable(Connection& conn, const QString& table, const QString& file, bool overwrite,
                   const Progress& progress, csv::Encoding encoding)
{
    // Refused before the work, not after it.
    output::refuseTarget(file, overwrite ? output::Existing::Replace : output::Existing::Refuse);
    QByteArray text;
    const qint64 rows = exportCsv(conn, table, text, progress);
    writeFile(file, text, overwrite, encoding);
    return rows;
}

namespace {
QStringList columnNames(const schema::Table& t)
{
    QStringList names;
    for (const schema::Column& c : t.columns) names << c.name;
    return names;
}

// How the fields of a file map onto the table: the header read once.
struct Layout {
    const schema::Table* table = nullptr;
    QStringList names;          // the table's columns
    std::vector<int> ordinalOf; // per field of the header: the column it fills, -1 when it has no name
    QStringList defaults;       // per column: the text of a column the file leaves out
    int headerLine = 1;
};

// The table whose columns hold every one of `named`, other than `not`.
const schema::Table* tableFitting(const QStringList& named, const QString& not_)
{
    for (const schema::Table& other : schema::tables()) {
        if (other.name == not_) continue;
        const QStringList cols = columnNames(other);
        if (std::all_of(named.begin(), named.end(), [&](const QString& n) { return cols.contains(n); })) return &other;
    }
    return nullptr;
}

Layout readHeader(const schema::Table& t, csv::Record header)
{
    Layout l;
    l.table = &t;
    l.names = columnNames(t);
    l.headerLine = header.line;
    const int cols = int(t.columns.size());
    // A byte order mark written twice (a file saved again with a mark)
    // would stand, invisible, before the first column's name.
    if (!header.fields.isEmpty()) {
        QString& first = header.fields.first();
        qsizetype marks = 0;
        while (marks < first.size() && first.at(marks) == QChar(0xFEFF)) ++marks;
        first.remove(0, marks);
    }
    QStringList named;
    for (const QString& raw : header.fields) {
        const QString name = values::trimSpaces(raw);
        if (!name.isEmpty()) named << name;
    }
    std::vector<bool> given(size_t(cols), false);
    for (const QString& raw : header.fields) {
        const QString name = values::trimSpaces(raw);
        // Spreadsheet programs write trailing commas: a column without a
        // name is left out, as long as it is empty in every row.
        if (name.isEmpty()) {
            l.ordinalOf.push_back(-1);
            continue;
        }
        const int c = int(l.names.indexOf(name));
        if (c < 0) {
            QString message = u"第 %1 行：“%2”不是“%3”的列。列名应当是：%4。"_qs.arg(header.line).arg(
                textrules::escaped(name), t.name, l.names.join(u"、"_qs));
            if (const schema::Table* other = tableFitting(named, t.name))
                message += importTables().contains(other->name)
                               ? u"这些列名是“%1”的列：请导入到“%1”。"_qs.arg(other->name)
                               : u"这些列名是“%1”的列，而“%1”不能导入。"_qs.arg(other->name);
            throw DbError(message);
        }
        if (given[size_t(c)]) throw DbError(u"第 %1 行：列名“%2”出现了两次。"_qs.arg(header.line).arg(name));
        given[size_t(c)] = true;
        l.ordinalOf.push_back(c);
    }
    for (int c = 0; c < cols; ++c) {
        l.defaults << rowrules::defaultText(t.name, c);
        if (!given[size_t(c)] && l.defaults.back().isNull())
            throw DbError(u"第 %1 行：缺少列“%2”。"_qs.arg(header.line).arg(l.names[c]));
    }
    return l;
}

bool blank(const QString& f) { return values::trimSpaces(f).isEmpty(); }

// The texts of one data row in the table's column order. Returns false for
// a row of empty cells (no row at all); sets `problem` for a row whose
// fields do not fit the header. A value in a column without a name
// refuses the file.
bool typedRow(const Layout& l, const csv::Record& rec, QStringList& typed, QString& problem)
{
    problem.clear();
    // Spreadsheet programs leave rows of empty cells below the data.
    if (std::all_of(rec.fields.begin(), rec.fields.end(), blank)) return false;
    const qsizetype header = qsizetype(l.ordinalOf.size());
    bool fits = true;
    for (qsizetype f = rec.fields.size(); f < header; ++f)
        if (l.ordinalOf[size_t(f)] >= 0) fits = false; // a named column is missing
    for (qsizetype f = header; f < rec.fields.size(); ++f)
        if (!blank(rec.fields[f])) fits = false; // a value beyond the header
    if (!fits) {
        problem = u"这一行有 %1 个值，列名行有 %2 个。"_qs.arg(rec.fields.size()).arg(header);
        return true;
    }
    typed = l.defaults;
    for (qsizetype f = 0; f < std::min(header, rec.fields.size()); ++f) {
        const int c = l.ordinalOf[size_t(f)];
        if (c < 0) {
            if (!blank(rec.fields[f]))
                throw DbError(u"第 %1 行：第 %2 列没有列名，但第 %3 行在这一列有值“%4”。请给这一列写上列名，或删去这一列。"_qs
                                  .arg(l.headerLine)
                                  .arg(f + 1)
                                  .arg(rec.line)
                                  .arg(textrules::escaped(values::trimSpaces(rec.fields[f]).left(40))));
            continue;
        }
        const bool text = l.table->columns[size_t(c)].type == schema::ColumnType::Text;
        typed[c] = text ? csv::unguardFormula(rec.fields[f]) : rec.fields[f];
    }
    return true;
}

// The keys of the library and of a file, each with a line: their UTF-8
// bytes in one arena and an open-addressing table of places. A hash of
// strings would take several times the keys' own size, and a large
// import holds every key of the file.
class KeySet {
public:
    // The line stored with the key (0: in the library), or -1 when absent.
    int find(QStringView key)
    {
        encode(key);
        if (slots_.empty()) return -1;
        const Slot& s = slots_[probe()];
        return s.at == kEmpty ? -1 : s.line;
    }
    // Adds a key that is absent, with its line.
    void insert(QStringView key, int line)
    {
        encode(key);
        // At most three quarters full: eight bytes a slot.
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        const size_t i = probe();
        if (slots_[i].at != kEmpty) return;
        const quint32 n = quint32(utf8_.size());
        if (arena_.size() + sizeof n + n >= kEmpty) throw DbError(u"文件中的编号太多，无法一次导入；请把文件分成几个再导入。"_qs);
        slots_[i] = {quint32(arena_.size()), line};
        arena_.insert(arena_.end(), reinterpret_cast<const char*>(&n), reinterpret_cast<const char*>(&n) + sizeof n);
        arena_.insert(arena_.end(), utf8_.constData(), utf8_.constData() + utf8_.size());
        ++count_;
    }

private:
    static constexpr quint32 kEmpty = ~quint32(0);
    struct Slot {
        quint32 at = kEmpty; // where the key's length and bytes begin in the arena
        qint32 line = 0;
    };
    std::vector<char> arena_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
    QByteArray utf8_; // the key looked at last, and its hash
    size_t hash_ = 0;

    void encode(QStringView key)
    {
        utf8_ = key.toUtf8();
        hash_ = qHash(utf8_);
    }
    QByteArrayView keyAt(quint32 at) const
    {
        quint32 n = 0;
        std::memcpy(&n, arena_.data() + at, sizeof n);
        return QByteArrayView(arena_.data() + at + sizeof n, n);
    }
    // The slot of the current key, or the empty one where it would go.
    size_t probe() const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash_ & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.at == kEmpty || keyAt(s.at) == QByteArrayView(utf8_)) return i;
        }
    }
    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(1024, old.size() * 2), Slot{});
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.at == kEmpty) continue;
            size_t i = qHash(keyAt(s.at)) & mask;
            while (slots_[i].at != kEmpty) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
};

void refuse(Plan& plan, Problem problem)
{
    if (plan.problems.size() < kListedProblems) plan.problems.push_back(std::move(problem));
    ++plan.refused;
}

// The file's header, then its data rows one at a time.
struct FileRows {
    csv::Detected detected;
    csv::Reader reader;
    Layout layout;
    FileRows(const schema::Table& t, const QByteArray& bytes)
        : detected(csv::detect(bytes)), reader(bytes, detected)
    {
        csv::Record header;
        if (!reader.next(header)) throw DbError(u"文件是空的：第一行应当是列名。"_qs);
        layout = readHeader(t, std::move(header));
    }
};
} // namespace

Plan prepare(Connection& conn, const QString& table, const QByteArray& bytes, const Progress& progress)
{
    const schema::Table& t = tableOf(importTables(), table, u"导入"_qs);
    Plan plan;
    plan.table = t.name;
    plan.bytes = bytes;
    FileRows file(t, bytes);
    plan.encoding = file.detected.encoding;
    const QStringList& names = file.layout.names;

    // The keys and categories as stored now, read once: the key of each
    // row of the file against them, and the first line of each key.
    const int keyCol = rowrules::keyColumn(t.name);
    KeySet keys; // key -> the first line of the file that has it; 0: stored already
    {
        Statement st(conn, u"select "_qs + names[keyCol] + u" from "_qs + t.name);
        while (st.step()) keys.insert(st.value(0).toString(), 0);
    }
    QSet<QString> categories;
    const int catCol = rowrules::categoryColumn(t.name);
    if (catCol >= 0) {
        const QString sql = t.name == u"书籍信息"_qs ? u"select 类别名称 from 图书类别"_qs : u"select 种类名称 from 读者类别"_qs;
        Statement st(conn, sql);
        while (st.step()) categories.insert(st.value(0).toString());
    }
    int duplicateLine = 0;
    rowrules::Lookups lookups;
    lookups.keyExists = [&](const QString& key) {
        duplicateLine = keys.find(key);
        return duplicateLine >= 0;
    };
    lookups.categoryExists = [&](const QString& name) { return categories.contains(name); };

    const qint64 total = bytes.size();
    qint64 dataRows = 0, storedAlready = 0, nextReport = 0;
    csv::Record rec;
    QStringList typed;
    QString shape;
    while (file.reader.next(rec)) {
        if (progress && file.reader.position() >= nextReport) {
            if (!progress(file.reader.position(), total)) throw DbError(u"检查已取消，什么也没有导入。"_qs);
            nextReport = file.reader.position() + std::max<qint64>(total / 100, 1);
        }
        if (!typedRow(file.layout, rec, typed, shape)) continue;
        ++dataRows;
        if (!shape.isEmpty()) {
            refuse(plan, {rec.line, {}, shape});
            continue;
        }
        rowrules::Checked checked = rowrules::check(t.name, typed, lookups);
        const QString key = values::trimSpaces(typed[keyCol]);
        if (checked.refusal) {
            const rowrules::Refusal& why = *checked.refusal;
            QString reason = why.message;
            if (why.kind == rowrules::Kind::Duplicate) {
                if (duplicateLine == 0) ++storedAlready;
                reason += duplicateLine ? u"（与第 %1 行相同）"_qs.arg(duplicateLine) : u"（图书馆中已有）"_qs;
            } else if (why.kind == rowrules::Kind::Date && values::hasDateForm(typed[why.column])) {
                // The form is right, the day does not exist.
                reason = u"“%1”不是真实的日期"_qs.arg(values::trimSpaces(typed[why.column]));
            }
            refuse(plan, {rec.line, why.column >= 0 ? names[why.column] : QString(), reason});
        } else {
            ++plan.rowCount;
            if (plan.preview.size() < kPreviewRows) {
                plan.preview.push_back(std::move(checked.values));
                plan.previewLines.push_back(rec.line);
            }
        }
        if (!key.isEmpty()) keys.insert(key, rec.line); // the first line keeps it
    }
    if (progress) progress(total, total);
    if (plan.refused > qint64(plan.problems.size()))
        plan.problems.push_back({0, {}, u"还有 %1 行不合格，没有一一列出（只列出前 %2 行）。"_qs.arg(
                                            plan.refused - qint64(plan.problems.size()))
                                            .arg(kListedProblems)});
    // A file imported before: one line, not one per row.
    if (dataRows > 1 && storedAlready == dataRows) {
        plan.problems.clear();
        plan.problems.shrink_to_fit();
        plan.problems.push_back({0, names[keyCol],
                                 u"文件中的 %1 行在“%2”中都已经有了（%3相同），这个文件大概已经导入过。"_qs.arg(dataRows).arg(
                                     t.name, names[keyCol])});
    }
    return plan;
}

Plan prepareFile(Connection& conn, const QString& table, const QString& file, const Progress& progress)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(u"无法读取文件“%1”：%2"_qs.arg(file, f.errorString()));
    return prepare(conn, table, f.readAll(), progress);
}

bool write(Connection& conn, const Plan& plan, const Progress& progress)
{
    rights::require(conn, rights::Action::ImportData);
    if (!plan.ok()) throw DbError(u"有 %1 行没有通过检查，什么也没有导入。"_qs.arg(plan.refused));
    const schema::Table& t = tableOf(importTables(), plan.table, u"导入"_qs);
    QStringList names, marks;
    for (const schema::Column& c : t.columns) {
        names << c.name;
        marks << u"?"_qs;
    }
    const QString sql = u"insert into %1 (%2) values (%3)"_qs.arg(t.name, names.join(u", "_qs), marks.join(u", "_qs));
    const qint64 total = plan.rowCount;
    const qint64 step = progressStep(total);
    // The rows are read from the file again rather than held: the same
    // bytes, the same rules (the keys and categories were checked by
    // prepare; the table's own keys refuse a key stored since).
    FileRows file(t, plan.bytes);
    csv::Record rec;
    QStringList typed;
    QString shape;
    qint64 done = 0;
    // A book comes with its terms and its title (books.h), in the same transaction.
    const bool book = t.name == u"书籍信息"_qs;
    Transaction tx(conn);
    std::optional<books::Batch> batch;
    if (book) batch.emplace(conn);
    while (file.reader.next(rec)) {
        if (!typedRow(file.layout, rec, typed, shape)) continue;
        rowrules::Checked checked = rowrules::check(t.name, typed, {});
        if (!shape.isEmpty() || checked.refusal)
            throw DbError(u"第 %1 行没有通过检查，什么也没有导入。"_qs.arg(rec.line));
        if (batch) batch->add(checked.values);
        else conn.exec(sql, checked.values);
        ++done;
        if (progress && done % step == 0 && !progress(done, total)) return false;
    }
    if (done != total) throw DbError(u"文件与检查时不同，什么也没有导入。"_qs);
    if (batch) batch->flush();
    tx.commit();
    if (progress) progress(total, total);
    return true;
}

QStringList describe(const std::vector<Problem>& problems)
{
    QStringList out;
    for (const Problem& p : problems)
        out << (p.line <= 0       ? p.reason
                : p.column.isEmpty() ? u"第 %1 行：%2"_qs.arg(p.line).arg(p.reason)
                                   : u"第 %1 行，列“%2”：%3"_qs.arg(p.line).arg(p.column, p.reason));
    return out;
}

} // namespace exchange
