#pragma once
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

// Builds the query of a search screen: each ticked criterion is one exact
// equality of its column with its trimmed value, joined by AND in the
// order given; the values are bound, never spliced into the SQL.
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

} // namespace search
