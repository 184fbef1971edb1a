/*
 * Keeps the rows of one whole-table query in memory and writes edits back to the database. open()
 * fills cells_, setValueAt() and addNew() collect changes in pending_, and update() or
 * updateBatch() pass them to save(), which writes just the columns that were set and then reads
 * the row again. Both cells_ and pending_ go by row position, so removing a row must shift them
 * together. A rowid of 0 marks a row not yet inserted.
 */
#include "recordset.h"
#include "bookdetails.h"
#include "values.h"

#include <QRegularExpression>

Recordset::Recordset(Connection& conn) : conn_(conn) {}

const schema::Table& Recordset::table() const
{
    if (!table_) throw DbError(u"记录集未打开"_qs);
    return *table_;
}

void Recordset::open(const QString& sql, const QVariantList& binds)
{
    close();
    // Only whole-row queries over one table: the rowid is what lets a row
    // be written back, and the table tells each column's type.
    static const QRegularExpression re(u"^\\s*select\\s+\\*\\s+from\\s+(\\S+)(\\s+where\\s+.*)?\\s*$"_qs,
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    // Group 1 is the table name and group 2 the optional where part with its leading space:
    // "select * from T where a = ?" gives "T" and " where a = ?". An order by is accepted only
    // behind a where, as part of group 2.
    const auto m = re.match(sql);
    const schema::Table* t = m.hasMatch() ? schema::find(m.captured(1)) : nullptr;
    if (!t) throw DbError(u"不支持的查询：%1"_qs.arg(sql.left(200)));

    QString full = conn_.selectWithIdentity(*t) + m.captured(2);
    if (!m.captured(2).contains(u" order by "_qs, Qt::CaseInsensitive)) full += conn_.naturalOrder(*t);
    Statement st(conn_, full, binds);
    const int cols = int(t->columns.size());
    if (st.columnCount() != cols + 1) throw DbError(u"数据表“%1”的列与图书管理系统的不符"_qs.arg(t->name));
    // Rows go into a local store and the members are set after the last step, so a query that
    // fails midway leaves the recordset closed, not half filled.
    RowStore cells;
    Cell row[RowStore::maxColumns + 1];
    if (cols > RowStore::maxColumns) throw DbError(u"数据表的列太多"_qs);
    while (st.step()) {
        // One call for the whole row: the identity, then the table's columns.
        st.cells(0, cols + 1, row);
        cells.store(cells.count(), row[0].integer, row + 1, cols);
    }
    table_ = t;
    cols_ = cols;
    sql_ = sql;
    binds_ = binds;
    cells_ = std::move(cells);
    cur_ = cells_.count() == 0 ? -1 : 0;
}

// Leaves sql_ and binds_ alone, so requery() can repeat the last query that opened, even after an
// attempt that failed.
void Recordset::close()
{
    table_ = nullptr;
    cells_.clear();
    pending_.clear();
    cols_ = 0;
    cur_ = -1;
}

// Keeps the position, not the record: position 7 in a result that has shrunk to 5 rows becomes 4.
// Pending edits are dropped, because open() closes the set first.
void Recordset::requery()
{
    const int old = cur_;
    open(QString(sql_), QVariantList(binds_));
    if (old >= 0 && rowCount() > 0) cur_ = std::min(old, rowCount() - 1);
}

void Recordset::moveFirst()
{
    // Called for its throw on a closed set; the result is not needed.
    table();
    cur_ = rowCount() == 0 ? -1 : 0;
}

void Recordset::moveNext()
{
    if (eof()) throw DbError(u"已没有下一条记录"_qs);
    ++cur_;
}

void Recordset::moveTo(int row)
{
    table();
    if (row < 0 || row >= rowCount()) throw DbError(u"没有这一条记录"_qs);
    cur_ = row;
}

qint64 Recordset::rowidAt(int row) const
{
    if (row < 0 || row >= rowCount()) throw DbError(u"没有这一条记录"_qs);
    return cells_.rowid(row);
}

int Recordset::fieldCount() const { return table_ ? cols_ : 0; }

// On a closed set fieldCount() is 0, so every ordinal is refused here. Callers rely on that when
// they use table_ right after this check.
void Recordset::checkOrdinal(int ordinal) const
{
    if (ordinal < 0 || ordinal >= fieldCount()) throw DbError(u"没有第 %1 列"_qs.arg(ordinal));
}

QString Recordset::fieldName(int ordinal) const
{
    checkOrdinal(ordinal);
    return table_->columns[size_t(ordinal)].name;
}

schema::ColumnType Recordset::fieldType(int ordinal) const
{
    checkOrdinal(ordinal);
    return table_->columns[size_t(ordinal)].type;
}

int Recordset::requireCurrent() const
{
    if (!table_) throw DbError(u"记录集未打开"_qs);
    if (eof()) throw DbError(u"没有当前记录"_qs);
    return cur_;
}

// A pending value hides the one last read from the database, so edits show before they are saved.
// Columns of the same row that were not set still come from cells_.
QVariant Recordset::valueAt(int row, int ordinal) const
{
    checkOrdinal(ordinal);
    if (row < 0 || row >= rowCount()) throw DbError(u"没有当前记录"_qs);
    const auto p = pending_.find(row);
    if (p != pending_.end() && p->second.set[size_t(ordinal)]) return p->second.values[size_t(ordinal)];
    return cells_.cell(row, ordinal);
}

QVariant Recordset::value(int ordinal) const { return valueAt(requireCurrent(), ordinal); }

// Throws on a null value instead of giving empty text; a column of a new row that has not been set
// yet is such a case.
QString Recordset::textAt(int row, int ordinal) const
{
    const QVariant v = valueAt(row, ordinal);
    if (v.isNull() || !v.isValid()) throw DbError(u"“%1”没有值"_qs.arg(fieldName(ordinal)));
    return v.toString();
}

QString Recordset::text(int ordinal) const { return textAt(requireCurrent(), ordinal); }

qint16 Recordset::int16(int ordinal) const
{
    const QVariant v = value(ordinal);
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok && n >= -32768 && n <= 32767) return qint16(n);
    if (v.typeId() == QMetaType::QString) {
        if (auto c = values::toInt16(v.toString())) return *c;
    }
    throw DbError(u"“%1”不是 -32768 到 32767 之间的整数"_qs.arg(fieldName(ordinal)));
}

// Brings an edit into the form its column stores, before it enters pending_, so a wrong type or
// range is refused at the edit and not at the save. Null becomes empty text in a Text column, and
// dates become the text of values::formatDate().
QVariant Recordset::convert(int ordinal, const QVariant& v) const
{
    const schema::Column& col = table_->columns[size_t(ordinal)];
    switch (col.type) {
    case schema::ColumnType::AutoNumber:
        throw DbError(u"“%1”由数据库自动编号，不能修改"_qs.arg(col.name));
    case schema::ColumnType::Text:
        if (v.isNull() || !v.isValid()) return QString(u""_qs);
        return v.toString();
    case schema::ColumnType::Int16: {
        if (v.typeId() == QMetaType::QString) {
            if (auto n = values::toInt16(v.toString())) return int(*n);
        } else {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (ok && n >= -32768 && n <= 32767) return int(n);
        }
        throw DbError(u"“%1”须是 -32768 到 32767 之间的整数"_qs.arg(col.name));
    }
    case schema::ColumnType::Date: {
        if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) return values::formatDate(v.toDate());
        if (v.typeId() == QMetaType::QString) {
            if (auto d = values::parseDate(v.toString())) return values::formatDate(*d);
        }
        throw DbError(u"“%1”不是有效的日期，请按照yyyy-mm-dd格式输入"_qs.arg(col.name));
    }
    case schema::ColumnType::Integer: {
        bool ok = false;
        const qlonglong n = v.typeId() == QMetaType::QString ? values::trimSpaces(v.toString()).toLongLong(&ok)
                                                             : v.toLongLong(&ok);
        if (ok) return n;
        throw DbError(u"“%1”须是整数"_qs.arg(col.name));
    }
    }
    return v;
}

void Recordset::setValueAt(int row, int ordinal, const QVariant& value)
{
    table();
    checkOrdinal(ordinal);
    if (row < 0 || row >= rowCount()) throw DbError(u"没有当前记录"_qs);
    // Converted before the entry is made: if this throws, pending_ is unchanged and the row does
    // not count as edited.
    const QVariant stored = convert(ordinal, value);
    auto [it, inserted] = pending_.try_emplace(row);
    if (inserted) {
        it->second.values.resize(size_t(cols_));
        it->second.set.assign(size_t(cols_), false);
    }
    it->second.values[size_t(ordinal)] = stored;
    it->second.set[size_t(ordinal)] = true;
}

void Recordset::setValue(int ordinal, const QVariant& value) { setValueAt(requireCurrent(), ordinal, value); }

void Recordset::addNew()
{
    table();
    // A row being added sits at the end until it is saved or dropped.
    cells_.appendNull(cols_);
    cur_ = rowCount() - 1;
    // The entry is made even though no column is set yet. Without it update() would find nothing
    // pending and never insert the row.
    Pending& p = pending_[cur_];
    p.values.resize(size_t(cols_));
    p.set.assign(size_t(cols_), false);
}

void Recordset::storeRow(int row, const Statement& st)
{
    Cell cells[RowStore::maxColumns + 1];
    st.cells(0, cols_ + 1, cells);
    cells_.store(row, cells[0].integer, cells + 1, cols_);
}

// Reads the row back after a write, so cells_ holds what the database really stored, including
// defaults and an automatic number. The next asRead() compares against these values.
void Recordset::readRow(int row, qint64 rowid)
{
    Statement st(conn_, conn_.selectWithIdentity(*table_) + u" where "_qs + schema::identityColumn(table_->name) + u" = ?"_qs,
                 {rowid});
    if (!st.step()) throw DbError(u"记录已不存在"_qs);
    storeRow(row, st);
}

// Writes one row but leaves its entry in pending_; the callers remove it once the write has
// succeeded, so a failed save keeps the edits.
void Recordset::save(int row)
{
    const auto it = pending_.find(row);
    if (it == pending_.end()) return;
    const Pending& p = it->second;
    QStringList names;
    QVariantList binds;
    for (int c = 0; c < cols_; ++c) {
        if (!p.set[size_t(c)]) continue;
        names << table_->columns[size_t(c)].name;
        binds << p.values[size_t(c)];
    }
    const qint64 rowid = cells_.rowid(row);
    if (rowid == 0) {
        QString sql;
        // SQL has no insert with an empty column list, so a new row without any set column takes
        // the defaults form.
        if (names.isEmpty()) {
            sql = u"insert into "_qs + table_->name + u" default values"_qs;
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i) marks << u"?"_qs;
            sql = u"insert into "_qs + table_->name + u" ("_qs + names.join(u", "_qs) + u") values ("_qs +
                  marks.join(u", "_qs) + u")"_qs;
        }
        readRow(row, conn_.insert(table_->name, sql, binds));
    } else {
        if (names.isEmpty()) return;
        QStringList sets;
        for (const QString& n : names) sets << n + u" = ?"_qs;
        // asRead() appends its values behind the new ones, in the order of the question marks:
        // first set, then where. Changing two columns of a three-column table binds 2 + 1 + 3 = 6
        // values.
        const QString where = asRead(row, binds);
        const int changed =
            conn_.exec(u"update "_qs + table_->name + u" set "_qs + sets.join(u", "_qs) + u" where "_qs + where, binds);
        // The where part demands the row as it was last read, so no changed row means that someone
        // else altered or deleted it since.
        if (changed == 0)
            throw RowConflict(u"这条记录已被其他用户修改或删除，修改没有保存。请按“取消”重新读取记录。"_qs);
        // A book given a new number keeps its details: they move with it in
        // the same transaction (save always runs inside one).
        if (table_->name == u"书籍信息"_qs && p.set[0] && bookdetails::available())
            bookdetails::renumber(conn_, cells_.cell(row, 0).toString(), p.values[0].toString());
        readRow(row, rowid);
    }
}

QString Recordset::asRead(int row, QVariantList& binds) const
{
    // A rowid alone can name another row by now: after a delete SQLite may
    // give the same rowid to the next new row. Every column is NOT NULL,
    // so plain comparisons match exactly the row as it was read.
    QStringList terms{schema::identityColumn(table_->name) + u" = ?"_qs};
    binds << rowidAt(row);
    for (int c = 0; c < cols_; ++c) {
        terms << table_->columns[size_t(c)].name + u" = ?"_qs;
        // Takes the value from cells_, not from valueAt(): a pending edit is not in the database
        // yet and would never match.
        binds << cells_.cell(row, c);
    }
    return terms.join(u" and "_qs);
}

void Recordset::update()
{
    const int row = requireCurrent();
    if (!pending_.count(row)) return;
    // Inside a transaction that is already open the write joins it, and whoever opened it commits.
    if (conn_.inTransaction()) {
        save(row);
    } else {
        // readRow after the write must see the same state, so the pair runs
        // as one transaction.
        Transaction tx(conn_);
        save(row);
        tx.commit();
    }
    pending_.erase(row);
}

void Recordset::updateBatch()
{
    table();
    if (pending_.empty()) return;
    // All or none: the in-memory rows are only replaced once the commit
    // succeeded, so a failure leaves every pending change for correction.
    RowStore::Mark cellsBefore = cells_.mark();
    try {
        Transaction tx(conn_);
        // The map runs in row order, so edits of existing rows are written first and new rows,
        // which sit at the end, are inserted in the order they were added.
        for (const auto& [row, p] : pending_) save(row);
        tx.commit();
    } catch (...) {
        // save() has already replaced rows with what it read inside the failed transaction.
        // Keeping them would leave new rows with a rowid that was never committed, and the next
        // attempt would try to update them instead of inserting.
        cells_.restore(std::move(cellsBefore));
        throw;
    }
    pending_.clear();
}

void Recordset::cancelUpdate()
{
    if (!table_ || eof()) return;
    const int row = cur_;
    if (!pending_.erase(row)) return;
    // A row being added that is dropped leaves the result set.
    if (cells_.rowid(row) == 0) removeRow(row);
}

void Recordset::cancelBatch()
{
    if (!table_) return;
    // Unsaved new rows are at the end; drop them from the back.
    for (int r = rowCount() - 1; r >= 0 && cells_.rowid(r) == 0; --r) cells_.popBack();
    pending_.clear();
    // With no rows left this gives -1, the same value open() sets for an empty result.
    if (cur_ >= rowCount()) cur_ = rowCount() - 1;
}

void Recordset::deleteRow()
{
    const int row = requireCurrent();
    const qint64 rowid = cells_.rowid(row);
    // A row that was never saved exists in memory alone, so no SQL is needed for it.
    if (rowid != 0) {
        QVariantList binds;
        const QString where = asRead(row, binds);
        // A book's details go with it, in the same transaction: a library
        // has no foreign keys or triggers to do it.
        const bool book = table_->name == u"书籍信息"_qs && bookdetails::available();
        std::optional<Transaction> tx;
        // Only a book needs two deletes that belong together; for the other tables the single
        // statement is atomic by itself. A transaction that is already open is used as it is.
        if (book && !conn_.inTransaction()) tx.emplace(conn_);
        const int changed = conn_.exec(u"delete from "_qs + table_->name + u" where "_qs + where, binds);
        if (changed == 0) throw RowConflict(u"这条记录已被其他用户修改或删除，没有删除它。"_qs);
        if (book) bookdetails::removeFor(conn_, cells_.cell(row, 0).toString());
        if (tx) tx->commit();
    }
    // Comes after the commit of a transaction opened here, so a delete that throws leaves the row
    // and its pending edits in the recordset.
    removeRow(row);
}

void Recordset::removeRow(int row)
{
    cells_.erase(row);
    // Pending changes of later rows shift down by one.
    std::map<int, Pending> shifted;
    // With edits pending on rows 1, 2 and 4, removing row 2 keeps the entry of 1, drops that of 2
    // and moves that of 4 to 3. Without the shift, save() would write an edit to the wrong record.
    for (auto& [r, p] : pending_) {
        if (r < row) shifted.emplace(r, std::move(p));
        else if (r > row) shifted.emplace(r - 1, std::move(p));
    }
    pending_ = std::move(shifted);
    // cur_ otherwise stays, so the record after the removed one becomes current; after removing
    // the last row it is the new last one, or -1 when none is left.
    if (cur_ >= rowCount()) cur_ = rowCount() - 1;
}
