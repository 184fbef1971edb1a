/*
 * Feeds a table view from a vector of text rows that is replaced as a whole on each refresh.
 * setRows() compares the old and new row counts and tells the view only about removed, overwritten
 * and added rows, while data() answers the view's queries from the same vector. rowList() builds
 * the view that sits on such a model.
 */
#include "textrows.h"
#include "rowview.h"

#include <QColor>
#include <QHeaderView>
#include <algorithm>

TextRows::TextRows(QStringList headers, std::vector<int> numeric, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), numeric_(std::move(numeric))
{
}

void TextRows::setRows(std::vector<Row> rows)
{
    // Going from five rows to three removes rows 3 and 4 and overwrites 0 to 2; from three to five
    // it overwrites 0 to 2 and inserts 3 and 4.
    const int had = rowCount(), has = int(rows.size());
    if (has < had) {
        beginRemoveRows({}, has, had - 1);
        rows_.resize(size_t(has));
        endRemoveRows();
    }
    const int kept = std::min(had, has);
    for (int r = 0; r < kept; ++r) rows_[size_t(r)] = std::move(rows[size_t(r)]);
    // No roles are named, so the view also refreshes the colours that depend on late. With no kept
    // rows there is no valid index to report.
    if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
    if (has > had) {
        beginInsertRows({}, had, has - 1);
        for (int r = had; r < has; ++r) rows_.push_back(std::move(rows[size_t(r)]));
        endInsertRows();
    }
}

int TextRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TextRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headers_.size()); }

QVariant TextRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // value() yields an empty string when a row has fewer texts than there are headers.
        return r.texts.value(index.column());
    case Qt::TextAlignmentRole:
        return std::find(numeric_.begin(), numeric_.end(), index.column()) != numeric_.end()
                   ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant();
    case Qt::ForegroundRole:
        return r.late ? QVariant(QColor(160, 0, 0)) : QVariant();
    case Qt::BackgroundRole:
        return r.late ? QVariant(QColor(255, 224, 224)) : QVariant();
    default:
        return {};
    }
}

QVariant TextRows::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
    return headers_.value(section);
}

RowView* rowList(const QString& objectName, TextRows* model, const QString& accessibleName)
{
    // The view has no parent yet and does not take over the model, so the caller settles the
    // ownership of both.
    auto* t = new RowView;
    t->setObjectName(objectName);
    t->setModel(model);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setTabKeyNavigation(false);
    t->setWordWrap(false);
    t->verticalHeader()->hide();
    t->setAccessibleName(accessibleName);
    return t;
}
