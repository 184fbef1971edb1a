#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

// The rules a new row of a category, book or reader table must pass: one
// set, used by the add screens and by the import, in the order the screens
// test their fields. A row comes in as typed, one text per column of the
// table (the table's own ordinals); when it passes, it goes out as the
// values to store: texts trimmed, dates as "YYYY-MM-DD", 16-bit numbers
// converted.
namespace schema {
struct Table;
}

namespace rowrules {

// The longest text a column takes, in characters (textrules::kKeyLength
// for the keys rows are looked up by, textrules::kTextLength for any other
// text); 0 when the rule does not apply (not a text column, or the
// password column, which only ever holds what the hash routine writes).
int maxLength(const QString& table, const QString& column);
// The same for a column of a table of schema::tables(), by its place.
int maxLength(const schema::Table& table, int column);
// textrules::refusal for a column of the library's tables (named by the column).
QString refusal(const QString& table, const QString& column, const QString& text);

enum class Kind {
    Blank,     // a required text is empty once trimmed
    Date,      // the date test failed
    Number,    // the 16-bit conversion failed
    Duplicate, // the key is stored already (or earlier in the same file)
    Category,  // the category is not in its category table
    Choice,    // a value outside the listed choices (sex, on-loan flag)
    Text,      // a control character, a lone bidi control, or too long
};

struct Refusal {
    int column = -1; // ordinal of the column concerned
    Kind kind = Kind::Blank;
    QString message;
};

struct Lookups {
    // Whether the trimmed key is taken. Asked only once every earlier rule
    // passed (the add screens open their result set here).
    std::function<bool(const QString& key)> keyExists;
    // Whether the trimmed category exists. Left empty, the category is not
    // looked up: the add-book screen stores a typed category as typed, and
    // the add-reader screen only offers listed ones.
    std::function<bool(const QString& category)> categoryExists;
};

// The tables these rules serve: 图书类别, 书籍信息, 读者类别, 读者信息.
bool covers(const QString& table);
// The ordinal of the table's key column.
int keyColumn(const QString& table);
// The ordinal of the column naming the row's category, or -1.
int categoryColumn(const QString& table);
// The value a column takes when the row leaves it out, or a null QString
// when the column must be given (是否被借出 "否", 已借数量 "0").
QString defaultText(const QString& table, int column);

struct Checked {
    std::optional<Refusal> refusal; // the first rule that failed
    QVariantList values;            // when none failed: one per column
};
// `typed` holds one text per column of the table.
Checked check(const QString& table, const QStringList& typed, const Lookups& lookups);

} // namespace rowrules
