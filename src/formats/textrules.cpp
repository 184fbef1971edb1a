/*
 * Judges whether a text may be stored and makes a stored one visible. refusal() walks the text
 * once by code point with a stack of open bidi controls and returns the first problem it meets;
 * escaped() walks it by UTF-16 unit and rewrites what would act on a terminal. Invisible
 * characters are escaped but not refused.
 */
#include "textrules.h"

#include <QStringList>
#include <vector>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives the free functions here a tr() with its own translation context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(textrules)
};
} // namespace

namespace textrules {

namespace {
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// Embeddings and overrides (closed by PDF) and isolates (closed by PDI).
bool opensEmbedding(char32_t c) { return c >= 0x202A && c <= 0x202E && c != 0x202C; }
bool opensIsolate(char32_t c) { return c >= 0x2066 && c <= 0x2068; }
constexpr char32_t kPdf = 0x202C, kPdi = 0x2069;
// Takes in the closers U+202C and U+2069 as well, since escaped() shows bidi controls whether or
// not they are paired.
bool isBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }
// Shown escaped so that a message can name them: zero-width characters,
// direction marks, line and paragraph separators, a byte order mark.
bool isInvisible(char32_t c) { return (c >= 0x200B && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0x2060 || c == 0xFEFF; }

QString codeName(char32_t c) { return u"U+"_s + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'); }

QString controlName(char32_t c)
{
    switch (c) {
    case 0x09: return Texts::tr("制表符（U+0009）");
    case 0x0A: return Texts::tr("换行符（U+000A）");
    case 0x0D: return Texts::tr("回车符（U+000D）");
    case 0x1B: return Texts::tr("转义符（U+001B）");
    default: return codeName(c);
    }
}
} // namespace

QString refusal(const QString& field, const QString& text, int maxLength)
{
    // A stack kept in step with openedAt: both are pushed and popped together, so their last
    // entries describe the same opener.
    std::vector<char32_t> open; // the bidi controls waiting for their partner
    std::vector<int> openedAt;
    int at = 0; // characters so far
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair counts as one character; a lone surrogate is left as it is and counts
        // as one too.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        ++at;
        if (isControl(c)) return Texts::tr("%1中不能有控制字符：第 %2 个字符是%3。").arg(field).arg(at).arg(controlName(c));
        if (opensEmbedding(c) || opensIsolate(c)) {
            open.push_back(c);
            openedAt.push_back(at);
        } else if (c == kPdf || c == kPdi) {
            // Only the innermost opener can be closed: in U+202A U+2066 U+202C the PDF finds the
            // isolate on top and is refused, although an embedding is open beneath it.
            const bool matches = !open.empty() && (c == kPdf ? opensEmbedding(open.back()) : opensIsolate(open.back()));
            if (!matches)
                return Texts::tr("%1中的文字方向控制符 %2（第 %3 个字符）前面没有与它配对的开始符。").arg(field, codeName(c)).arg(at);
            open.pop_back();
            openedAt.pop_back();
        }
    }
    if (!open.empty())
        return Texts::tr("%1中的文字方向控制符 %2（第 %3 个字符）后面没有与它配对的结束符。").arg(field, codeName(open.back()))
            .arg(openedAt.back());
    // Checked last, so a forbidden character is reported ahead of excess length.
    if (maxLength > 0 && at > maxLength)
        return Texts::tr("%1最多 %2 个字符，这里有 %3 个。").arg(field).arg(maxLength).arg(at);
    return {};
}

QString escaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Single units are enough: the characters tested for all lie below the surrogates or above
        // them, so both halves of a pair pass through unchanged.
        const char16_t c = text.at(i).unicode();
        // Doubled so that a typed backslash and "n" cannot be mistaken for an escaped line break.
        if (c == u'\\') out += u"\\\\"_s;
        else if (c == u'\t') out += u"\\t"_s;
        else if (c == u'\n') out += u"\\n"_s;
        else if (c == u'\r') out += u"\\r"_s;
        else if (isControl(c) || isBidiControl(c) || isInvisible(c))
            out += u"\\u{%1}"_s.arg(uint(c), 4, 16, QChar(u'0'));
        else out += text.at(i);
    }
    return out;
}

QString escapedLines(const QString& text)
{
    // Only \n separates lines; the \r of a "\r\n" stays in its line and is shown escaped.
    QStringList lines = text.split(u'\n');
    for (QString& l : lines) l = escaped(l);
    return lines.join(u'\n');
}

} // namespace textrules
