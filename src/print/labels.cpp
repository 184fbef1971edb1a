/*
 * Lays out, checks and paints book labels and reader cards in millimetres, scaled to device units
 * only when drawing. layout() divides a cell between texts and bars, and both the refusal check
 * and the painting call it, so they agree on what fits. paint() pulls labels one at a time from a
 * source and fills cells from the start cell on. writePdf() runs paint() into a new file and
 * commits it only if labels were painted and the run was not cancelled. paintFirstSheet() draws a
 * preview and marks labels that fail instead of throwing.
 */
#include "labels.h"
#include "dberror.h"
#include "outputfile.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(labels)
};
} // namespace

namespace labels {

namespace {
// Bars shorter than this are hard to hit with a hand scanner.
constexpr double kMinBarHeightMm = 5;

// A run uses a few sizes only; each font is made once.
const QFont& labelFont(double heightMm, double perMm, bool bold = false)
{
    // Each thread has its own hash. The key is twice the pixel size plus one for bold, so 10 px
    // gives 20 and 21. The returned reference points into the hash and a later insert may move the
    // entries, so use it before asking for another font.
    thread_local QHash<int, QFont> made;
    // At least one pixel: a small preview scale can round to zero, which Qt does not accept as a
    // pixel size.
    const int pixels = std::max(1, int(std::lround(heightMm * perMm)));
    const int key = pixels * 2 + (bold ? 1 : 0);
    auto it = made.find(key);
    if (it == made.end()) {
        QFont f;
        f.setFamilies({u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s, u"Noto Sans SC"_s});
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(pixels);
        f.setBold(bold);
        it = made.insert(key, f);
    }
    return it.value();
}

struct Line {
    QString text;
    double size; // font height, mm
    bool bold = false;
    Qt::Alignment align = Qt::AlignHCenter;
    double height() const { return size * 1.2; }
};

// The label's texts above and below the bars, and the bars' room.
struct Layout {
    std::vector<Line> above, below;
    QRectF content; // mm
    double barTop = 0, barHeight = 0;
};

Layout layout(const QRectF& cell, const Label& l)
{
    Layout out;
    const double m = std::clamp(std::min(cell.width(), cell.height()) * 0.07, 1.0, 3.0);
    out.content = cell.adjusted(m, m, -m, -m);
    const double h = out.content.height();
    const double text = std::clamp(h * 0.13, 2.0, 4.0);
    if (l.kind == Label::Book) {
        // An empty optional text adds no line, so its room goes to the bars.
        if (!l.library.isEmpty()) out.above.push_back({l.library, text * 0.85});
        out.below.push_back({l.code, text});
        if (!l.title.isEmpty()) out.below.push_back({l.title, text});
        if (!l.callNumber.isEmpty()) out.below.push_back({l.callNumber, text, true});
    } else {
        if (!l.library.isEmpty()) out.above.push_back({l.library, text * 1.15, true});
        out.above.push_back({l.name, text * 1.4, true, Qt::AlignLeft});
        out.above.push_back({Texts::tr("类别：") + l.category, text, false, Qt::AlignLeft});
        if (!l.unit.isEmpty()) out.above.push_back({Texts::tr("班级/单位：") + l.unit, text, false, Qt::AlignLeft});
        out.above.push_back({Texts::tr("登记日期：") + l.registered, text, false, Qt::AlignLeft});
        if (!l.validUntil.isEmpty()) out.above.push_back({Texts::tr("有效期至：") + l.validUntil, text, true, Qt::AlignLeft});
        out.below.push_back({l.code, text});
    }
    double used = 0;
    for (const Line& x : out.above) used += x.height();
    for (const Line& x : out.below) used += x.height();
    const double gap = text * 0.3;
    out.barTop = out.content.top();
    for (const Line& x : out.above) out.barTop += x.height();
    if (!out.above.empty()) out.barTop += gap;
    out.barHeight = h - used - (out.above.empty() ? 0 : gap) - gap * 0.5;
    return out;
}

QString tooNarrow(const Label& l, double module)
{
    return Texts::tr("编号“%1”太长，在这种标签纸上条码的线条只有 %2 毫米宽（至少要 %3 毫米），无法打印。"
           "请换一种更宽的标签纸，或缩短编号。")
        .arg(l.code)
        .arg(module, 0, 'f', 2)
        .arg(barcode::kMinModuleMm);
}

// The refusal for a label whose symbol is known.
QString refusalFor(const QRectF& cell, const Label& l, int modules)
{
    const Layout lay = layout(cell, l);
    // barHeight can be negative when the texts alone need more than the content height; this test
    // catches that too, before the width is looked at.
    if (lay.barHeight < kMinBarHeightMm) return Texts::tr("标签太矮，放不下条码（至少要 %1 毫米高）").arg(kMinBarHeightMm);
    const double module = barcode::moduleFor(modules, lay.content.width());
    if (module < barcode::kMinModuleMm) return tooNarrow(l, module);
    return {};
}

void drawLine(QPainter& p, double perMm, const Line& line, double top, const QRectF& content)
{
    const QFont& f = labelFont(line.size, perMm, line.bold);
    if (p.font() != f) p.setFont(f);
    const QRectF r(content.left() * perMm, top * perMm, content.width() * perMm, line.height() * perMm);
    // Measured on the device being painted, so that text too long for the content width ends in an
    // ellipsis and stays on its one line.
    const QString shown = QFontMetricsF(f, p.device()).elidedText(line.text, Qt::ElideRight, r.width());
    p.drawText(r, int(line.align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

QRectF scaled(const QRectF& mm, double perMm)
{
    return {mm.left() * perMm, mm.top() * perMm, mm.width() * perMm, mm.height() * perMm};
}
} // namespace

double innerMarginMm(const sheets::Sheet& s)
{
    // The same rule as the margin in layout(), there taken from the cell and here from the sheet's
    // label size. Change both together, or this no longer tells the room layout() leaves. A 70 ×
    // 30 mm label gives 2.1 mm, a 50 × 10 mm one is raised from 0.7 to 1.
    return std::clamp(std::min(s.labelWidth, s.labelHeight) * 0.07, 1.0, 3.0);
}

QString refusal(const sheets::Sheet& sheet, const Label& label)
{
    // The code itself is checked before modules() is asked for the symbol's width. Cell 1 then
    // stands for the whole sheet, which relies on its cells having one size.
    if (const QString why = barcode::refusal(label.code); !why.isEmpty()) return why;
    try {
        return refusalFor(sheet.cell(1), label, barcode::modules(label.code));
    } catch (const DbError& e) {
        return e.description();
    }
}

QStringList refusals(const sheets::Sheet& sheet, const std::vector<Label>& all, int max)
{
    QStringList out;
    for (const Label& l : all) {
        // Tested before each label, so the checking itself stops once enough reasons are found; a
        // max of 0 gives an empty list.
        if (out.size() >= max) break;
        if (const QString why = refusal(sheet, l); !why.isEmpty()) out << why;
    }
    return out;
}

void paintLabel(QPainter& p, double perMm, const QRectF& cell, const Label& label)
{
    paintLabel(p, perMm, cell, label, barcode::encode(label.code));
}

void paintLabel(QPainter& p, double perMm, const QRectF& cell, const Label& label, const barcode::Symbol& symbol)
{
    // Refuse before the first stroke: the cell is still untouched when this throws, so
    // paintFirstSheet() can put its crossed box there with no half-drawn label under it.
    if (const QString why = refusalFor(cell, label, symbol.modules); !why.isEmpty()) throw DbError(why);
    const Layout lay = layout(cell, label);
    // Set anew for each label, because paintFirstSheet() leaves a red pen behind after a crossed
    // box.
    p.setPen(Qt::black);
    double y = lay.content.top();
    for (const Line& l : lay.above) {
        drawLine(p, perMm, l, y, lay.content);
        y += l.height();
    }
    const double module = barcode::moduleFor(symbol, lay.content.width());
    const QRectF bars(lay.content.left(), lay.barTop, lay.content.width(), lay.barHeight);
    barcode::paint(p, symbol, scaled(bars, perMm), module * perMm);
    y = bars.bottom();
    for (const Line& l : lay.below) {
        drawLine(p, perMm, l, y, lay.content);
        y += l.height();
    }
}

std::vector<QLineF> cutMarks(const sheets::Sheet& s)
{
    std::vector<QLineF> out;
    if (!s.cutMarks || s.cells() == 0) return out;
    const QRectF first = s.cell(1), last = s.cell(s.cells());
    const double gap = 1.0, length = 4.0; // mm off the cells, mm long
    QList<double> xs, ys;
    // The first row gives the x positions and the first cell of each row the y positions. Cells
    // are numbered from 1, row by row, so with 3 columns the rows start at cells 1, 4 and 7.
    for (int c = 1; c <= s.columns; ++c) xs << s.cell(c).left() << s.cell(c).right();
    for (int r = 0; r < s.rows; ++r) ys << s.cell(r * s.columns + 1).top() << s.cell(r * s.columns + 1).bottom();
    auto clampTo = [](double v, double hi) { return std::clamp(v, 0.0, hi); };
    for (double x : xs) {
        // Marks start 1 mm off the outer cells and run 4 mm outwards, cut short at the paper's
        // edge. With the first cell's top at 3 mm, the upper mark would begin at −2, is clamped to
        // 0 and ends at 2.
        out.emplace_back(x, clampTo(first.top() - gap - length, s.paperHeight), x, first.top() - gap);
        out.emplace_back(x, last.bottom() + gap, x, clampTo(last.bottom() + gap + length, s.paperHeight));
    }
    for (double y : ys) {
        out.emplace_back(clampTo(first.left() - gap - length, s.paperWidth), y, first.left() - gap, y);
        out.emplace_back(last.right() + gap, y, clampTo(last.right() + gap + length, s.paperWidth), y);
    }
    return out;
}

namespace {
void paintCutMarks(QPainter& p, double perMm, const sheets::Sheet& s)
{
    const std::vector<QLineF> marks = cutMarks(s);
    if (marks.empty()) return;
    p.save();
    p.setPen(QPen(Qt::black, 0.2 * perMm));
    for (const QLineF& m : marks) p.drawLine(QLineF(m.p1() * perMm, m.p2() * perMm));
    p.restore();
}
} // namespace

void checkStart(const sheets::Sheet& s, int start)
{
    if (start < 1 || start > s.cells())
        throw DbError(Texts::tr("起始位置 %1 不在标签纸“%2”上：这种标签纸每张有 %3 个标签，起始位置应为 1 到 %3。").arg(start)
                          .arg(s.name)
                          .arg(s.cells()));
}

int sheetsFor(const sheets::Sheet& s, int start, qint64 count)
{
    if (count <= 0) return 0;
    // The skipped cells count as used, and the division rounds up. With 21 cells, start 20 and 5
    // labels: (19 + 5 + 20) / 21 = 2 sheets, two labels on the first and three on the second.
    return int((start - 1 + count + s.cells() - 1) / s.cells());
}

void setUpPage(QPagedPaintDevice& device, const sheets::Sheet& s)
{
    // A4 within a hundredth of a millimetre gets Qt's named size; other papers ask for an exact
    // match, so that Qt does not put a similar standard size in their place.
    const bool a4 = std::abs(s.paperWidth - 210) < 0.01 && std::abs(s.paperHeight - 297) < 0.01;
    device.setPageSize(a4 ? QPageSize(QPageSize::A4)
                          : QPageSize(QSizeF(s.paperWidth, s.paperHeight), QPageSize::Millimeter, s.name,
                                      QPageSize::ExactMatch));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

Result paint(QPagedPaintDevice& device, const sheets::Sheet& sheet, int start, const Source& source,
             const Progress& progress)
{
    if (const QString why = sheet.problem(); !why.isEmpty())
        throw DbError(Texts::tr("标签纸“%1”的设置不正确：%2").arg(sheet.name, why));
    checkStart(sheet, start);
    setUpPage(device, sheet);
    Result r;
    Label label;
    // The first label is fetched before painting begins, so an empty source returns a zero result
    // without starting a page; writePdf() turns that into an error.
    if (!source(label)) return r;
    QPainter p;
    if (!p.begin(&device)) throw DbError(Texts::tr("无法开始打印（打印机或 PDF 文件不能写）"));
    // At the 1200 dpi that writePdf() sets, this is about 47.24 units per millimetre.
    const double perMm = device.logicalDpiX() / 25.4;
    int cell = start;
    r.sheets = 1;
    paintCutMarks(p, perMm, sheet);
    for (;;) {
        paintLabel(p, perMm, sheet.cell(cell), label);
        ++r.labels;
        // Asked after the label is counted, so a cancelled result includes the last label painted.
        if (progress && !progress(r.labels)) {
            r.cancelled = true;
            break;
        }
        // Fetch the next label before moving on: a run that ends on a sheet's last cell then adds
        // no blank page.
        if (!source(label)) break;
        if (++cell > sheet.cells()) {
            if (!device.newPage()) throw DbError(Texts::tr("无法开始新的一页"));
            paintCutMarks(p, perMm, sheet);
            cell = 1;
            ++r.sheets;
        }
    }
    p.end();
    return r;
}

void paintFirstSheet(QPainter& p, double perMm, const sheets::Sheet& sheet, int start, const std::vector<Label>& first)
{
    p.fillRect(QRectF(0, 0, sheet.paperWidth * perMm, sheet.paperHeight * perMm), Qt::white);
    // The cells' outlines, faintly, as on the sheet itself.
    p.setPen(QPen(QColor(200, 200, 200), 0));
    for (int c = 1; c <= sheet.cells(); ++c) p.drawRect(scaled(sheet.cell(c), perMm));
    paintCutMarks(p, perMm, sheet);
    int cell = std::max(1, start);
    for (const Label& l : first) {
        if (cell > sheet.cells()) break;
        // The cell is taken before the label is tried, so one that fails still uses its place and
        // those after it do not move up.
        const QRectF r = sheet.cell(cell++);
        try {
            paintLabel(p, perMm, r, l);
        } catch (const DbError&) {
            p.setPen(QPen(Qt::red, 0));
            const QRectF box = scaled(r.adjusted(1, 1, -1, -1), perMm);
            p.drawRect(box);
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
        }
    }
}

Result writePdf(const QString& file, const sheets::Sheet& sheet, int start, const Source& source,
                const Progress& progress, output::Existing existing)
{
    // paint() makes these two checks as well; making them here first lets a bad sheet or start
    // cell fail before the output file is set up.
    if (const QString why = sheet.problem(); !why.isEmpty())
        throw DbError(Texts::tr("标签纸“%1”的设置不正确：%2").arg(sheet.name, why));
    checkStart(sheet, start);
    output::NewFile out(file, existing);
    Result r;
    {
        // The writer lives only in this block, so it is finished with the device before commit()
        // below.
        QPdfWriter pdf(&out.device());
        pdf.setCreator(u"lendra"_s);
        pdf.setResolution(1200);
        r = paint(pdf, sheet, start, source, progress);
    }
    if (r.labels == 0) throw DbError(Texts::tr("没有要打印的标签，没有写入文件。"));
    if (!r.cancelled) out.commit();
    return r;
}

} // namespace labels
