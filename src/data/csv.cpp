/*
 * Turns CSV bytes into records, and cell values back into CSV bytes. Reading takes two steps:
 * decode settles the encoding of the whole file and gives one text, then parse splits that text
 * into records that remember the line they began on. Writing appends UTF-8 to a byte array the
 * caller owns; whoever calls appendField directly puts the commas between fields and ends the
 * record. Input that breaks the rules ends in a DbError that names the cause, so no partial result
 * comes back.
 */
#include "csv.h"
#include "dberror.h"

#include <QStringDecoder>

namespace csv {

QString encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return u"UTF-8"_qs;
    case Encoding::Utf8Bom: return u"UTF-8（带 BOM）"_qs;
    case Encoding::Gb18030: return u"GB18030"_qs;
    }
    return {};
}

namespace {
bool decodeStrict(QStringDecoder& d, QByteArrayView bytes, QString& out)
{
    // The conversion runs when the result is assigned to a QString, so the error flag means
    // something only after this line.
    out = d.decode(bytes);
    return d.isValid() && !d.hasError();
}
} // namespace

Decoded decode(const QByteArray& bytes)
{
    static const QString refused = u"无法识别文件的编码：只能导入 UTF-8 或 GB18030 编码的 CSV 文件（%1）。"_qs;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw DbError(refused.arg(u"这是 UTF-16 文件，请另存为 UTF-8 的 CSV"_qs));
    // No text file of either encoding holds a NUL byte.
    if (bytes.contains('\0')) throw DbError(refused.arg(u"文件中有二进制数据"_qs));
    Decoded r;
    // The byte order mark is handled here: the decoder must keep a U+FEFF
    // that belongs to the text after it.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Once the mark is found there is no fallback to GB18030: bad bytes after it refuse the file.
    if (bytes.startsWith(kBom)) {
        if (!decodeStrict(utf8, QByteArrayView(bytes).sliced(3), r.text))
            throw DbError(refused.arg(u"文件以 UTF-8 标记开头，但内容不是有效的 UTF-8"_qs));
        r.encoding = Encoding::Utf8Bom;
        return r;
    }
    // UTF-8 goes first because its byte rules are strict, while GB18030 accepts many byte pairs
    // found in UTF-8 text and would turn them into wrong characters. Plain ASCII ends here too.
    // What a failed try leaves in r.text is overwritten by the GB18030 try.
    if (decodeStrict(utf8, bytes, r.text)) return r;
    // GB18030 comes through Qt's ICU converters.
    QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
    if (!gb.isValid()) throw DbError(refused.arg(u"本机的 Qt 不支持 GB18030"_qs));
    if (!decodeStrict(gb, bytes, r.text)) throw DbError(refused.arg(u"内容既不是 UTF-8 也不是 GB18030"_qs));
    r.encoding = Encoding::Gb18030;
    return r;
}

std::vector<Record> parse(const QString& text)
{
    std::vector<Record> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // A line break at i: CRLF, LF or CR; returns its length (0 when none).
    auto breakAt = [&](qsizetype p) -> int {
        if (p >= n) return 0;
        const QChar c = text.at(p);
        if (c == u'\n') return 1;
        if (c == u'\r') return (p + 1 < n && text.at(p + 1) == u'\n') ? 2 : 1;
        return 0;
    };
    while (i < n) {
        if (const int b = breakAt(i)) { // an empty line is no record
            i += b;
            ++line;
            continue;
        }
        Record rec;
        // A quoted field can span lines and move the counter on, so the record keeps the number it
        // started with.
        rec.line = line;
        for (;;) {
            QString field;
            // A quote opens a quoted field only as its very first character; after a leading space
            // it is refused in the other branch.
            if (i < n && text.at(i) == u'"') {
                const int startLine = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        throw DbError(u"第 %1 行：引号没有结束（从这一行开始的带引号的内容一直到文件末尾都没有闭合）"_qs.arg(startLine));
                    const QChar c = text.at(i);
                    if (c == u'"') {
                        if (i + 1 < n && text.at(i + 1) == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Breaks inside quotes are kept as they are but still counted, so later
                    // messages give the right line.
                    if (const int b = breakAt(i)) {
                        field += text.mid(i, b);
                        i += b;
                        ++line;
                        continue;
                    }
                    field += c;
                    ++i;
                }
                if (i < n && text.at(i) != u',' && !breakAt(i))
                    throw DbError(u"第 %1 行：右引号后面应当是逗号或换行"_qs.arg(line));
            } else {
                const qsizetype start = i;
                while (i < n && text.at(i) != u',' && !breakAt(i)) {
                    if (text.at(i) == u'"')
                        throw DbError(u"第 %1 行：未加引号的内容中不能有引号（含引号的内容须整个放在引号中，引号写两次）"_qs.arg(line));
                    ++i;
                }
                field = text.mid(start, i - start);
            }
            rec.fields << field;
            // After a comma the loop runs again even at the end of the text: "a," gives two
            // fields, the second one empty.
            if (i < n && text.at(i) == u',') {
                ++i;
                continue;
            }
            break;
        }
        out.push_back(std::move(rec));
        if (const int b = breakAt(i)) {
            i += b;
            ++line;
        }
    }
    return out;
}

namespace {
bool isTrigger(char16_t c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r'; }

char16_t code(QChar c) { return c.unicode(); }
// Where char is signed, the cast keeps byte 0xE4 at 0x00E4 instead of 0xFFE4.
char16_t code(char c) { return char16_t(static_cast<unsigned char>(c)); }

// Apostrophes, then a character a spreadsheet starts a formula with; for
// UTF-16 texts and for UTF-8 bytes alike (all of those are ASCII).
template <class Text>
bool apostrophesThenTrigger(const Text& s, qsizetype from)
{
    qsizetype i = from;
    while (i < s.size() && code(s[i]) == u'\'') ++i;
    return i < s.size() && isTrigger(code(s[i]));
}
} // namespace

// Quotes the field only if it holds a comma, a quote or a line break. The guard apostrophe goes
// inside the quotes, so a reader gets it back as part of the value: =1,2 becomes "'=1,2".
void appendField(QByteArray& out, QByteArrayView utf8, bool guard)
{
    const bool apostrophe = guard && apostrophesThenTrigger(utf8, 0);
    bool quote = false;
    for (char c : utf8)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    if (quote) out += '"';
    if (apostrophe) out += '\'';
    if (!quote) {
        out += utf8;
    } else {
        qsizetype from = 0;
        for (qsizetype i = 0; i < utf8.size(); ++i)
            if (utf8[i] == '"') {
                // Each run is copied up to and including its quote, then the quote is doubled: a"b
                // is written as a" then " then b.
                out += utf8.sliced(from, i + 1 - from);
                out += '"';
                from = i + 1;
            }
        out += utf8.sliced(from);
        out += '"';
    }
}

void endRecord(QByteArray& out) { out += "\r\n"; }

void appendRecord(QByteArray& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        appendField(out, fields[i].toUtf8());
    }
    endRecord(out);
}

QString guardFormula(const QString& cell)
{
    // Leading apostrophes count as well, so that unguardFormula can undo this exactly: =1 becomes
    // '=1, and '=1 becomes ''=1.
    return apostrophesThenTrigger(cell, 0) ? u'\'' + cell : cell;
}

QString unguardFormula(const QString& cell)
{
    // Takes off one apostrophe, and only before further apostrophes and a trigger; a plain 'abc
    // stays whole.
    if (cell.startsWith(u'\'') && apostrophesThenTrigger(cell, 1)) return cell.mid(1);
    return cell;
}

} // namespace csv
