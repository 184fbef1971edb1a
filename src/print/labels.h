#pragma once
#include "barcode.h"
#include "outputfile.h"
#include "sheets.h"

#include <QLineF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPainter;
class QPagedPaintDevice;

// Book labels and reader cards: what each carries and how a sheet of them
// is painted. Painting works in millimetres scaled to the device, so the
// preview, the PDF and the printer draw the same page.
namespace labels {

struct Label {
    enum Kind { Book, Card } kind = Book;
    QString library; // 图书馆名称, or empty
    QString code;    // 书籍编号 or 读者编号: the barcode and the number under it
    // Book: the title and the call number. Card: the reader's name and category.
    QString title, callNumber;
    QString name, category, registered;
    QString unit;       // Card: 工作单位 (a school's class)
    QString validUntil; // Card: YYYY-MM-DD, or empty when the category has none
};

// Room inside each cell that nothing is drawn on, so a label printed a
// little off never spills into the next one.
double innerMarginMm(const sheets::Sheet& s);

// Why `label` cannot be printed on `sheet` (a number that cannot be
// encoded, or that needs bars narrower than barcode::kMinModuleMm), or
// empty. Throws nothing.
QString refusal(const sheets::Sheet& sheet, const Label& label);

// The refusals of every label in `all` that cannot be printed on
// `sheet`, one line each naming its number; at most `max` of them.
QStringList refusals(const sheets::Sheet& sheet, const std::vector<Label>& all, int max = 20);

// Paints one label into `cell` (millimetres on the page); `perMm` is the
// device's units per millimetre. Throws DbError with refusal()'s text.
void paintLabel(QPainter& p, double perMm, const QRectF& cell, const Label& label);
// As paintLabel(), with the symbol already encoded.
void paintLabel(QPainter& p, double perMm, const QRectF& cell, const Label& label, const barcode::Symbol& symbol);

// The cut marks of a sheet of plain paper (millimetres on the page): a
// short line in the margin beyond every cell edge, never on a cell.
// Empty for a sheet without cut marks.
std::vector<QLineF> cutMarks(const sheets::Sheet& s);

// How many sheets `count` labels take when the first sheet starts at cell `start`.
int sheetsFor(const sheets::Sheet& s, int start, qint64 count);

// Checks the start cell against the sheet; throws DbError.
void checkStart(const sheets::Sheet& s, int start);

// The labels of one run, one by one: returns false when there are no more.
using Source = std::function<bool(Label&)>;
// Called after each label; returns false to stop (cancelled).
using Progress = std::function<bool(qint64 done)>;

// Sets the device's page to the sheet's paper, upright, with no margins.
void setUpPage(QPagedPaintDevice& device, const sheets::Sheet& s);

struct Result {
    qint64 labels = 0;
    int sheets = 0;
    bool cancelled = false;
};

// Paints every label of `source` on `device` (a PDF writer or a printer,
// its page set to the sheet's paper with no margins), a page at a time:
// cells 1 … start−1 of the first sheet stay empty. A label that cannot be
// printed throws DbError naming its number, and what was painted so far
// should be thrown away by the caller.
Result paint(QPagedPaintDevice& device, const sheets::Sheet& sheet, int start, const Source& source,
             const Progress& progress = {});

// Paints sheet one as the run would print it, for a preview: `perMm`
// device units per millimetre, labels from `first` (at most one sheet's
// worth). Labels that cannot be printed are drawn as a crossed box.
void paintFirstSheet(QPainter& p, double perMm, const sheets::Sheet& sheet, int start,
                     const std::vector<Label>& first);

// Writes the run to a new PDF file `file`, which must not exist (unless
// the user agreed to replace it: Existing::Replace). Nothing is left under
// that name unless the whole run is written, and a cancelled run writes nothing.
Result writePdf(const QString& file, const sheets::Sheet& sheet, int start, const Source& source,
                const Progress& progress = {}, output::Existing existing = output::Existing::Refuse);

} // namespace labels
