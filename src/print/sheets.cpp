/*
 * Computes where labels lie on a sheet of paper, and checks, lists, stores and reads back the
 * definitions of sheets. cell() turns a label's number into a position, and problem() uses it on
 * the first and last label to test the fit. A custom sheet is stored as a line of twelve numbers:
 * format() writes it, and parse() returns only a sheet in which problem() finds nothing wrong.
 * find() and names() take the built-in sheets before the custom ones.
 */
#include "sheets.h"
#include "dberror.h"

#include <cmath>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(sheets)
};
} // namespace

namespace sheets {

QRectF Sheet::cell(int n) const
{
    // On a4-21, label 5 gives i = 4, column 1 and row 1, so it starts at 7.2 + 66 = 73.2 mm and
    // 15.15 + 38.1 = 53.25 mm. columns must not be 0, and n is not checked against cells().
    const int i = n - 1;
    const int col = i % columns, row = i / columns;
    return {left + offsetX + col * horizontalPitch, top + offsetY + row * verticalPitch, labelWidth, labelHeight};
}

QString Sheet::problem() const
{
    const double figures[] = {paperWidth, paperHeight, labelWidth, labelHeight, left, top,
                              horizontalPitch, verticalPitch, offsetX, offsetY};
    // Comes first because NaN makes the comparisons below false and would pass as a good figure.
    for (double f : figures)
        if (!std::isfinite(f) || std::abs(f) > 2000) return Texts::tr("尺寸必须是 0 到 2000 毫米之间的数");
    if (paperWidth < 10 || paperHeight < 10) return Texts::tr("纸张太小");
    // Has to precede the calls of cell(), which divides by columns.
    if (columns < 1 || rows < 1 || columns > 50 || rows > 100) return Texts::tr("列数须在 1 到 50 之间，行数须在 1 到 100 之间");
    if (labelWidth < 10 || labelHeight < 8) return Texts::tr("标签太小（至少 10 × 8 毫米）");
    if (left < 0 || top < 0) return Texts::tr("边距不能是负数");
    // A little slack: the published figures of some sheets add up to a hair over the paper.
    constexpr double slack = 0.05;
    // The pitch matters only if there is a second column; a single one may leave it at 0.
    if (columns > 1 && horizontalPitch < labelWidth - slack) return Texts::tr("水平间距小于标签宽度，标签会重叠");
    if (rows > 1 && verticalPitch < labelHeight - slack) return Texts::tr("垂直间距小于标签高度，标签会重叠");
    // Every label where it prints, the printer's offsets added: a label
    // pushed off the paper would print nothing of itself.
    const QRectF first = cell(1), last = cell(cells());
    const QString shifted = offsetX != 0 || offsetY != 0 ? Texts::tr("（加上打印偏移后）") : QString();
    // Two labels are enough: the pitches were checked above, so the others lie between these.
    if (first.left() < -slack) return Texts::tr("标签超出了纸张的左边") + shifted;
    if (first.top() < -slack) return Texts::tr("标签超出了纸张的上边") + shifted;
    if (last.right() > paperWidth + slack) return Texts::tr("标签超出了纸张的右边") + shifted;
    if (last.bottom() > paperHeight + slack) return Texts::tr("标签超出了纸张的下边") + shifted;
    return {};
}

QString Sheet::summary() const
{
    const bool a4 = std::abs(paperWidth - 210) < 0.01 && std::abs(paperHeight - 297) < 0.01;
    return Texts::tr("%1，%2 × %3 张，每张 %4 × %5 毫米")
        .arg(a4 ? u"A4"_s : Texts::tr("%1 × %2 毫米").arg(paperWidth).arg(paperHeight))
        .arg(columns)
        .arg(rows)
        .arg(labelWidth)
        .arg(labelHeight);
}

const std::vector<Sheet>& builtIn()
{
    auto s = [](const char* name, int c, int r, double w, double h, double l, double t, double hp, double vp) {
        Sheet x;
        x.name = QString::fromLatin1(name);
        x.columns = c;
        x.rows = r;
        x.labelWidth = w;
        x.labelHeight = h;
        x.left = l;
        x.top = t;
        x.horizontalPitch = hp;
        x.verticalPitch = vp;
        x.builtIn = true;
        return x;
    };
    auto cut = [](Sheet x) {
        x.cutMarks = true;
        return x;
    };
    // Built once and shared by reference. The figures follow the order of the parameters of s();
    // paper size and offsets keep their defaults, A4 and 0.
    static const std::vector<Sheet> all = {
        s("a4-21", 3, 7, 63.5, 38.1, 7.2, 15.15, 66.0, 38.1),
        s("a4-24", 3, 8, 70, 37, 0, 0.5, 70, 37),
        s("a4-40", 4, 10, 52.5, 29.7, 0, 0, 52.5, 29.7),
        s("a4-65", 5, 13, 38.1, 21.2, 4.7, 10.7, 40.6, 21.2),
        s("card-10", 2, 5, 85.6, 54, 14.4, 9.5, 95.6, 56),
        cut(s("a4-cards", 2, 5, 85.6, 54, 14.4, 9.5, 95.6, 56)),
    };
    return all;
}

std::optional<Sheet> find(const QString& name, const std::vector<Sheet>& custom)
{
    // The built-in sheets are searched first, so a custom sheet that bears one of their names is
    // not found.
    for (const Sheet& s : builtIn())
        if (s.name == name) return s;
    for (const Sheet& s : custom)
        if (s.name == name) return s;
    return std::nullopt;
}

QStringList names(const std::vector<Sheet>& custom)
{
    QStringList out;
    for (const Sheet& s : builtIn()) out << s.name;
    for (const Sheet& s : custom) out << s.name;
    return out;
}

// paper w h, columns rows, label w h, left top, pitch h v, offset x y
QString format(const Sheet& s)
{
    // parse() relies on this order. a4-21 gives "210 297 3 7 63.5 38.1 7.2 15.15 66 38.1 0 0"; the
    // name is not in the line and is handed to parse() separately.
    QStringList f;
    for (double v : {s.paperWidth, s.paperHeight}) f << QString::number(v);
    f << QString::number(s.columns) << QString::number(s.rows);
    for (double v : {s.labelWidth, s.labelHeight, s.left, s.top, s.horizontalPitch, s.verticalPitch, s.offsetX,
                     s.offsetY})
        f << QString::number(v);
    return f.join(u' ');
}

Sheet parse(const QString& name, const QString& line)
{
    const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
    auto bad = [&] { return DbError(Texts::tr("标签纸“%1”的设置不正确：%2").arg(name, line)); };
    if (f.size() != 12) throw bad();
    double v[12];
    for (int i = 0; i < 12; ++i) {
        bool ok = false;
        v[i] = f[i].toDouble(&ok);
        if (!ok) throw bad();
    }
    if (v[2] != std::floor(v[2]) || v[3] != std::floor(v[3])) throw bad();
    Sheet s;
    s.name = name;
    s.paperWidth = v[0];
    s.paperHeight = v[1];
    // Clamping keeps the conversion to int in range: 1e12 becomes 1000 and -3 becomes 0, and
    // problem() then refuses both.
    s.columns = int(std::clamp(v[2], 0.0, 1000.0));
    s.rows = int(std::clamp(v[3], 0.0, 1000.0));
    s.labelWidth = v[4];
    s.labelHeight = v[5];
    s.left = v[6];
    s.top = v[7];
    s.horizontalPitch = v[8];
    s.verticalPitch = v[9];
    s.offsetX = v[10];
    s.offsetY = v[11];
    if (const QString why = s.problem(); !why.isEmpty())
        throw DbError(Texts::tr("标签纸“%1”的设置不正确：%2").arg(name, why));
    return s;
}

} // namespace sheets
