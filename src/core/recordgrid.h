#pragma once
#include "recordset.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <memory>
#include <optional>

class QTimer;
class StatusLine;

// A table model over a Recordset: one column per field in field order,
// headers from the field names. It reads the recordset's cells in place,
// so binding 100,000 rows copies nothing. A result set opened with
// openFirst() shows its first rows at once; the model reads the rest
// behind them, a few milliseconds at a time between the events, and adds
// them as they come (or at once, when the view scrolls to the end).
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject* parent = nullptr);

    void setRecordset(std::shared_ptr<Recordset> rs);
    const std::shared_ptr<Recordset>& recordset() const { return rs_; }
    void setEditable(bool on) { editable_ = on; }
    bool isEditable() const { return editable_; }
    void reload(); // the recordset changed: show it anew

    // Reads every remaining row now and shows it.
    void readAll();
    // Still reading behind the rows shown.
    bool isReading() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Whether the last value offered to setData was refused by the data layer.
    bool lastRefused() const { return lastRefused_; }

signals:
    // Rows read so far of how many the query gives (-1 while not counted
    // yet); done once all are in.
    void readingProgress(int read, int expected, bool done);

private:
    void readStep();
    void showRead(); // adds the rows read since the last time
    void startReading();
    std::shared_ptr<Recordset> rs_;
    QTimer* reader_;
    int shown_ = 0;
    bool editable_ = false;
    bool lastRefused_ = false;
    bool inSetData_ = false;
};

// The record grid of the search, query and maintenance screens.
class RecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget* parent = nullptr);

    // Binds a result set (or nothing). The first row becomes current.
    void setDataSource(std::shared_ptr<Recordset> rs);
    const std::shared_ptr<Recordset>& dataSource() const { return model_->recordset(); }

    void setAllowDelete(bool on) { allowDelete_ = on; }
    void setAllowUpdate(bool on);
    bool allowDelete() const { return allowDelete_; }
    bool allowUpdate() const { return model_->isEditable(); }

    // Re-reads and repaints the rows from the result set, keeping the
    // current row where it still exists and the column widths.
    void refresh();

    // Sizes each column to its header and to the rows in view (never
    // every row, so a large result binds at once), up to a readable
    // limit; the last column takes the room that is left.
    void fitColumns();

    // A cell editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // The open cell editor holds a text that differs from the cell's value.
    bool editorChanged() const;
    // Hands the open editor's text to the result set and closes the editor.
    // False when the data layer refused the value (its description has
    // been shown and the cell keeps its value).
    bool commitEdit();
    // Closes the open editor, dropping what it holds.
    void discardEdit();

    // The current row, or nullopt when there is none.
    std::optional<int> bookmark() const;
    // Column col of the current row as text; DbError when there is no current row.
    QString cellText(int col) const;

    RecordsetModel* recordModel() const { return model_; }

    // The line that counts the rows read while the rest of a large result
    // comes in ("已载入 N / M 行"); hidden otherwise.
    StatusLine* loadingStatus() const { return loading_; }

signals:
    // The current cell moved to another row or column.
    void currentCellChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void selectRow(int row, int col);
    void showProgress(int read, int expected, bool done);
    void placeLoadingStatus();
    RecordsetModel* model_;
    StatusLine* loading_ = nullptr; // made after the model is set
    bool allowDelete_ = false;
};
