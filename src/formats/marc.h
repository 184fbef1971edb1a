#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// MARC records as YAZ decodes them (ISO 2709 or MARCXML; MARC-8, UTF-8 or
// GB18030), and their mapping to a book. A MARC file or a server's answer
// is untrusted input: every failure is a DbError with a Chinese text that
// names the record by its position.
namespace marc {

enum class Format { Detect, Iso2709, MarcXml };
enum class Flavour { Detect, Marc21, Unimarc };
enum class Encoding { Detect, Utf8, Marc8, Gb18030 };

// The names used on the command line and in the settings
// ("iso2709", "marcxml", "marc21", "unimarc", "utf-8", "marc-8", "gb18030").
bool parseFormat(const QString& name, Format& out);
bool parseFlavour(const QString& name, Flavour& out);
bool parseEncoding(const QString& name, Encoding& out);
QString flavourName(Flavour f);
QString encodingName(Encoding e);

struct Subfield {
    char code = 0;
    QString value;
};

struct Field {
    QString tag;
    char ind1 = ' ';
    char ind2 = ' ';
    QString data; // a control field's content (tags 001-009)
    std::vector<Subfield> subfields;
    // The first subfield with this code, or empty.
    QString sub(char code) const;
};

struct Record {
    QString leader;
    std::vector<Field> fields;
    // The first field with this tag, or nullptr.
    const Field* field(const char* tag) const;
    std::vector<const Field*> all(const char* tag) const;
    // 001, or empty.
    QString controlNumber() const;
    Flavour flavour = Flavour::Marc21; // as given or detected
    // Why its content cannot be taken (a byte its encoding cannot have, a
    // NUL, too many fields), or empty. Such a record holds only its 001, to
    // be named by; map() refuses it.
    QString invalid;
};

// The most bytes one MARCXML record may take (ISO 2709 cannot take more
// than 99,999), and a whole MARC file.
inline constexpr qint64 kMaxRecordBytes = 1024 * 1024;
inline constexpr qint64 kMaxFileBytes = 1024LL * 1024 * 1024;

// The bytes of a MARC file, read, never mapped: a file cut short while it
// is read is "文件在导入中被改动…" (a mapped one would be a SIGBUS), and a
// pipe or a FIFO is read as the stream it is. Throws DbError.
QByteArray readFile(const QString& path);

// The most fields a record may have: more is no book but a broken or
// hostile record.
inline constexpr int kMaxFields = 10000;

// Reads the records of a file or a server's answer one by one; the bytes
// must outlive the reader. The format is detected from the first byte
// that is not white space when not given ('<' is XML). An XML document with
// a DTD is refused, and no external entity is ever loaded.
class Reader {
public:
    Reader(QByteArrayView bytes, Format format = Format::Detect, Flavour flavour = Flavour::Detect,
           Encoding encoding = Encoding::Detect);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Format format() const;
    // The next record; false at the end. Throws DbError for a record that
    // cannot be read (its position is position()).
    bool next(Record& out);
    // The 1-based position of the record read last (or being read).
    int position() const;
    // How far into the bytes the reader is, for progress.
    qint64 offset() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Sends what YAZ logs and what libxml2 reports (both write to standard
// error by default, with the bytes a server or a file sent them) through
// our own handlers: at most a few lines, escaped as textrules::escaped()
// does. Done on the first record read; the search process calls it first.
void routeLibraryMessages();

// UNIMARC when field 200 is there and 245 is not.
Flavour detectFlavour(const Record& r);

// Removes the ISBD punctuation at the end of a value: " /", " :", " ;",
// " =", "," and a final "." that does not end an initial ("Smith, J.").
QString stripIsbd(const QString& value);

// What a record says about a book, as the library stores it.
struct Book {
    QString title;
    QString author;
    QString publisher;
    QString date;       // YYYY-01-01, or empty when the record has no year
    // The publication date as the record gives it ("[49 i.e. 1974]",
    // "19uu") when the year was read from anything but four digits in
    // 008/07-10 (or 210 $d), so that what the stored date rounds off is kept.
    QString dateGiven;
    QString isbn;       // normalised ISBN-13, or empty
    QString callNumber; // 索书号
    // The 中图法 class the record names (MARC 21 084 $2 clc; CNMARC 690,
    // else 093), or empty: the title's 分类号 even when the 索书号 does not
    // read as one (a 书次号 of letters, I242.4/C123).
    QString classNumber;
    QString price;      // as printed, e.g. "CNY45.00"
    QStringList barcodes;  // one per copy (holdings), in the record's order
    QStringList warnings;  // e.g. an invalid ISBN that was left out
    // How many of the values taken had a TAB, CR or LF (or a run of them)
    // that became one space: a title is one line.
    int spaced = 0;
};

// The earliest year a publication date names, as four digits, or empty:
// a four-digit year, also in brackets, after "c" or "p", or the one after
// "i.e." ("[49 i.e. 1974]" -> 1974); else a partial year ("[19--]",
// "[199-?]", "19uu") as its earliest year.
QString yearOf(const QString& text);

Book map(const Record& r);

} // namespace marc
