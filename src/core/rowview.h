#pragma once
#include <QTableView>

// A list of rows whose chosen row becomes its current row only while the
// list has the keyboard focus. Qt's table reports its current cell as
// focused to assistive technology even when the focus is elsewhere, so a
// screen reader would follow a list the user never entered. The chosen
// row is kept while the focus is away and made current when it comes.
class RowView : public QTableView {
    Q_OBJECT
public:
    explicit RowView(QWidget* parent = nullptr);

    // The chosen row, or -1: the current row while focused, else the kept one.
    int chosenRow() const;
    // Chooses row (-1: none); it is shown selected, and current once focused.
    void chooseRow(int row);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showChosen();
    int kept_ = -1;
};
