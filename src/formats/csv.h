#pragma once
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>
#include <vector>

// Comma-separated values as RFC 4180 writes them, read from and written to
// the files librarians trade with spreadsheet programs.
namespace csv {

enum class Encoding { Utf8, Utf8Bom, Gb18030 };
QString encodingName(Encoding e);

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8;
};
// UTF-8 (with or without a byte order mark) or GB18030, which Chinese
// spreadsheet programs save; anything else (UTF-16, binary data, bytes
// that are neither, the two mixed) throws DbError with a message that
// says so. The whole text at once: see Reader for large files.
Decoded decode(const QByteArray& bytes);

// The encoding of a whole file, every line checked against it: UTF-8
// throughout (after a byte order mark, or without one) or GB18030
// throughout. A file that mixes the two, in either direction, is refused
// naming the first line of each; so is a line of neither. textStart is
// where the text begins (after the mark).
struct Detected {
    Encoding encoding = Encoding::Utf8;
    qsizetype textStart = 0;
};
Detected detect(QByteArrayView bytes);

struct Record {
    int line = 0; // the line of the file on which the record starts (1-based)
    QStringList fields;
};
// Quoted fields may hold commas, doubled quotes and line breaks; records
// end with CRLF, LF or a lone CR, the last one may lack it. Empty lines
// are no records. A quote that is never closed, or text after a closing
// quote, throws DbError naming the line.
std::vector<Record> parse(const QString& text);

// The same records as parse(decode(bytes).text), read one at a time from
// the file's bytes, so that a large file is never held decoded as a whole.
// `bytes` must outlive the reader; `detected` is detect(bytes).
class Reader {
public:
    Reader(QByteArrayView bytes, const Detected& detected);
    // The next record; false at the end. Throws DbError as parse does.
    bool next(Record& rec);
    // Bytes read so far, for progress.
    qsizetype position() const { return pos_; }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
    int line_ = 1;
    Encoding encoding_;
    std::optional<QStringDecoder> decoder_;
    QString text_;
};

// The writer works in UTF-8 bytes: an export of a large table never holds
// its text twice. A field is quoted when it holds a comma, a quote or a
// line break, and its quotes are doubled; `guard` adds the formula guard
// below. Records end with CRLF.
void appendField(QByteArray& out, QByteArrayView utf8, bool guard = false);
void endRecord(QByteArray& out);
// One record of texts, none guarded.
void appendRecord(QByteArray& out, const QStringList& fields);

// The UTF-8 byte order mark, so that spreadsheet programs read Chinese.
inline constexpr char kBom[] = "\xEF\xBB\xBF";

// A text cell that a spreadsheet would run as a formula (it begins with
// = + - @, a tab or a carriage return) is written with a leading
// apostrophe. So that every text survives the way back, a text that is
// already apostrophes followed by such a character gets one more; reading
// removes exactly one.
QString guardFormula(const QString& cell);
QString unguardFormula(const QString& cell);

} // namespace csv
