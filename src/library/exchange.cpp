#include "exchange.h"
#include "books.h"
#include "rights.h"
#include "outputfile.h"
#include "rowrules.h"
#include "schema.h"
#include "textrules.h"
#include "values.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(exchange)
};
} // namespace

namespace exchange {

const QStringList& exportTables()
{
    static const QStringList t = {u"图书类别"_data, u"书籍信息"_data, u"读者类别"_data, u"读者信息"_data, u"借阅信息"_data,
                                  u"借阅历史"_data, u"续借记录"_data, u"系统设置"_data, u"图书注销"_data,
                                  u"盘点"_data, u"盘点记录"_data, u"书目"_data, u"书目复本"_data, u"复本详情"_data, u"预约"_data};
    return t;
}

const QStringList& importTables()
{
    static const QStringList t = {u"图书类别"_data, u"书籍信息"_data, u"读者类别"_data, u"读者信息"_data};
    return t;
}

namespace {
const schema::Table& tableOf(const QStringList& allowed, const QString& name, const QString& what)
{
    const schema::Table* t = allowed.contains(name) ? schema::find(name) : nullptr;
    if (!t) throw DbError(Texts::tr("不能%1“%2”：可以%1的表是 %3。").arg(what, name, allowed.join(Texts::tr("、"))));
    return *t;
}

// Progress about every 1/100 of the rows, and at least every 1,000 rows.
qint64 progressStep(qint64 total) { return std::clamp<qint64>(total / 100, 1, 1000); }
} // namespace

qint64 exportCsv(Connection& conn, const QString& table, QByteArray& out, const Progress& progress)
{
    const schema::Table& t = tableOf(exportTables(), table, Texts::tr("导出"));
    if (t.name == u"读者信息"_data) rights::require(conn, rights::Action::ExportReaders);
    QStringList names;
    std::vector<bool> guard;
    for (const schema::Column& c : t.columns) {
        names << c.name;
        guard.push_back(c.type == schema::ColumnType::Text);
    }
    const qint64 total = progress ? conn.scalar(u"select count(*) from "_s + t.name).toLongLong() : 0;
    const qint64 step = progressStep(total);
    csv::appendRecord(out, names);
    // The table's name and columns come from the schema, never from outside.
    Statement st(conn, u"select "_s + names.join(u", "_s) + u" from "_s + t.name);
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
        if (progress && rows % step == 0 && !progress(rows, total)) throw DbError(Texts::tr("导出已取消，没有写入文件。"));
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
    if (!written) throw DbError(Texts::tr("无法写入文件“%1”：%2").arg(file, f.device().errorString()));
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
    std::vector<int> ordinalOf; // per field of the header: the column it fills, kNoName or kLeftOut
    QStringList defaults;       // per column: the text of a column the file leaves out
    QStringList header;         // the header's fields as read
    int headerLine = 1;
};
constexpr int kNoName = -1;  // a column without a name: must be empty
constexpr int kLeftOut = -2; // mapped to nothing: its values are not read

// Names other systems give the columns (exports of other library programs,
// school rosters), for proposing a mapping.
const QHash<QString, QStringList>& otherNames()
{
    static const QHash<QString, QStringList> names = {
        {u"书籍信息.书籍编号"_data, {u"条码号"_data, u"条码"_data, u"条形码"_data, u"登录号"_data, u"财产号"_data, u"图书编号"_data, u"编号"_data}},
        {u"书籍信息.书名"_data, {u"题名"_data, u"正题名"_data, u"书刊名"_data, u"图书名称"_data, u"名称"_data}},
        {u"书籍信息.作者"_data, {u"责任者"_data, u"著者"_data, u"第一责任者"_data, u"作者名"_data}},
        {u"书籍信息.出版社"_data, {u"出版者"_data, u"出版单位"_data}},
        {u"书籍信息.出版日期"_data, {u"出版年"_data, u"出版时间"_data, u"出版年月"_data}},
        {u"书籍信息.登记日期"_data, {u"入藏日期"_data, u"入库日期"_data, u"验收日期"_data, u"登录日期"_data}},
        {u"书籍信息.类别"_data, {u"图书类别"_data, u"类别名称"_data, u"馆藏地"_data}},
        {u"书籍信息.是否被借出"_data, {u"借出"_data, u"在借"_data, u"借阅状态"_data}},
        {u"读者信息.读者姓名"_data, {u"姓名"_data, u"名字"_data}},
        {u"读者信息.读者编号"_data, {u"借书证号"_data, u"读者证号"_data, u"证号"_data, u"学号"_data, u"工号"_data, u"条码号"_data}},
        {u"读者信息.读者类别"_data, {u"读者类型"_data, u"类型"_data, u"身份"_data}},
        {u"读者信息.工作单位"_data, {u"单位"_data, u"班级"_data, u"部门"_data}},
        {u"读者信息.家庭住址"_data, {u"地址"_data, u"住址"_data}},
        {u"读者信息.电话号码"_data, {u"电话"_data, u"手机"_data, u"联系电话"_data, u"手机号"_data}},
        {u"读者信息.登记日期"_data, {u"办证日期"_data, u"注册日期"_data}},
    };
    return names;
}

int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j) row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = up;
        }
    }
    return row.back();
}

QString proposal(const schema::Table& t, const QString& source)
{
    for (const schema::Column& c : t.columns)
        if (otherNames().value(t.name + u'.' + c.name).contains(source)) return c.name;
    // The nearest by edit distance, when it shares something with the name.
    QString best;
    int bestDistance = 0;
    for (const schema::Column& c : t.columns) {
        const int d = editDistance(source.toLower(), c.name.toLower());
        if (d < std::max(source.size(), c.name.size()) && (best.isEmpty() || d < bestDistance)) {
            best = c.name;
            bestDistance = d;
        }
    }
    return best;
}

// A TAB, CR or LF, or a run of them with the spaces around, becomes one
// space: every column taken is one line, and catalogues put a TAB between
// title and subtitle or keep the line breaks of a form.
bool breaksLine(QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; }
QString singleLine(const QString& text, bool& changed)
{
    changed = false;
    if (std::none_of(text.begin(), text.end(), breaksLine)) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!breaksLine(text.at(i))) {
            out.append(text.at(i));
            continue;
        }
        while (out.endsWith(u' ')) out.chop(1);
        while (i + 1 < text.size() && (breaksLine(text.at(i + 1)) || text.at(i + 1) == u' ')) ++i;
        out.append(u' ');
    }
    changed = true;
    return out;
}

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

// The last column of a file of refused rows, which says why: that file,
// once fixed, is imported again as it is.
const QString kReason = u"原因"_data;
bool isReasonColumn(const QStringList& columns, const QStringList& named, const QString& name)
{
    return name == kReason && !named.isEmpty() && named.back() == kReason && !columns.contains(kReason);
}

Layout readHeader(const schema::Table& t, csv::Record header, const QHash<QString, QString>& map = {})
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
    l.header = header.fields;
    QStringList named;
    for (const QString& raw : header.fields) {
        const QString name = values::trimSpaces(raw);
        if (!name.isEmpty()) named << name;
    }
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!named.contains(it.key()))
            throw DbError(Texts::tr("第 %1 行：列名行中没有“%2”，无法按“%2=%3”对应。列名行是：%4。").arg(header.line)
                              .arg(textrules::escaped(it.key()), textrules::escaped(it.value()),
                                   textrules::escaped(named.join(Texts::tr("、")))));
    std::vector<bool> given(size_t(cols), false);
    for (const QString& raw : header.fields) {
        const QString name = values::trimSpaces(raw);
        // Spreadsheet programs write trailing commas: a column without a
        // name is left out, as long as it is empty in every row.
        if (name.isEmpty()) {
            l.ordinalOf.push_back(kNoName);
            continue;
        }
        const auto mapped = map.constFind(name);
        if ((mapped != map.cend() && mapped->isEmpty()) || (mapped == map.cend() && isReasonColumn(l.names, named, name))) {
            l.ordinalOf.push_back(kLeftOut);
            continue;
        }
        const QString target = mapped != map.cend() ? *mapped : name;
        const int c = int(l.names.indexOf(target));
        if (c < 0 && mapped != map.cend())
            throw DbError(Texts::tr("“%1=%2”：“%2”不是“%3”的列。列名应当是：%4。").arg(textrules::escaped(name),
                                                                              textrules::escaped(target), t.name,
                                                                              l.names.join(Texts::tr("、"))));
        if (c < 0) {
            // The header of another table is named as such, without a guess.
            const schema::Table* other = tableFitting(named, t.name);
            const QString near = other ? QString() : proposal(t, name);
            QString message = Texts::tr("第 %1 行：“%2”不是“%3”的列%4。列名应当是：%5。").arg(header.line).arg(
                textrules::escaped(name), t.name, near.isEmpty() ? QString() : Texts::tr("（最接近的是“%1”）").arg(near),
                l.names.join(Texts::tr("、")));
            if (other)
                message += importTables().contains(other->name)
                               ? Texts::tr("这些列名是“%1”的列：请导入到“%1”。").arg(other->name)
                               : Texts::tr("这些列名是“%1”的列，而“%1”不能导入。").arg(other->name);
            throw DbError(message);
        }
        if (given[size_t(c)])
            throw DbError(mapped != map.cend()
                              ? Texts::tr("第 %1 行：列“%2”对应了两次。").arg(header.line).arg(target)
                              : Texts::tr("第 %1 行：列名“%2”出现了两次。").arg(header.line).arg(name));
        given[size_t(c)] = true;
        l.ordinalOf.push_back(c);
    }
    for (int c = 0; c < cols; ++c) {
        l.defaults << rowrules::defaultText(t.name, c);
        if (!given[size_t(c)] && l.defaults.back().isNull())
            throw DbError(Texts::tr("第 %1 行：缺少列“%2”。").arg(header.line).arg(l.names[c]));
    }
    return l;
}

bool blank(const QString& f) { return values::trimSpaces(f).isEmpty(); }

// The texts of one data row in the table's column order. Returns false for
// a row of empty cells (no row at all); sets `problem` for a row whose
// fields do not fit the header. A value in a column without a name
// refuses the file.
bool typedRow(const Layout& l, const csv::Record& rec, QStringList& typed, QString& problem, qint64* spaced = nullptr)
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
        problem = Texts::tr("这一行有 %1 个值，列名行有 %2 个。").arg(rec.fields.size()).arg(header);
        return true;
    }
    typed = l.defaults;
    for (qsizetype f = 0; f < std::min(header, rec.fields.size()); ++f) {
        const int c = l.ordinalOf[size_t(f)];
        if (c == kLeftOut) continue;
        if (c < 0) {
            if (!blank(rec.fields[f]))
                throw DbError(Texts::tr("第 %1 行：第 %2 列没有列名，但第 %3 行在这一列有值“%4”。请给这一列写上列名，或删去这一列。")
                                  .arg(l.headerLine)
                                  .arg(f + 1)
                                  .arg(rec.line)
                                  .arg(textrules::escaped(values::trimSpaces(rec.fields[f]).left(40))));
            continue;
        }
        const bool text = l.table->columns[size_t(c)].type == schema::ColumnType::Text;
        bool changed = false;
        typed[c] = singleLine(text ? csv::unguardFormula(rec.fields[f]) : rec.fields[f], changed);
        if (changed && spaced) ++*spaced;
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
        if (arena_.size() + sizeof n + n >= kEmpty) throw DbError(Texts::tr("文件中的编号太多，无法一次导入；请把文件分成几个再导入。"));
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
    FileRows(const schema::Table& t, const QByteArray& bytes, const QHash<QString, QString>& map)
        : detected(csv::detect(bytes)), reader(bytes, detected)
    {
        csv::Record header;
        if (!reader.next(header)) throw DbError(Texts::tr("文件是空的：第一行应当是列名。"));
        layout = readHeader(t, std::move(header), map);
    }
};
} // namespace

Plan prepare(Connection& conn, const QString& table, const QByteArray& bytes, const Progress& progress,
             const Options& options)
{
    const schema::Table& t = tableOf(importTables(), table, Texts::tr("导入"));
    Plan plan;
    plan.table = t.name;
    plan.options = options;
    plan.bytes = bytes;
    FileRows file(t, bytes, options.map);
    // A file of refused rows that is refused again keeps one column of reasons.
    const bool reasons = !file.layout.header.isEmpty() && values::trimSpaces(file.layout.header.back()) == kReason &&
                         !file.layout.names.contains(kReason);
    if (options.keepRefused) {
        QStringList header = file.layout.header;
        if (reasons) header.removeLast();
        csv::appendRecord(plan.rejects, header + QStringList{kReason});
    }
    // A refused row as read, with its reason, for the file of refused rows.
    auto keep = [&](const csv::Record& rec, const Problem& p) {
        plan.refusedLines.push_back(rec.line);
        if (!options.keepRefused) return;
        QStringList fields = rec.fields;
        while (fields.size() < file.layout.header.size()) fields << QString();
        if (reasons) fields.resize(file.layout.header.size() - 1);
        const QString reason = p.column.isEmpty() ? p.reason : Texts::tr("列“%1”：%2").arg(p.column, p.reason);
        csv::appendRecord(plan.rejects, fields + QStringList{csv::guardFormula(reason)});
    };
    plan.encoding = file.detected.encoding;
    const QStringList& names = file.layout.names;

    // The keys and categories as stored now, read once: the key of each
    // row of the file against them, and the first line of each key.
    const int keyCol = rowrules::keyColumn(t.name);
    KeySet keys; // key -> the first line of the file that has it; 0: stored already
    {
        Statement st(conn, u"select "_s + names[keyCol] + u" from "_s + t.name);
        while (st.step()) keys.insert(st.value(0).toString(), 0);
    }
    QSet<QString> categories;
    const int catCol = rowrules::categoryColumn(t.name);
    if (catCol >= 0) {
        const QString sql = t.name == u"书籍信息"_data ? u"select 类别名称 from 图书类别"_data : u"select 种类名称 from 读者类别"_data;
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
            if (!progress(file.reader.position(), total)) throw DbError(Texts::tr("检查已取消，什么也没有导入。"));
            nextReport = file.reader.position() + std::max<qint64>(total / 100, 1);
        }
        if (!typedRow(file.layout, rec, typed, shape, &plan.spaced)) continue;
        ++dataRows;
        if (!shape.isEmpty()) {
            const Problem p{rec.line, {}, shape};
            keep(rec, p);
            refuse(plan, p);
            continue;
        }
        rowrules::Checked checked = rowrules::check(t.name, typed, lookups);
        const QString key = values::trimSpaces(typed[keyCol]);
        if (checked.refusal) {
            const rowrules::Refusal& why = *checked.refusal;
            QString reason = why.message;
            if (why.kind == rowrules::Kind::Duplicate) {
                if (duplicateLine == 0) ++storedAlready;
                reason += duplicateLine ? Texts::tr("（与第 %1 行相同）").arg(duplicateLine) : Texts::tr("（图书馆中已有）");
            } else if (why.kind == rowrules::Kind::Date && values::hasDateForm(typed[why.column])) {
                // The form is right, the day does not exist.
                reason = Texts::tr("“%1”不是真实的日期").arg(values::trimSpaces(typed[why.column]));
            }
            const Problem p{rec.line, why.column >= 0 ? names[why.column] : QString(), reason};
            keep(rec, p);
            refuse(plan, p);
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
        plan.problems.push_back({0, {}, Texts::tr("还有 %1 行不合格，没有一一列出（只列出前 %2 行）。").arg(
                                            plan.refused - qint64(plan.problems.size()))
                                            .arg(kListedProblems)});
    // A file imported before: one line, not one per row.
    if (dataRows > 1 && storedAlready == dataRows) {
        plan.problems.clear();
        plan.problems.shrink_to_fit();
        plan.problems.push_back({0, names[keyCol],
                                 Texts::tr("文件中的 %1 行在“%2”中都已经有了（%3相同），这个文件大概已经导入过。").arg(dataRows).arg(
                                     t.name, names[keyCol])});
    }
    return plan;
}

Plan prepareFile(Connection& conn, const QString& table, const QString& file, const Progress& progress,
                 const Options& options)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(Texts::tr("无法读取文件“%1”：%2").arg(file, f.errorString()));
    return prepare(conn, table, f.readAll(), progress, options);
}

bool write(Connection& conn, const Plan& plan, const Progress& progress, bool skipRefused)
{
    rights::require(conn, rights::Action::ImportData);
    if (!plan.ok() && !skipRefused) throw DbError(Texts::tr("有 %1 行没有通过检查，什么也没有导入。").arg(plan.refused));
    const schema::Table& t = tableOf(importTables(), plan.table, Texts::tr("导入"));
    QStringList names, marks;
    for (const schema::Column& c : t.columns) {
        names << c.name;
        marks << u"?"_s;
    }
    const QString sql = u"insert into %1 (%2) values (%3)"_s.arg(t.name, names.join(u", "_s), marks.join(u", "_s));
    const qint64 total = plan.rowCount;
    const qint64 step = progressStep(total);
    // The rows are read from the file again rather than held: the same
    // bytes, the same rules (the keys and categories were checked by
    // prepare; the table's own keys refuse a key stored since).
    FileRows file(t, plan.bytes, plan.options.map);
    csv::Record rec;
    QStringList typed;
    QString shape;
    qint64 done = 0;
    auto refused = plan.refusedLines.cbegin(); // in the file's order, as the rows come
    // A book comes with its terms and its title (books.h), in the same transaction.
    const bool book = t.name == u"书籍信息"_data;
    Transaction tx(conn);
    std::optional<books::Batch> batch;
    if (book) batch.emplace(conn);
    while (file.reader.next(rec)) {
        if (!typedRow(file.layout, rec, typed, shape)) continue;
        while (refused != plan.refusedLines.cend() && *refused < rec.line) ++refused;
        if (refused != plan.refusedLines.cend() && *refused == rec.line) continue;
        rowrules::Checked checked = rowrules::check(t.name, typed, {});
        if (!shape.isEmpty() || checked.refusal)
            throw DbError(Texts::tr("第 %1 行没有通过检查，什么也没有导入。").arg(rec.line));
        if (batch) batch->add(checked.values);
        else conn.exec(sql, checked.values);
        ++done;
        if (progress && done % step == 0 && !progress(done, total)) return false;
    }
    if (done != total) throw DbError(Texts::tr("文件与检查时不同，什么也没有导入。"));
    if (batch) batch->flush();
    tx.commit();
    if (progress) progress(total, total);
    return true;
}

QString spacedNote(qint64 fields)
{
    return fields > 0 ? Texts::tr("有 %1 个字段中的制表符或换行已换成空格").arg(fields) : QString();
}

QString parseMap(const QString& text, QHash<QString, QString>& out)
{
    out.clear();
    for (const QString& pair : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString source = values::trimSpaces(pair.left(eq));
        if (eq < 0 || source.isEmpty())
            return Texts::tr("“%1”应当写成“源列=本列”（“源列=”表示不导入这一列）").arg(textrules::escaped(pair));
        if (out.contains(source)) return Texts::tr("列“%1”对应了两次").arg(textrules::escaped(source));
        out.insert(source, values::trimSpaces(pair.mid(eq + 1)));
    }
    return {};
}

QString mapText(const QHash<QString, QString>& map, const QStringList& order)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        const qsizetype ia = order.indexOf(a), ib = order.indexOf(b);
        if (ia != ib) return (ia < 0 ? order.size() : ia) < (ib < 0 ? order.size() : ib);
        return a < b;
    });
    QStringList pairs;
    for (const QString& k : keys) pairs << k + u'=' + map.value(k);
    return pairs.join(u',');
}

QStringList headerOf(const QByteArray& bytes)
{
    csv::Reader reader(bytes, csv::detect(bytes));
    csv::Record header;
    if (!reader.next(header)) throw DbError(Texts::tr("文件是空的：第一行应当是列名。"));
    QStringList names;
    for (const QString& raw : header.fields) {
        QString name = values::trimSpaces(raw);
        while (name.startsWith(QChar(0xFEFF))) name.remove(0, 1);
        names << name;
    }
    return names;
}

QString proposedColumn(const QString& table, const QString& source)
{
    const schema::Table* t = schema::find(table);
    return t ? proposal(*t, values::trimSpaces(source)) : QString();
}

QStringList unknownColumns(const QString& table, const QStringList& header, const QHash<QString, QString>& map)
{
    const schema::Table* t = schema::find(table);
    if (!t) return {};
    const QStringList names = columnNames(*t);
    QStringList named;
    for (const QString& h : header)
        if (!h.isEmpty()) named << h;
    QStringList out;
    for (const QString& h : named)
        if (!map.contains(h) && !names.contains(h) && !isReasonColumn(names, named, h)) out << h;
    return out;
}

QString tableOfColumns(const QStringList& header, const QString& not_)
{
    QStringList named;
    for (const QString& h : header)
        if (!h.isEmpty()) named << h;
    const schema::Table* t = named.isEmpty() ? nullptr : tableFitting(named, not_);
    return t && importTables().contains(t->name) ? t->name : QString();
}

namespace {
// One row of 系统设置 per table and header: the header's digest keeps the
// name short however many columns a file has.
QString mapSetting(const QString& table, const QStringList& header)
{
    const QByteArray digest = QCryptographicHash::hash(header.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
    return u"导入列对应 %1 %2"_data.arg(table, QString::fromLatin1(digest.toHex().left(16)));
}
} // namespace

QHash<QString, QString> savedMap(Connection& conn, const QString& table, const QStringList& header)
{
    const QVariant v = conn.scalar(u"select 值 from 系统设置 where 名称 = ?"_data, {mapSetting(table, header)});
    QHash<QString, QString> map;
    // A stored text that is no mapping (or names columns this header lacks) is no mapping.
    if (!v.isValid() || !parseMap(v.toString(), map).isEmpty()) return {};
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!header.contains(it.key())) return {};
    return map;
}

void saveMap(Connection& conn, const QString& table, const QStringList& header, const QHash<QString, QString>& map)
{
    rights::require(conn, rights::Action::ImportData);
    conn.exec(u"insert into 系统设置 (名称, 值) values (?, ?) on conflict (名称) do update set 值 = excluded.值"_data,
              {mapSetting(table, header), mapText(map, header)});
}

QStringList describe(const std::vector<Problem>& problems)
{
    QStringList out;
    for (const Problem& p : problems)
        out << (p.line <= 0       ? p.reason
                : p.column.isEmpty() ? Texts::tr("第 %1 行：%2").arg(p.line).arg(p.reason)
                                   : Texts::tr("第 %1 行，列“%2”：%3").arg(p.line).arg(p.column, p.reason));
    return out;
}

QStringList writeCsvFolder(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& files, bool force)
{
    const QFileInfo dir(folder);
    if (dir.exists() && !dir.isDir()) throw DbError(Texts::tr("“%1”不是一个文件夹").arg(folder));
    if (!dir.exists() && !QDir().mkpath(folder)) throw DbError(Texts::tr("无法创建文件夹“%1”").arg(folder));
    const output::Existing existing = force ? output::Existing::Replace : output::Existing::Refuse;
    QStringList paths;
    for (const auto& [name, bytes] : files) {
        paths << QDir(folder).filePath(name + u".csv"_s);
        output::refuseTarget(paths.back(), existing);
    }
    for (size_t i = 0; i < files.size(); ++i) writeFile(paths[qsizetype(i)], files[i].second, force);
    return paths;
}

} // namespace exchange
