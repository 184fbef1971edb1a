#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Call numbers (索书号) of the Chinese Library Classification (中图法):
// 分类号[/种次号[-卷次]], e.g. I247.5/12-2. One reading and one shelf order
// for every list, report and label, so that a shelf list, a stocktake walk
// and spine labels agree with the shelves.
namespace callno {

struct CallNumber {
    bool ok = false;     // false: not a call number of this form
    QString text;        // the call number as read (width and case folded, spaces dropped)
    QString letters;     // "I", "TP"
    QString digits;      // the class digits without their dots: "2475" for 247.5
    QString classNumber; // 分类号 as written after folding: "I247.5", "TP312-53"
    QString marks;       // auxiliary marks after the digits, as text: "-53", "(1)", "=6"
    qint64 seq = -1;     // 种次号, -1 when absent
    qint64 volume = -1;  // 卷次, -1 when absent
};

// Full-width ASCII folded to half-width, the ideographic space to a space,
// Latin letters to upper case, spaces removed; then read. Never throws.
CallNumber parse(const QString& text);

// A byte string whose plain byte order is the shelf order: class letters
// (T before TB), the class digits as a decimal fraction (I247 < I247.5 <
// I247.57 < I248), the auxiliary marks as text, the 种次号 as a number
// (/2 < /12 < /120), the volume as a number with none first. Texts that do
// not read as a call number sort after every one that does, as text.
QByteArray sortKey(const QString& text);
// The same key appended to `out`: many keys in one buffer, for a list of
// every book.
void appendSortKey(const QString& text, QByteArray& out);

// Shelf order of two call numbers: <0, 0, >0.
int compare(const QString& a, const QString& b);

// The 分类号 of a call number, or empty when it does not read.
QString classNumber(const QString& text);

// A top-level class (one letter) or a second-level class of T (two
// letters) with its name.
struct ClassEntry {
    QString code;
    QString name;
};
// The 22 top-level classes, in shelf order.
const QList<ClassEntry>& topClasses();
// The second level of T (TB … TV), in shelf order.
const QList<ClassEntry>& industrialClasses();
// The name of a class code ("I" → "文学", "TP" → "自动化技术、计算机技术"); empty
// when the code is no class of the table.
QString className(const QString& code);

// The report class of a 分类号 or call number: its top-level letter, or
// for T its two-letter second level when that is a class of the table
// ("TP312" → "TP", "T-0" → "T"). Empty when it does not read or the letter
// is no top-level class.
QString reportClass(const QString& text);

// The next free 种次号 under a class, given the call numbers already
// used: one above the largest 种次号 of a call number of that exact
// 分类号 (marks included), 1 when there is none.
qint64 nextSeq(const QString& classNumber, const QList<QString>& used);

} // namespace callno
