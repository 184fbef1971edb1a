#pragma once
#include "connection.h"
#include "sheets.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QPushButton;

// 自定义标签纸: a custom sheet saved by name in the library's settings,
// with its paper, the eight figures of its labels and the printer's
// offsets. Opens with the figures of the sheet in use, as a start.
class sheetsdialog : public QDialog {
    Q_OBJECT
public:
    sheetsdialog(Connection& conn, const sheets::Sheet& from, QWidget* parent);
    // The sheet saved last, or empty.
    QString chosen() const { return chosen_; }

private:
    void load(const sheets::Sheet& s);
    sheets::Sheet figures() const;
    void save();
    void remove();

    Connection& conn_;
    QString chosen_;
    QComboBox* name;
    QDoubleSpinBox *paperWidth, *paperHeight, *labelWidth, *labelHeight, *left, *top, *hPitch, *vPitch, *offsetX,
        *offsetY;
    QSpinBox *columns, *rows;
    QPushButton *cmdSave, *cmdDelete, *cmdClose;
};
