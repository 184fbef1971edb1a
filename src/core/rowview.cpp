/*
 * Keeps a list's chosen row selected while its current index is cleared, and swaps the two as the
 * keyboard focus comes and goes. Focus in turns kept_ into the current index; focus out stores the
 * current row in kept_, clears the index and selects the row again through showChosen().
 * chosenRow() answers from whichever of the two holds the row.
 */
#include "rowview.h"

#include <QFocusEvent>
#include <QItemSelectionModel>

RowView::RowView(QWidget* parent) : QTableView(parent) {}

int RowView::chosenRow() const
{
    const int rows = model() ? model()->rowCount() : 0;
    if (currentIndex().isValid()) return currentIndex().row();
    // kept_ can outlast rows the model has dropped, so it is checked: 7 kept with 5 rows gives -1.
    return kept_ >= 0 && kept_ < rows ? kept_ : -1;
}

void RowView::chooseRow(int row)
{
    if (!model() || row >= model()->rowCount()) row = -1;
    if (hasFocus() && row >= 0) {
        setCurrentIndex(model()->index(row, 0));
        return;
    }
    kept_ = row;
    // NoUpdate leaves the selection alone; showChosen() then sets it from kept_.
    if (selectionModel()) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    showChosen();
}

void RowView::showChosen()
{
    if (!selectionModel()) return;
    if (kept_ < 0) selectionModel()->clearSelection();
    else
        selectionModel()->select(model()->index(kept_, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RowView::focusInEvent(QFocusEvent* event)
{
    // Made current before the view's own handling, which would otherwise take the first row.
    const int rows = model() ? model()->rowCount() : 0;
    if (rows > 0 && !currentIndex().isValid()) {
        const int row = kept_ >= 0 && kept_ < rows ? kept_ : 0;
        setCurrentIndex(model()->index(row, 0));
    }
    QTableView::focusInEvent(event);
}

void RowView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // A popup takes the focus only for a moment; the list stays as it is.
    if (event->reason() == Qt::PopupFocusReason || !selectionModel()) return;
    kept_ = currentIndex().isValid() ? currentIndex().row() : kept_;
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    showChosen();
}
