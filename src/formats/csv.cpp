#include "csv.h"
#include "dberror.h"

#include <QStringDecoder>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(csv)
};
} // namespace

namespace csv {

QString encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return u"UTF-8"_s;
    case Encoding::Utf8Bom: return Texts::tr("UTF-8（带 BOM）");
    case Encoding::Gb18030: return u"GB18030"_s;
    }
    return {};
}

namespace {
const QString& refusedText()
{
    static const QString t = Texts::tr("无法识别文件的编码：只能导入 UTF-8 或 GB18030 编码的 CSV 文件（%1）。");
    return t;
}

// How one line's bytes read as UTF-8: not at all, plain ASCII, or with
// multi-byte characters (and whether one of them takes three bytes or
// more, as every Chinese character does). Overlong forms, surrogates and
// code points beyond U+10FFFF are no UTF-8, as for Qt's decoder.
enum class Utf8Line { Invalid, Ascii, TwoByte, Wide };
Utf8Line utf8Line(const unsigned char* p, const unsigned char* e)
{
    Utf8Line kind = Utf8Line::Ascii;
    while (p < e) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else return Utf8Line::Invalid;
        if (e - p < len || p[1] < lo || p[1] > hi) return Utf8Line::Invalid;
        for (int k = 2; k < len; ++k)
            if ((p[k] & 0xC0) != 0x80) return Utf8Line::Invalid;
        if (len >= 3) kind = Utf8Line::Wide;
        else if (kind == Utf8Line::Ascii) kind = Utf8Line::TwoByte;
        p += len;
    }
    return kind;
}

// Made in place, since a decoder is neither copied nor moved here.
void makeUtf8Decoder(std::optional<QStringDecoder>& d)
{
    // Stateless and without dropping a leading U+FEFF: the mark itself is
    // handled by detect, and a U+FEFF after it belongs to the text.
    d.emplace(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}
void makeGbDecoder(std::optional<QStringDecoder>& d)
{
    // GB18030 comes through Qt's ICU converters.
    d.emplace("GB18030", QStringConverter::Flag::Stateless);
    if (!d->isValid()) throw DbError(refusedText().arg(Texts::tr("本机的 Qt 不支持 GB18030")));
}
} // namespace

Detected detect(QByteArrayView bytes)
{
    const QString& refused = refusedText();
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw DbError(refused.arg(Texts::tr("这是 UTF-16 文件，请另存为 UTF-8 的 CSV")));
    // No text file of either encoding holds a NUL byte.
    if (bytes.contains('\0')) throw DbError(refused.arg(Texts::tr("文件中有二进制数据")));
    Detected d;
    const bool bom = bytes.startsWith(kBom);
    if (bom) d.textStart = 3;

    // Line by line: a file whose lines are all UTF-8 is UTF-8. Otherwise it
    // is GB18030, which accepts almost any bytes, so a line that reads as
    // UTF-8 Chinese there is a row saved in the other encoding.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    int line = 1, firstOther = 0, firstWide = 0;
    std::optional<QStringDecoder> gb; // made at the first line that is no UTF-8
    for (qsizetype start = d.textStart; start <= n;) {
        qsizetype end = start;
        while (end < n && data[end] != '\n' && data[end] != '\r') ++end;
        const Utf8Line kind = utf8Line(data + start, data + end);
        if (kind == Utf8Line::Invalid) {
            if (bom)
                throw DbError(refused.arg(Texts::tr("文件以 UTF-8 标记开头，但第 %1 行不是有效的 UTF-8（可能是 GB18030）。"
                                          "请把整个文件另存为 UTF-8 的 CSV").arg(line)));
            if (!firstOther) firstOther = line;
            if (!gb) makeGbDecoder(gb);
            // The decoding happens when the result becomes a QString.
            const QString decoded = gb->decode(bytes.sliced(start, end - start));
            if (gb->hasError()) throw DbError(refused.arg(Texts::tr("第 %1 行的内容既不是 UTF-8 也不是 GB18030").arg(line)));
        } else if (kind == Utf8Line::Wide && !firstWide) {
            firstWide = line;
        }
        if (end >= n) break;
        start = end + ((data[end] == '\r' && end + 1 < n && data[end + 1] == '\n') ? 2 : 1);
        ++line;
    }
    if (!firstOther) {
        d.encoding = bom ? Encoding::Utf8Bom : Encoding::Utf8;
        return d;
    }
    if (firstWide) {
        const bool utf8First = firstWide < firstOther;
        throw DbError(Texts::tr("文件混用了两种编码：第 %1 行是 %2，第 %3 行却是 %4。一个 CSV 文件只能整个是 UTF-8 或整个是 GB18030；"
                      "请用电子表格程序把它另存为其中一种编码，再导入。")
                          .arg(std::min(firstWide, firstOther))
                          .arg(utf8First ? u"UTF-8"_s : u"GB18030"_s)
                          .arg(std::max(firstWide, firstOther))
                          .arg(utf8First ? u"GB18030"_s : u"UTF-8"_s));
    }
    d.encoding = Encoding::Gb18030;
    return d;
}

Decoded decode(const QByteArray& bytes)
{
    const Detected d = detect(bytes);
    Decoded r;
    r.encoding = d.encoding;
    const QByteArrayView text = QByteArrayView(bytes).sliced(d.textStart);
    std::optional<QStringDecoder> decoder;
    if (d.encoding == Encoding::Gb18030) makeGbDecoder(decoder);
    else makeUtf8Decoder(decoder);
    r.text = decoder->decode(text);
    return r;
}

namespace {
// A line break at p: CRLF, LF or CR; its length (0 when none).
int breakAt(const QString& text, qsizetype p)
{
    if (p >= text.size()) return 0;
    const QChar c = text.at(p);
    if (c == u'\n') return 1;
    if (c == u'\r') return (p + 1 < text.size() && text.at(p + 1) == u'\n') ? 2 : 1;
    return 0;
}

// The fields of the record that starts at i, up to the line break that
// ends it (outside quotes) or the end of the text.
void parseFields(const QString& text, qsizetype& i, int& line, Record& rec)
{
    const qsizetype n = text.size();
    for (;;) {
        QString field;
        if (i < n && text.at(i) == u'"') {
            const int startLine = line;
            ++i;
            for (;;) {
                if (i >= n)
                    throw DbError(Texts::tr("第 %1 行：引号没有结束（从这一行开始的带引号的内容一直到文件末尾都没有闭合）").arg(startLine));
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
                if (const int b = breakAt(text, i)) {
                    field += text.mid(i, b);
                    i += b;
                    ++line;
                    continue;
                }
                field += c;
                ++i;
            }
            if (i < n && text.at(i) != u',' && !breakAt(text, i))
                throw DbError(Texts::tr("第 %1 行：右引号后面应当是逗号或换行").arg(line));
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i) != u',' && !breakAt(text, i)) {
                if (text.at(i) == u'"')
                    throw DbError(Texts::tr("第 %1 行：未加引号的内容中不能有引号（含引号的内容须整个放在引号中，引号写两次）").arg(line));
                ++i;
            }
            field = text.mid(start, i - start);
        }
        rec.fields << field;
        if (i < n && text.at(i) == u',') {
            ++i;
            continue;
        }
        return;
    }
}
} // namespace

std::vector<Record> parse(const QString& text)
{
    std::vector<Record> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        if (const int b = breakAt(text, i)) { // an empty line is no record
            i += b;
            ++line;
            continue;
        }
        Record rec;
        rec.line = line;
        parseFields(text, i, line, rec);
        out.push_back(std::move(rec));
        if (const int b = breakAt(text, i)) {
            i += b;
            ++line;
        }
    }
    return out;
}

Reader::Reader(QByteArrayView bytes, const Detected& detected)
    : bytes_(bytes), pos_(detected.textStart), encoding_(detected.encoding)
{
}

bool Reader::next(Record& rec)
{
    const char* data = bytes_.data();
    const qsizetype n = bytes_.size();
    auto breakLength = [&](qsizetype p) -> int {
        if (p >= n) return 0;
        if (data[p] == '\n') return 1;
        if (data[p] == '\r') return (p + 1 < n && data[p + 1] == '\n') ? 2 : 1;
        return 0;
    };
    while (const int b = breakLength(pos_)) { // empty lines are no records
        pos_ += b;
        ++line_;
    }
    if (pos_ >= n) return false;
    // The record's bytes: quotes, commas and line breaks are ASCII, and no
    // byte of a multi-byte character in UTF-8 or GB18030 is one of them.
    const qsizetype start = pos_;
    bool quoted = false;
    while (pos_ < n) {
        const char c = data[pos_];
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) break;
        ++pos_;
    }
    const QByteArrayView bytes = bytes_.sliced(start, pos_ - start);
    if (!decoder_) {
        if (encoding_ == Encoding::Gb18030) makeGbDecoder(decoder_);
        else makeUtf8Decoder(decoder_);
    }
    text_ = decoder_->decode(bytes);
    rec.line = line_;
    rec.fields.clear();
    qsizetype i = 0;
    parseFields(text_, i, line_, rec);
    pos_ += breakLength(pos_);
    ++line_;
    return true;
}

namespace {
bool isTrigger(char16_t c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r'; }

char16_t code(QChar c) { return c.unicode(); }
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
    return apostrophesThenTrigger(cell, 0) ? u'\'' + cell : cell;
}

QString unguardFormula(const QString& cell)
{
    if (cell.startsWith(u'\'') && apostrophesThenTrigger(cell, 1)) return cell.mid(1);
    return cell;
}

} // namespace csv
