#pragma once
#include "connection.h"
#include "rowstore.h"
#include "schema.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The rows of one "select * from TABLE [where …]" query, held in memory
// with a current row. Each row keeps its SQLite rowid beside the columns;
// ordinals are the table's own. Changes are checked against the column's
// type before SQLite sees them and stay pending until update().
//
// A row is written back (saved or deleted) only as it was read: when another
// program changed or deleted it meanwhile, nothing is written and
// RowConflict is thrown; the change stays pending.
//
// Several rows may hold pending changes at once (a grid edits row after
// row); update() saves the current row, updateBatch() all of them in one
// transaction.
class Recordset {
public:
    explicit Recordset(Connection& conn);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Runs the query; stands on the first row (EOF at once when empty).
    void open(const QString& sql, const QVariantList& binds = {});
    // The same, reading only the first `first` rows now: the rest are read
    // when something needs them (a row past those read, the count, the end,
    // any write) or step by step through readMore(), as a grid does behind
    // its first screen. Every answer is the one open() gives. The caller
    // reads the rest soon: until then the file stays locked for writers of
    // other programs. Inside a transaction every row is read at once.
    void openFirst(const QString& sql, const QVariantList& binds = {}, int first = 256);
    void close();
    bool isOpen() const { return table_ != nullptr; }
    // Re-runs the query (as it was opened), dropping pending changes; stays
    // near the old position.
    void requery();

    // Reading behind the first rows.
    bool reading() const { return reader_ != nullptr; }
    // Rows read so far: rowCount() once reading() is over.
    int rowsRead() const { return cells_.count(); }
    // Reads up to `rows` more rows and returns how many came; throws what
    // the reading met (and again on every later need of the rows not read).
    int readMore(int rows);
    // How many rows the query gives, counted without reading them (once).
    int expectedCount();

    // Cursor.
    bool eof() const { return cur_ < 0 || !has(cur_); }
    void moveFirst();
    void moveNext();
    // 0-based row, or -1 when there is no current row.
    int position() const { return eof() ? -1 : cur_; }
    void moveTo(int row);
    int rowCount() const;

    // Fields, by 0-based ordinal; the pending value when there is one.
    int fieldCount() const;
    QString fieldName(int ordinal) const;
    schema::ColumnType fieldType(int ordinal) const;
    QVariant value(int ordinal) const;
    QString text(int ordinal) const;
    qint16 int16(int ordinal) const;
    // Any row, without moving (the grid reads this way).
    QVariant valueAt(int row, int ordinal) const;
    QString textAt(int row, int ordinal) const;

    // Writes a field of the current row (or of the row being added). Text
    // columns take any text; 16-bit columns a whole number or a text that
    // the 16-bit conversion accepts; date columns a QDate or a text that
    // passes the date test; automatic numbers refuse every write.
    void setValue(int ordinal, const QVariant& value);
    void setValueAt(int row, int ordinal, const QVariant& value);

    void addNew();
    void update();
    void updateBatch();
    void cancelUpdate();
    void cancelBatch();
    bool hasPending() const { return !pending_.empty(); }
    bool rowHasPending(int row) const { return pending_.count(row) != 0; }
    void deleteRow();
    // What goes with a deleted reader (its number given), in the delete's
    // transaction: the library's holds unit installs it (holds.h), as this
    // layer knows nothing of holds.
    using ReaderRemoved = void (*)(Connection& conn, const QString& readerNo);
    static void setReaderRemoved(ReaderRemoved hook);

    const schema::Table& table() const;
    qint64 rowidAt(int row) const;

private:
    struct Reader;
    // Whether `row` exists, reading up to it when needed. Reading ahead
    // changes no answer, so the const readers may do it.
    bool has(int row) const;
    void readAll() const;
    void start(const QString& sql, const QVariantList& binds, int first);
    void endReading(std::optional<DbError> failure = std::nullopt) noexcept;
    struct Pending {
        std::vector<QVariant> values;
        std::vector<bool> set;
    };
    int requireCurrent() const;
    void checkOrdinal(int ordinal) const;
    QVariant convert(int ordinal, const QVariant& value) const;
    void save(int row); // one row's pending change, no transaction of its own
    // The WHERE clause (with its values appended to binds) that matches
    // `row` only as it was read.
    QString asRead(int row, QVariantList& binds) const;
    void readRow(int row, qint64 rowid);
    void storeRow(int row, const Statement& st);
    void removeRow(int row); // from memory only, shifting later pending rows

    Connection& conn_;
    const schema::Table* table_ = nullptr;
    QString sql_;
    QVariantList binds_;
    int cols_ = 0;
    RowStore cells_; // a row being added has rowid 0
    std::map<int, Pending> pending_;
    int cur_ = -1;
    int first_ = 0; // rows read at open, 0 for all
    std::unique_ptr<Reader> reader_;
    std::optional<DbError> failure_; // why reading stopped before the end
    QString countSql_;
    int expected_ = -1;
};
