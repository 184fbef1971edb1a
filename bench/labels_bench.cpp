// 10,000 book labels (a4-65, 154 sheets) to a PDF file: the program's path
// (every label checked against the sheet, then labels::writePdf through
// the shared output-file routine) beside a bare loop that encodes the same
// numbers with libzint and paints the same bars and texts with QPdfWriter
// straight into a file. The labels are chosen once, outside the timing.
#include "labels.h"
#include "labelsource.h"
#include "pairs.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <memory>
#include <zint.h>

namespace {

// Measures what the program's label output costs over plain drawing. The maker selects the labels
// and the sheet once into a shared LabelsState, and both timed bodies hold that state, so it
// outlives the maker and gives them the same input. Each body removes and rewrites the same PDF,
// so neither depends on what the other left.
struct LabelsState {
    std::vector<labels::Label> chosen;
    sheets::Sheet sheet;
    QString file;
};

void bare(const LabelsState& s)
{
    // Declared before the writer and the painter because destruction runs in reverse: the painter
    // ends the drawing, the writer finishes the PDF, and only then may the file close.
    QFile f(s.file);
    f.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&f);
    pdf.setResolution(1200);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    // Sheet measures are in millimetres and the painter works in dots, about 47.24 to the
    // millimetre.
    const double perMm = 1200 / 25.4;
    const sheets::Sheet& sh = s.sheet;
    // The label's layout, as the program lays out this sheet: margin, text heights.
    const double m = std::clamp(std::min(sh.labelWidth, sh.labelHeight) * 0.07, 1.0, 3.0);
    // A label 38 by 21 mm gives m = 1.47, text about 2.35 and line about 2.82 mm.
    const double text = std::clamp((sh.labelHeight - 2 * m) * 0.13, 2.0, 4.0), line = text * 1.2;
    QFont font;
    font.setFamilies({u"WenQuanYi Micro Hei"_qs});
    font.setPixelSize(int(std::lround(text * perMm)));
    p.setFont(font);
    const QFontMetricsF fm(font, &pdf);
    int cell = 1;
    for (const labels::Label& l : s.chosen) {
        // Cells count from 1. The page turns only when another label needs room, so a full last
        // sheet leaves no blank page behind it.
        if (cell > sh.cells()) {
            pdf.newPage();
            cell = 1;
        }
        const QRectF c = sh.cell(cell++).adjusted(m, m, -m, -m);
        zint_symbol* z = ZBarcode_Create();
        z->symbology = BARCODE_CODE128;
        z->show_hrt = 0;
        const QByteArray code = l.code.toLatin1();
        ZBarcode_Encode_and_Buffer_Vector(z, reinterpret_cast<const unsigned char*>(code.constData()), int(code.size()), 0);
        // Vector units per module; dividing by it turns zint's coordinates into modules.
        const double unit = double(z->vector->width) / z->width;
        // The 20 extra modules are the quiet zones, 10 a side: a 90-module code is scaled as 110
        // across the cell.
        const double module = c.width() / (z->width + 20) * perMm;
        const double barHeight = c.height() - 2 * line - text * 0.15;
        const double x0 = c.left() * perMm + 10 * module;
        for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next)
            p.fillRect(QRectF(x0 + r->x / unit * module, c.top() * perMm, r->width / unit * module, barHeight * perMm),
                       Qt::black);
        ZBarcode_Delete(z);
        const QRectF under(c.left() * perMm, (c.top() + barHeight) * perMm, c.width() * perMm, line * perMm);
        p.drawText(under, Qt::AlignCenter, l.code);
        p.drawText(under.translated(0, line * perMm), Qt::AlignCenter,
                   fm.elidedText(l.title, Qt::ElideRight, under.width()));
    }
}

benchpairs::Registrar labelsPairs("labels", [](benchpairs::Context& ctx) {
    auto s = std::make_shared<LabelsState>();
    labelsource::Choice c;
    c.from = u"B000001"_qs;
    c.to = u"B010000"_qs;
    s->chosen = labelsource::books(ctx.conn, c, {}).labels;
    s->sheet = *sheets::find(u"a4-65"_qs);
    s->file = QDir(ctx.scratch).filePath(u"labels.pdf"_qs);
    auto path = [s](benchmark::State& state) {
        for (auto _ : state) {
            QFile::remove(s->file);
            if (!labels::refusals(s->sheet, s->chosen).isEmpty()) state.SkipWithError("a label was refused");
            // Restarts for each iteration, since the callback hands out one label per call and
            // returns false at the end.
            size_t i = 0;
            const labels::Result r = labels::writePdf(s->file, s->sheet, 1, [&](labels::Label& l) {
                if (i >= s->chosen.size()) return false;
                l = s->chosen[i++];
                return true;
            });
            benchmark::DoNotOptimize(r.sheets);
        }
        state.counters["labels"] = double(s->chosen.size());
    };
    auto floor = [s](benchmark::State& state) {
        for (auto _ : state) {
            QFile::remove(s->file);
            bare(*s);
        }
    };
    // Goal 1.3: a floor of 100 ms allows the path 130 ms.
    return std::vector<benchpairs::Pair>{{"labels_10000_pdf", 1.3, path, floor}};
});

} // namespace
