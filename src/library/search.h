#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

// Builds the query of a search screen: each ticked criterion is one exact
// equality of its column with its trimmed value, joined by AND in the
// order given; the values are bound, never spliced into the SQL.
class Connection;

namespace search {

struct Criterion {
    bool ticked = false;
    QString column; // one of the table's own column names
    QString value;  // as typed; trimmed here
};

struct Query {
    QString sql;
    QVariantList binds;
};

// nullopt when no criterion is ticked (the screen then warns).
std::optional<Query> build(const QString& table, const std::vector<Criterion>& criteria);

// The forgiving way in beside the exact search: books whose title, author
// or number contain the text. Latin letters match in either case; every
// other character, `%`, `_`, `\` and quotes included, stands for itself.
struct BookHit {
    QString no, title, author, lent; // 书籍编号, 书名, 作者, 是否被借出
    bool withdrawn = false;          // a row in 图书注销
};
// The first `limit` hits by book number; none for a text that is empty
// once trimmed. Throws DbError when the database fails.
std::vector<BookHit> booksContaining(Connection& db, const QString& text, int limit = 50);
// The LIKE pattern that finds text anywhere, with a backslash as the escape character.
QString containsPattern(const QString& text);

} // namespace search
