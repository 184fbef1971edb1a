#pragma once
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

// Code 128 symbols, encoded by libzint and painted as vector bars.
namespace barcode {

// Modules of blank space on each side of the bars, which scanners need.
constexpr int kQuietModules = 10;
// Narrower bars than this do not print or scan reliably.
constexpr double kMinModuleMm = 0.25;

struct Bar {
    double x, width; // in modules, from the first bar's left edge
};

struct Symbol {
    QString text;
    int modules = 0; // width of the bars alone, quiet zones not included
    std::vector<Bar> bars;
    // Width in modules with a quiet zone on each side.
    int totalModules() const { return modules + 2 * kQuietModules; }
};

// Why `text` cannot be a Code 128 symbol here, or empty when it can: only
// printable ASCII, which every keyboard-wedge scanner types back as is.
QString refusal(const QString& text);

// The symbol for `text` (no check character shown in the text). Throws
// DbError with refusal()'s text, or with libzint's own complaint.
Symbol encode(const QString& text);

// The width of the bars of `text` in modules (no quiet zones), for checking
// a whole run quickly; throws as encode() does.
int modules(const QString& text);

// The module width (in the units of `width`) that fills `width` with the
// symbol and its quiet zones.
inline double moduleFor(int modules, double width) { return width / (modules + 2 * kQuietModules); }
inline double moduleFor(const Symbol& s, double width) { return moduleFor(s.modules, width); }

// Paints the bars in black, the quiet zones included in `area` and left
// blank; `module` is one module's width in the painter's units.
void paint(QPainter& p, const Symbol& s, const QRectF& area, double module);

} // namespace barcode
