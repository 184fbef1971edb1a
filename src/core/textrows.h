#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

class RowView;

// The rows a list shows, as texts: one reset per refresh, nothing per cell.
class TextRows : public QAbstractTableModel {
public:
    // numeric: the columns shown right-aligned.
    TextRows(QStringList headers, std::vector<int> numeric, QObject* parent);

    struct Row {
        QStringList texts;
        qint64 key = 0;
        bool late = false; // shown to stand out
    };
    // Rows changed in place, and only the surplus removed or added: a reset
    // would make the view measure its header again at every scan.
    void setRows(std::vector<Row> rows);
    const Row& row(int r) const { return rows_.at(size_t(r)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QStringList headers_;
    std::vector<int> numeric_;
    std::vector<Row> rows_;
};

// A read-only list of rows, walked by the keyboard: Tab leaves it.
RowView* rowList(const QString& objectName, TextRows* model, const QString& accessibleName);
