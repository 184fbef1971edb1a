#pragma once
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Label sheets: where each label of a sheet of paper lies. Every figure is
// in millimetres; cells are numbered from 1, row by row, left to right.
namespace sheets {

struct Sheet {
    QString name;
    double paperWidth = 210, paperHeight = 297; // A4 unless a custom sheet says otherwise
    int columns = 1, rows = 1;
    double labelWidth = 0, labelHeight = 0;
    double left = 0, top = 0;                 // the first label's top left corner
    double horizontalPitch = 0, verticalPitch = 0; // from one label to the next
    double offsetX = 0, offsetY = 0;          // a printer's drift, added to every label
    bool builtIn = false;
    bool cutMarks = false; // plain paper: marks in the margins show where to cut

    int cells() const { return columns * rows; }
    // Cell `n` (1-based), on the paper, offsets applied.
    QRectF cell(int n) const;
    // What is wrong with the figures (no room, labels off the paper or
    // overlapping), or empty.
    QString problem() const;
    // "A4" or "210 × 297 mm", "3 × 7", for lists.
    QString summary() const;
    bool operator==(const Sheet&) const = default;
};

// The built-in sheets, in the order they are listed.
const std::vector<Sheet>& builtIn();

// The sheet named `name` among the built-in ones and `custom`.
std::optional<Sheet> find(const QString& name, const std::vector<Sheet>& custom = {});

// The names of every sheet, built-in first.
QStringList names(const std::vector<Sheet>& custom);

// A custom sheet as one line of text, for storing in the settings, and
// back; parse() throws DbError on a line that is not one.
QString format(const Sheet& s);
Sheet parse(const QString& name, const QString& line);

} // namespace sheets
