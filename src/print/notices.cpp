/*
 * Lays out and paints overdue notices, one per page or three slips to a page, on a printer or into
 * a PDF. paint() puts the notices in order as a list of positions, builds a Painter, which lays
 * out what every notice repeats, and calls begin(), then notice() for each reader, then end().
 * notice() measures the rows before it draws, splits the loans over as many places as they need
 * and takes each place from nextSlot(), which alone starts pages. Stored text passes through
 * clean() and isolated() first. writePdf() commits the file only if paint() was not cancelled.
 */
#include "notices.h"
#include "dberror.h"
#include "outputfile.h"
#include "settings.h"
#include "values.h"

#include <QCollator>
#include <QFont>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives tr() the context "notices", the one under which the column headings below are marked, so
// that Texts::tr(c.header) finds them.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(notices)
};
} // namespace

namespace notices {

namespace {
constexpr char16_t kFsi = 0x2068, kPdi = 0x2069;

// Control characters (and the line and paragraph separators, which would
// break a printed line) become U+FFFD; everything else prints as stored.
QString clean(const QString& s)
{
    QString out = s;
    // One character replaces one character, so the length does not change and a cap counted before
    // or after clean() means the same. Tabs and line feeds are below 0x20 and are replaced too.
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029) c = QChar(0xfffd);
    }
    return out;
}

// At most `max` characters of s, then "…"; never splits a surrogate pair.
QString capped(const QString& s, qsizetype max)
{
    if (s.size() <= max) return s;
    // With max 60 and a pair at characters 60 and 61, the cut moves back to 59. A shortened text
    // can be one character longer than max, because "…" is added after the cut.
    if (s.at(max - 1).isHighSurrogate()) --max;
    return s.left(max) + u'…';
}

// The text has to be capped before it comes here: cutting it afterwards could drop the closing
// mark and leave the isolate open over what follows.
QString isolated(const QString& cleaned) { return QChar(kFsi) + cleaned + QChar(kPdi); }

// Text laid out once for a width and drawn wherever it is placed. A text
// that would take more than maxLines is cut short with "…" (inside the
// isolate), so one long stored title cannot push a notice off its page.
struct Block {
    // Null until a text is laid out, which is how notice() knows that there is no letterhead line.
    // Owning the layout makes a Block movable but not copyable.
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;

    void draw(QPainter& p, qreal x, qreal y) const { layout->draw(&p, QPointF(x, y)); }
};

// Breaks the text into lines of the given width and stacks them from y = 0, so that Block::draw()
// can place the whole block by its top left corner.
bool layOut(QTextLayout& lay, qreal width, int maxLines, qreal& height)
{
    height = 0;
    int lines = 0;
    bool whole = true;
    lay.beginLayout();
    for (;;) {
        QTextLine line = lay.createLine();
        if (!line.isValid()) break;
        if (lines == maxLines) {
            whole = false;
            break;
        }
        // The width comes before the height is read, since it decides what text falls on the line.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        ++lines;
    }
    lay.endLayout();
    return whole;
}

// text is a whole paragraph; `value` (the cleaned stored text it shows in
// an isolate) is what gets shortened when it does not fit.
Block block(QPaintDevice* dev, const QFont& font, qreal width, Qt::Alignment align, const QString& text,
            int maxLines = 1000)
{
    Block b;
    // dev supplies the resolution for the font, so the measured heights are in the units the
    // painter draws in.
    b.layout = std::make_unique<QTextLayout>(text, font, dev);
    QTextOption opt(align);
    // A long run without spaces may break anywhere rather than run out of its cell. The fixed
    // direction below keeps a stored text from turning the paragraph round.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setTextDirection(Qt::LeftToRight);
    b.layout->setTextOption(opt);
    b.layout->setCacheEnabled(true);
    layOut(*b.layout, width, maxLines, b.height);
    return b;
}

Block fieldBlock(QPaintDevice* dev, const QFont& font, qreal width, Qt::Alignment align, const QString& value,
                 int maxLines)
{
    const QString c = clean(value);
    Block b = block(dev, font, width, align, isolated(c), 1000);
    if (b.layout->lineCount() <= maxLines) return b;
    // The characters the allowed lines hold, then shorten until "…" fits too.
    const QTextLine last = b.layout->lineAt(maxLines - 1);
    // Positions count the opening mark as character 0. If two lines are allowed and the second
    // starts at 20 and holds 20 characters, the lines hold 39 characters of c, and the first try
    // keeps 38 of them plus "…".
    qsizetype keep = std::max<qsizetype>(0, last.textStart() + last.textLength() - 1); // without the FSI
    for (;;) {
        keep = std::max<qsizetype>(0, keep - 1);
        Block shorter = block(dev, font, width, align, isolated(capped(c, keep)), 1000);
        if (shorter.layout->lineCount() <= maxLines || keep == 0) return shorter;
    }
}

struct Sizes {
    double title, subtitle, small, body, table, footer; // points
    double gapMm;
    int titleLines; // the most lines a cell of the table may take
};
// The values follow the order of the fields, so a field added to Sizes must be added at the same
// place in both sets.
constexpr Sizes kPage{16, 14, 9, 11, 10, 9, 4, 4};
constexpr Sizes kSlip{12, 11, 8, 9.5, 9, 8, 2, 2};

// The table's columns and their shares of the width.
struct Column {
    const char* header; // a text for people, translated where it is drawn
    double share;
    Qt::Alignment align;
};
// The shares add up to 1 (0.22 + 0.44 + 0.125 + 0.125 + 0.09), which makes the last column end at
// the table's right edge. The order must match the cells built in notice().
const Column kColumns[] = {
    {QT_TRANSLATE_NOOP("notices", "书籍编号"), 0.22, Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("notices", "书名"), 0.44, Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("notices", "借书日期"), 0.125, Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("notices", "应还日期"), 0.125, Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("notices", "逾期天数"), 0.09, Qt::AlignRight},
};
constexpr int kColumnCount = int(std::size(kColumns));

// One run over one device, which is held by reference and must outlive it. The constructor only
// measures; begin() must have succeeded before notice() draws.
class Painter {
public:
    Painter(QPagedPaintDevice& device, const Options& options)
        : device_(device), sizes_(options.layout == Layout::Slips ? kSlip : kPage)
    {
        // Device units per millimetre: at 600 dots per inch this is about 23.6, so the 1.2 mm cell
        // padding below is about 28 units.
        perMm_ = device.logicalDpiY() / 25.4;
        const QRectF page(0, 0, device.width(), device.height());
        if (options.layout == Layout::Slips) {
            perPage_ = 3;
            // Each slip is a third of the printable height less 6 mm at top and bottom. On the A4
            // page of writePdf(), with 12 mm margins, that is 273 / 3 = 91 mm, of which 79 mm are
            // used.
            const qreal h = page.height() / 3, pad = 6 * perMm_;
            for (int i = 0; i < 3; ++i) slots_.push_back(QRectF(0, i * h + pad, page.width(), h - 2 * pad));
        } else {
            perPage_ = 1;
            slots_.push_back(page);
        }
        width_ = page.width();
        cellPad_ = 1.2 * perMm_;
        gap_ = sizes_.gapMm * perMm_;

        QFont base;
        base.setFamilies({u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s});
        base.setStyleHint(QFont::SansSerif);
        auto sized = [&](double pt, bool bold = false) {
            QFont f = base;
            f.setPointSizeF(pt);
            f.setBold(bold);
            return f;
        };
        body_ = sized(sizes_.body);
        table_ = sized(sizes_.table);
        footer_ = sized(sizes_.footer);
        tableBold_ = sized(sizes_.table, true);

        // What every notice repeats is laid out once.
        QPaintDevice* dev = &device;
        const Letterhead& lh = options.library;
        const QString name = lh.name.trimmed().isEmpty() ? Texts::tr("图书管理系统") : clean(lh.name);
        title_ = fieldBlock(dev, sized(sizes_.title, true), width_, Qt::AlignHCenter, name, 2);
        subtitle_ = block(dev, sized(sizes_.subtitle, true), width_, Qt::AlignHCenter, Texts::tr("催还通知单"));
        QStringList contact;
        if (!lh.address.trimmed().isEmpty()) contact << Texts::tr("地址：") + field(capped(lh.address, 200));
        if (!lh.phone.trimmed().isEmpty()) contact << Texts::tr("电话：") + field(capped(lh.phone, 100));
        if (!contact.isEmpty())
            letterhead_ = block(dev, sized(sizes_.small), width_, Qt::AlignHCenter, contact.join(u"　"_data), 2);
        intro_ = block(dev, body_, width_, Qt::AlignLeft, Texts::tr("您借阅的下列图书已超过应还日期，请尽快归还："));
        // The signature has the right half of the footer; notice() puts the count of books in the
        // left half.
        signature_ = block(dev, footer_, width_ / 2, Qt::AlignRight,
                           field(capped(name, 60)) + Texts::tr("　") + values::formatDate(options.today), 2);
        qreal x = 0;
        for (const Column& c : kColumns) {
            const qreal w = c.share * width_;
            // The left edges are running sums of the shares: 0, 0.22, 0.66, 0.785 and 0.91 of the
            // width. They are relative to the slot, whose left edge is added when drawing.
            columnX_.push_back(x);
            columnW_.push_back(w);
            x += w;
            header_.push_back(block(dev, tableBold_, w - 2 * cellPad_, c.align, Texts::tr(c.header)));
        }
        headerH_ = rowHeight(header_);
    }

    bool begin()
    {
        if (!painter_.begin(&device_)) return false;
        painter_.setRenderHint(QPainter::Antialiasing);
        return true;
    }
    void end() { painter_.end(); }
    int pages() const { return pages_; }

    // Works in three steps: lay out the reader's line and the rows, choose the first row of each
    // part, then draw each part in a slot of its own with everything above the table repeated. A
    // reader without loans still gets one part, with headings only.
    void notice(const overdue::Notice& n, bool groupStart)
    {
        QPaintDevice* dev = &device_;
        // Names, classes and phones are cut short so that the whole line,
        // reader number included, always fits its lines.
        const QString reader = Texts::tr("读者姓名：") + field(capped(n.readerName, 60)) + Texts::tr("　读者编号：")
                               + field(capped(n.readerNo, 80)) + Texts::tr("　工作单位：") + field(capped(n.unit, 60))
                               + Texts::tr("　电话号码：") + field(capped(n.phone, 40));
        const Block readerBlock = block(dev, body_, width_, Qt::AlignLeft, reader, 8);

        std::vector<std::vector<Block>> rows;
        std::vector<qreal> heights;
        for (const overdue::Loan& l : n.loans) {
            const QString cells[kColumnCount] = {l.bookNo, l.title, l.lent, l.due, QString::number(l.daysLate)};
            std::vector<Block> row;
            // Cells are laid out at the column's width less the padding drawRow() leaves on both
            // sides. The first column may take twice as many lines as the others, 8 on a page and
            // 4 on a slip.
            for (int c = 0; c < kColumnCount; ++c)
                row.push_back(fieldBlock(dev, table_, columnW_[size_t(c)] - 2 * cellPad_, kColumns[c].align, cells[c],
                                         c == 0 ? 2 * sizes_.titleLines : sizes_.titleLines));
            heights.push_back(rowHeight(row));
            rows.push_back(std::move(row));
        }

        // Which rows go on which part: as many as fit below the header.
        const qreal slotH = slots_.front().height();
        const qreal footH = std::max(footerHeight(), signature_.height);
        // This sum must match the steps by which y advances in the drawing loop; otherwise rows
        // would run into the footer or leave room unused.
        const qreal top = title_.height + subtitle_.height + (letterhead_.layout ? letterhead_.height : 0) + gap_
                          + readerBlock.height + gap_ / 3 + intro_.height + gap_ / 2 + headerH_;
        // At least an eighth of the slot is kept for rows, so tall text above the table cannot
        // bring the room to zero or below.
        const qreal room = std::max(slotH - top - gap_ - footH, slotH / 8);
        std::vector<size_t> starts{0};
        qreal used = 0;
        for (size_t i = 0; i < heights.size(); ++i) {
            // With room 70 and heights 30, 30 and 50, the third row would reach 110, so starts
            // becomes {0, 2}. The test on starts.back() keeps a part from being empty: a row
            // taller than the room gets a part to itself.
            if (used + heights[i] > room && i > starts.back()) {
                starts.push_back(i);
                used = 0;
            }
            used += heights[i];
        }
        const int parts = int(starts.size());

        for (int k = 0; k < parts; ++k) {
            // Only the first part can open a group; the later ones take the next slot and may
            // share a page with it.
            const QRectF box = nextSlot(groupStart && k == 0);
            qreal y = box.top();
            title_.draw(painter_, box.left(), y);
            y += title_.height;
            subtitle_.draw(painter_, box.left(), y);
            y += subtitle_.height;
            if (letterhead_.layout) {
                letterhead_.draw(painter_, box.left(), y);
                y += letterhead_.height;
            }
            y += gap_;
            readerBlock.draw(painter_, box.left(), y);
            y += readerBlock.height + gap_ / 3;
            intro_.draw(painter_, box.left(), y);
            y += intro_.height + gap_ / 2;

            const size_t from = starts[size_t(k)], to = k + 1 < parts ? starts[size_t(k) + 1] : rows.size();
            const qreal tableTop = y;
            drawRow(header_, box.left(), y, headerH_);
            y += headerH_;
            for (size_t r = from; r < to; ++r) {
                drawRow(rows[r], box.left(), y, heights[r]);
                y += heights[r];
            }
            drawVerticals(box.left(), tableTop, y);

            // Counts all the reader's books, not just those on this part.
            QString foot = Texts::tr("共 %1 本逾期图书").arg(n.loans.size());
            if (parts > 1) foot += Texts::tr("　第 %1/%2 张").arg(k + 1).arg(parts);
            const Block left = block(dev, footer_, width_ / 2, Qt::AlignLeft, foot);
            // Measured from the bottom of the slot, so the footer stands at the same height
            // however short the table is.
            const qreal footY = box.bottom() - footH;
            left.draw(painter_, box.left(), footY);
            signature_.draw(painter_, box.left() + width_ / 2, footY);
        }
    }

private:
    qreal rowHeight(const std::vector<Block>& row) const
    {
        qreal h = 0;
        for (const Block& b : row) h = std::max(h, b.height);
        return h + 2 * cellPad_;
    }
    qreal footerHeight() const { return QFontMetricsF(footer_, &device_).height(); }

    // Draws both edges of the row, so neighbouring rows draw their common line twice in one place
    // and the last row needs no closing line.
    void drawRow(const std::vector<Block>& row, qreal x0, qreal y, qreal h)
    {
        painter_.setPen(QPen(Qt::black, 0.25 * perMm_));
        painter_.drawLine(QPointF(x0, y), QPointF(x0 + width_, y));
        painter_.drawLine(QPointF(x0, y + h), QPointF(x0 + width_, y + h));
        for (size_t c = 0; c < row.size(); ++c) row[c].draw(painter_, x0 + columnX_[c] + cellPad_, y + cellPad_);
    }
    void drawVerticals(qreal x0, qreal top, qreal bottom)
    {
        painter_.setPen(QPen(Qt::black, 0.25 * perMm_));
        for (qreal x : columnX_) painter_.drawLine(QPointF(x0 + x, top), QPointF(x0 + x, bottom));
        painter_.drawLine(QPointF(x0 + width_, top), QPointF(x0 + width_, bottom));
    }

    // The next notice's place: the next slot on this page, or a new page
    // (also when a group starts and this page holds another's slips).
    QRectF nextSlot(bool groupStart)
    {
        // The painter already stands on a page after begin(), so the first call only counts it. If
        // a group of 4 slips is followed by another group, the first fills page 1 and one slot of
        // page 2, and the second starts on page 3.
        if (pages_ == 0) {
            pages_ = 1;
        } else if (slot_ == perPage_ || (groupStart && slot_ > 0)) {
            if (!device_.newPage()) throw DbError(Texts::tr("打印催还单时出错：无法开始新的一页。"));
            ++pages_;
            slot_ = 0;
        }
        // With one notice to a page slot_ is 0 here, so only slips get the line. It lies 6 mm from
        // either slip, the padding of each.
        if (slot_ > 0) {
            // The cut line midway between this slip and the one above.
            const qreal y = (slots_[size_t(slot_) - 1].bottom() + slots_[size_t(slot_)].top()) / 2;
            QPen pen(Qt::darkGray, 0.25 * perMm_, Qt::DashLine);
            painter_.setPen(pen);
            painter_.drawLine(QPointF(0, y), QPointF(width_, y));
        }
        painter_.setPen(Qt::black); // text is drawn with the pen's colour
        return slots_[size_t(slot_++)];
    }

    QPagedPaintDevice& device_;
    Sizes sizes_;
    QPainter painter_;
    qreal perMm_ = 1, width_ = 0, cellPad_ = 0, gap_ = 0, headerH_ = 0;
    // slot_ is the next free slot on the current page and equals perPage_ when the page is full;
    // pages_ counts the pages begun.
    int perPage_ = 1, slot_ = 0, pages_ = 0;
    std::vector<QRectF> slots_;
    std::vector<qreal> columnX_, columnW_;
    QFont body_, table_, footer_, tableBold_;
    Block title_, subtitle_, letterhead_, intro_, signature_;
    std::vector<Block> header_;
};
} // namespace

QString field(const QString& text) { return isolated(clean(text)); }

Letterhead letterhead(Connection& conn)
{
    return {settings::value(conn, settings::kLibraryName), settings::value(conn, settings::kAddress),
            settings::value(conn, settings::kPhone)};
}

namespace {
// The printing order as positions in `notices`, so the notices are never copied.
std::vector<size_t> order(const std::vector<overdue::Notice>& notices, bool groupByUnit)
{
    std::vector<size_t> at(notices.size());
    for (size_t i = 0; i < at.size(); ++i) at[i] = i;
    if (!groupByUnit) return at;
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    QStringList units;
    QHash<QString, int> rank;
    for (const overdue::Notice& n : notices)
        if (!rank.contains(n.unit)) {
            // The 0 only marks the unit as seen; the real ranks are set once units is sorted.
            rank.insert(n.unit, 0);
            units << n.unit;
        }
    std::sort(units.begin(), units.end(), [&](const QString& a, const QString& b) {
        if (a.isEmpty() != b.isEmpty()) return b.isEmpty(); // without a unit: last
        return collator.compare(a, b) < 0;
    });
    for (int i = 0; i < units.size(); ++i) rank[units[i]] = i;
    // Units 10班, none and 2班, in that order, get ranks 1, 2 and 0, which gives the positions 2, 0,
    // 1. Two unit names the collator finds equal still have different ranks, so their notices do
    // not mix.
    std::vector<int> of(notices.size());
    for (size_t i = 0; i < of.size(); ++i) of[i] = rank.value(notices[i].unit);
    // The sort has to be stable, because readers of one unit compare equal and must stay as given.
    std::stable_sort(at.begin(), at.end(), [&](size_t a, size_t b) { return of[a] < of[b]; });
    return at;
}
} // namespace

std::vector<overdue::Notice> arrange(std::vector<overdue::Notice> notices, bool groupByUnit)
{
    std::vector<overdue::Notice> out;
    out.reserve(notices.size());
    // order() has finished before the first notice is moved, and each position occurs in it once,
    // so nothing is moved twice.
    for (size_t i : order(notices, groupByUnit)) out.push_back(std::move(notices[i]));
    return out;
}

Outcome paint(QPagedPaintDevice& device, const std::vector<overdue::Notice>& given, const Options& options,
              const Progress& progress)
{
    const std::vector<size_t> list = order(given, options.groupByUnit);
    Painter painter(device, options);
    if (!painter.begin()) throw DbError(Texts::tr("无法开始打印催还单：打印机或文件没有准备好。"));
    Outcome out;
    try {
        // Points at the unit of the notice painted before, inside `given`; null until the first
        // one is reached.
        const QString* group = nullptr;
        for (size_t i : list) {
            const overdue::Notice& n = given[i];
            const bool groupStart = options.groupByUnit && (!group || *group != n.unit);
            group = &n.unit;
            painter.notice(n, groupStart);
            ++out.notices;
            // Asked after the notice is counted, so a stop includes the notice just painted, and a
            // stop after the last one still marks the run as cancelled.
            if (progress && !progress(out.notices, qint64(list.size()))) {
                out.cancelled = true;
                break;
            }
        }
    } catch (...) {
        // abort() comes before end(), which would otherwise close the job as a finished one. For a
        // device that is not a QPrinter the cast gives null and nothing is aborted.
        if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->abort();
        painter.end();
        throw;
    }
    if (out.cancelled)
        if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->abort();
    painter.end();
    out.pages = painter.pages();
    return out;
}

Outcome writePdf(const QString& file, const std::vector<overdue::Notice>& notices, const Options& options,
                 const Progress& progress)
{
    output::NewFile target(file);
    Outcome out;
    {
        // The inner scope destroys the writer before commit(), so nothing still writes to the
        // device when the file is moved into place.
        QPdfWriter writer(&target.device());
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                                         QPageLayout::Millimeter));
        writer.setTitle(Texts::tr("催还通知单"));
        writer.setCreator(u"lendra"_s);
        out = paint(writer, notices, options, progress);
    }
    if (!out.cancelled) target.commit();
    return out;
}

} // namespace notices
