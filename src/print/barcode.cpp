/*
 * Turns a text into Code 128 bars measured in modules and fills them as black rectangles.
 * modules() and encode() both go through run(), which applies refusal() before libzint sees the
 * text. A Symbol holds copies of the numbers and no libzint memory, so paint() needs only the
 * Symbol and a module width.
 */
#include "barcode.h"
#include "dberror.h"
#include "zint_api.h"

#include <QPainter>
#include <memory>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(barcode)
};
} // namespace

namespace barcode {

QString refusal(const QString& text)
{
    if (text.isEmpty()) return Texts::tr("编号为空，无法生成条码");
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return Texts::tr("编号“%1”含有条码无法表示的字符“%2”（条码只能表示英文字母、数字、空格和常用符号）").arg(text, QString(c));
    return {};
}

namespace {
using Zint = std::unique_ptr<zint_symbol, void (*)(zint_symbol*)>;

// Encodes `text`; with `vector`, the bars are laid out as rectangles too.
Zint run(const QString& text, bool vector)
{
    if (const QString why = refusal(text); !why.isEmpty()) throw DbError(why);
    Zint z(ZBarcode_Create(), ZBarcode_Delete);
    if (!z) throw std::bad_alloc();
    z->symbology = BARCODE_CODE128;
    z->show_hrt = 0; // the number is drawn by us, in the label's own font
    z->whitespace_width = 0;
    z->height = 1;
    const QByteArray data = text.toLatin1();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const int rc = vector ? ZBarcode_Encode_and_Buffer_Vector(z.get(), bytes, int(data.size()), 0)
                          : ZBarcode_Encode(z.get(), bytes, int(data.size()));
    // Codes below ZINT_ERROR are warnings and pass. The unique_ptr frees the symbol when this
    // throws.
    if (rc >= ZINT_ERROR || (vector && !z->vector) || z->width <= 0)
        throw DbError(Texts::tr("编号“%1”无法生成条码：%2").arg(text, QString::fromLatin1(z->errtxt)));
    return z;
}
} // namespace

int modules(const QString& text) { return run(text, false)->width; }

Symbol encode(const QString& text)
{
    const Zint z = run(text, true);
    Symbol s;
    s.text = text;
    s.modules = z->width;
    // The vector's units per module depend on libzint's scale; measure them.
    const double unit = double(z->vector->width) / z->width;
    // With a unit of 2, a rectangle at 22 that is 4 wide becomes a bar at 11, 2 wide.
    for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next)
        s.bars.push_back({r->x / unit, r->width / unit});
    return s;
}

void paint(QPainter& p, const Symbol& s, const QRectF& area, double module)
{
    // Centres bars and quiet zones together. For 80 modules at 0.8 in an area 100 wide, the symbol
    // takes 80, so the bars start at 10 + 8 = 18.
    const double left = area.left() + (area.width() - s.totalModules() * module) / 2 + kQuietModules * module;
    for (const Bar& b : s.bars)
        p.fillRect(QRectF(left + b.x * module, area.top(), b.width * module, area.height()), Qt::black);
}

} // namespace barcode
