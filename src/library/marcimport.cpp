/*
 * Turns a MARC file into books of the library in two stages. prepare reads and checks each record
 * and gathers the accepted copies, the warnings and the skipped records in a Plan; write then adds
 * the plan's books in one transaction. rejectedFile cuts the skipped records out of the file again
 * by the positions and offsets kept in the plan, so it needs the same bytes that prepare read. The
 * check for duplicate numbers rests on what prepare loaded at its start, not on the state at the
 * time of write.
 */
#include "marcimport.h"
#include "books.h"
#include "rights.h"
#include "rowrules.h"
#include "values.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <cstring>
#include <map>
#include <string_view>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Sets the context under which this file's strings are looked up in the translations; under
// another name the existing translations would no longer be found.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(marcimport)
};
} // namespace

namespace marcimport {

namespace {
const QString kBooks = u"书籍信息"_data;

// A refusal, ended as a sentence, and that nothing was written.
QString nothingWritten(const QString& why)
{
    // The reason may already end in "。", as most refusals here do, so the mark is added only where
    // it is missing.
    return why + (why.endsWith(u'。') ? QString() : Texts::tr("。")) + Texts::tr("没有导入任何记录。");
}
} // namespace

Plan prepare(Connection& conn, QByteArrayView bytes, const Options& options, const Progress& progress)
{
    const QString category = values::trimSpaces(options.category);
    if (category.isEmpty()) throw DbError(Texts::tr("请给出图书类别。"));
    const QVariant categoryNo = conn.scalar(u"select 种类编号 from 图书类别 where 类别名称 = ?"_data, {category});
    if (!categoryNo.isValid())
        throw DbError(Texts::tr("图书类别“%1”不存在：请先添加这个类别。").arg(category));
    // A null prefix means none was chosen and falls back to the category's number; an empty but
    // non-null prefix is kept as it is.
    const QString prefix = options.prefix.isNull() ? values::trimSpaces(categoryNo.toString()) : options.prefix;

    // Holds the library's numbers and, as records are accepted, those of the file too, so one
    // lookup finds both kinds of duplicate.
    QSet<QString> taken;
    int largest = 0; // of the numbers that are the prefix and six digits
    {
        Statement st(conn, u"select 书籍编号 from 书籍信息"_data);
        while (st.step()) {
            const QString no = st.value(0).toString();
            taken.insert(no);
            largest = std::max(largest, bookdetails::numberOf(no, prefix));
        }
    }
    // ISBN -> the first record of this file that had it. Whether books of
    // the library have it is asked once per ISBN, after the records are
    // read, in one snapshot: not a lock of the file per record.
    QHash<QString, QString> isbnSeen;
    struct IsbnNote {
        qsizetype at; // the warning's place among the record's warnings
        QString where, isbn;
        bool repeated; // an earlier record of the file had it
    };
    std::vector<IsbnNote> isbnNotes;
    // Taken once, so all books of one import carry the same date even when it runs past midnight.
    const QString today = values::formatDate(QDate::currentDate());

    Plan plan;
    marc::Reader reader(bytes, options.format, options.flavour, options.encoding);
    plan.format = reader.format();
    marc::Record record;
    const qint64 total = bytes.size();
    qint64 lastReport = 0;
    QStringList undated; // without a year to give them: named all at once
    bool undatedMarc21 = false, undatedUnimarc = false;
    std::vector<Book> books; // of the record at hand
    QStringList added;       // its numbers, taken back when the record is refused
    for (;;) {
        // Offsets before and after next() enclose the record together with any bytes the reader
        // stepped over; rejectedFile trims those later.
        const qint64 before = reader.offset();
        try {
            if (!reader.next(record)) break;
        } catch (const DbError& e) {
            // A record that cannot be read stops the import even with skipInvalid, whereas a
            // failure of marc::map below only refuses that one record.
            throw DbError(nothingWritten(e.description()));
        }
        ++plan.records;
        const QString id = record.controlNumber();
        const QString where = id.isEmpty() ? Texts::tr("第 %1 条记录").arg(reader.position())
                                           : Texts::tr("第 %1 条记录（001 %2）").arg(reader.position()).arg(id.left(40));
        const bool unimarc = record.flavour == marc::Flavour::Unimarc;
        books.clear();
        added.clear();
        bool noYear = false, givenYear = false;
        const qsizetype warningsBefore = plan.warnings.size();
        // Why the record cannot be a book, or empty; `books` holds its copies.
        const QString why = [&]() -> QString {
            marc::Book b;
            try {
                b = marc::map(record);
            } catch (const DbError& e) {
                return e.description();
            }
            if (b.title.isEmpty()) return unimarc ? Texts::tr("没有书名（200 $a）。") : Texts::tr("没有书名（245 $a）。");
            QString note = b.dateGiven.isEmpty() ? QString() : Texts::tr("出版年：%1").arg(b.dateGiven);
            if (b.date.isEmpty()) {
                // Zero or less means that no substitute year was given. noYear marks this refusal
                // apart from the others, because such records are reported together.
                if (options.undatedYear <= 0) {
                    noYear = true;
                    return unimarc ? Texts::tr("没有出版年（210 $d）。") : Texts::tr("没有出版年（008/07-10、264 或 260 $c）。");
                }
                // Padded to four digits: 1985 gives "1985-01-01" and 850 gives "0850-01-01".
                b.date = u"%1-01-01"_s.arg(options.undatedYear, 4, 10, QChar(u'0'));
                givenYear = true;
                // The note keeps what the record itself said, so the made-up year can still be
                // told from a real one.
                note = b.dateGiven.isEmpty() ? Texts::tr("出版年不详，导入时定为 %1 年").arg(options.undatedYear)
                                             : Texts::tr("出版年：%1（不详，导入时定为 %2 年）").arg(b.dateGiven).arg(options.undatedYear);
            }
            QStringList numbers = b.barcodes;
            if (numbers.isEmpty()) {
                try {
                    // largest rises only when a record is accepted, so a refused one uses up no
                    // number: with largest at 41, the record tries 42, and if it is refused the
                    // next record without barcodes tries 42 again.
                    numbers << bookdetails::numbered(prefix, largest + 1);
                } catch (const DbError& e) {
                    return e.description();
                }
            }
            for (const QString& no : numbers) {
                // Also catches a barcode repeated within one record, since each copy's number
                // enters taken before the next copy is looked at.
                if (taken.contains(no)) return Texts::tr("书籍编号“%1”已经存在。").arg(no);
                // The values stand in the column order of 书籍信息, ending with the on-loan flag; the
                // row stored is the checked form in c.values, not this list.
                const QStringList typed{no, b.title, category, b.author, b.publisher, b.date, today, u"否"_data};
                const rowrules::Checked c = rowrules::check(kBooks, typed, {});
                if (c.refusal) return c.refusal->message;
                Book out;
                out.row = c.values;
                out.record = int(reader.position());
                // The title's year as the record gives it ("19uu", "[c1974]").
                out.year = b.dateGiven.isEmpty() ? b.date.left(4) : b.dateGiven.left(40);
                out.classNumber = b.classNumber;
                QString field;
                const QString bad = bookdetails::check({b.isbn, b.callNumber, b.price, {}, note}, out.details, &field);
                if (!bad.isEmpty()) return Texts::tr("%1：%2").arg(field, bad);
                taken.insert(no);
                added << no;
                books.push_back(std::move(out));
            }
            // Reached only when every copy has passed, so a refused record adds no warnings and is
            // never named as the first holder of an ISBN.
            for (const QString& w : b.warnings) plan.warnings << Texts::tr("%1：%2").arg(where, w);
            if (!b.isbn.isEmpty()) {
                const bool repeated = isbnSeen.contains(b.isbn);
                if (!repeated) isbnSeen.insert(b.isbn, where);
                // The record's own warnings are already in the list, so its size is the place just
                // after them. There is one note per record, however many copies it has.
                isbnNotes.push_back({plan.warnings.size(), where, b.isbn, repeated});
            }
            plan.spaced += b.spaced;
            return {};
        }();
        if (why.isEmpty()) {
            // Barcodes count here as well, so numbers given out later continue after any accepted
            // barcode that has the same prefix and form.
            for (const QString& no : added) largest = std::max(largest, bookdetails::numberOf(no, prefix));
            for (Book& b : books) plan.books.push_back(std::move(b));
            if (givenYear) ++plan.undated;
        } else {
            // added lists only numbers this record put in, so one that belongs to the library or
            // an earlier record stays taken. With barcodes A, B, A the second A refuses the
            // record, and both A and B become free again.
            for (const QString& no : added) taken.remove(no);
            plan.warnings.resize(warningsBefore);
            const QString reason = Texts::tr("%1：%2").arg(where, why);
            // A refused record is kept aside when skipping is on. Otherwise a missing year is only
            // noted, so that the final message can name all such records, and any other reason
            // ends the import here.
            if (options.skipInvalid)
                plan.rejected.push_back({reader.position(), id, reason, noYear, before, reader.offset()});
            else if (noYear) {
                undated << where;
                (unimarc ? undatedUnimarc : undatedMarc21) = true;
            }
            else
                throw DbError(nothingWritten(reason));
        }
        // Reports after at least a 200th of the file, so about 200 times at most: every 5001 bytes
        // or more for 1,000,000 bytes. The added 1 keeps the step above zero for tiny files.
        if (progress && reader.offset() - lastReport >= total / 200 + 1) {
            lastReport = reader.offset();
            if (!progress(lastReport, total)) throw DbError(Texts::tr("导入已取消，没有写入任何记录。"));
        }
    }
    if (!undated.isEmpty())
        throw DbError(Texts::tr("有 %1 条记录没有出版年（%2）：%3。没有导入任何记录。\n"
                      "用 --undated-year 年份 给这些记录定一个出版年，或用 --skip-invalid 文件 把它们写入那个文件、"
                      "导入其余的记录。").arg(undated.size())
                          .arg(!undatedUnimarc ? Texts::tr("008/07-10、264 或 260 $c")
                               : undatedMarc21 ? Texts::tr("008/07-10、264 或 260 $c，210 $d")
                                               : u"210 $d"_s,
                               undated.join(Texts::tr("、"))));
    // records counts refused records too, so a file whose records were all skipped passes here and
    // gives a plan without books.
    if (plan.records == 0) throw DbError(Texts::tr("文件里没有 MARC 记录。"));
    if (!isbnNotes.empty()) {
        QHash<QString, QStringList> held;
        {
            ReadSnapshot snapshot(conn);
            for (auto it = isbnSeen.cbegin(); it != isbnSeen.cend(); ++it)
                if (QStringList books = bookdetails::booksWithIsbn(conn, it.key()); !books.isEmpty())
                    held.insert(it.key(), std::move(books));
        }
        // Each record's ISBN warning goes back where it was due, after the
        // record's own warnings.
        QStringList all;
        all.reserve(plan.warnings.size() + qsizetype(isbnNotes.size()));
        // Merges two lists that are both in file order. With warnings w0, w1, w2 and a note at 2
        // the result is w0, w1, note, w2. A note without text copies nothing; the next note or the
        // loop at the end brings its warnings over.
        qsizetype next = 0;
        for (const IsbnNote& n : isbnNotes) {
            const auto books = held.constFind(n.isbn);
            QString text;
            // A match in the library goes before a repeat within the file, and at most five of the
            // books are named.
            if (books != held.cend())
                text = Texts::tr("%1：ISBN %2 已有书籍 %3（仍然导入）").arg(n.where, n.isbn, books->mid(0, 5).join(Texts::tr("、")));
            else if (n.repeated)
                text = Texts::tr("%1：ISBN %2 与%3相同（仍然导入）").arg(n.where, n.isbn, isbnSeen.value(n.isbn));
            else
                continue;
            while (next < n.at) all << plan.warnings.at(next++);
            all << std::move(text);
        }
        while (next < plan.warnings.size()) all << plan.warnings.at(next++);
        plan.warnings = std::move(all);
    }
    // The result is ignored: this call only reports completion and can no longer cancel.
    if (progress) progress(total, total);
    return plan;
}

void write(Connection& conn, const Plan& plan, const Progress& progress)
{
    rights::require(conn, rights::Action::ImportMarc);
    const qint64 total = qint64(plan.books.size());
    // One report per hundredth, but at least 1, which also keeps the remainder below from dividing
    // by zero, and at most 1000: 50 books give 1, 5000 give 50, 500000 give 1000.
    const qint64 step = std::max<qint64>(1, std::min<qint64>(total / 100, 1000));
    // Opened after the rights check. Cancelling or a failing row throws before commit, and the
    // import relies on the transaction being rolled back then.
    Transaction tx(conn);
    // One record is one title, each of its holdings a copy; the terms of
    // every book at once, in the index's order.
    books::Batch batch(conn, 0);
    for (qint64 i = 0; i < total; ++i) {
        const Book& b = plan.books[size_t(i)];
        books::Extra extra;
        extra.details = b.details;
        extra.year = b.year;
        extra.classNumber = b.classNumber;
        batch.add(b.row, extra, b.record);
        if (progress && (i + 1) % step == 0 && !progress(i + 1, total)) throw DbError(Texts::tr("导入已取消，没有写入任何记录。"));
    }
    // Has to come before the commit, so that whatever the batch still holds is written in the same
    // transaction.
    batch.flush();
    tx.commit();
    if (progress) progress(total, total);
}

QString spacedNote(int fields)
{
    return fields > 0 ? Texts::tr("有 %1 个字段中的制表符或换行已换成空格").arg(fields) : QString();
}

namespace {
// A half-open range of bytes: `to` is one past the closing ">". In "<c><record>x</record></c>" the
// record is 3 to 21.
struct Span {
    qsizetype from = 0, to = 0;
};

// The places of the MARCXML records (elements named "record", in any
// namespace) in the document's bytes, in the order the reader meets them.
// The reader has already parsed the document, so a plain scan of the tags
// suffices: comments, CDATA, processing instructions and quoted attribute
// values are stepped over.
std::vector<Span> xmlRecords(std::string_view b)
{
    std::vector<Span> out;
    const qsizetype n = qsizetype(b.size());
    // Start of the record element being scanned, or -1 outside one.
    qsizetype open = -1;
    // Returns the place after the end mark, or n when it is missing, which ends the scan.
    auto skipTo = [&](qsizetype from, std::string_view end) -> qsizetype {
        const size_t at = b.find(end, size_t(from));
        return at == std::string_view::npos ? n : qsizetype(at + end.size());
    };
    for (qsizetype i = 0; i < n;) {
        if (b[size_t(i)] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = b.substr(size_t(i));
        // Comments and CDATA are tested before the general "<!", which would stop at the first ">"
        // inside them and take their content for tags.
        if (rest.starts_with("<!--")) { i = skipTo(i + 4, "-->"); continue; }
        if (rest.starts_with("<![CDATA[")) { i = skipTo(i + 9, "]]>"); continue; }
        if (rest.starts_with("<?")) { i = skipTo(i + 2, "?>"); continue; }
        if (rest.starts_with("<!")) { i = skipTo(i + 2, ">"); continue; }
        qsizetype j = i + 1;
        const bool closing = j < n && b[size_t(j)] == '/';
        if (closing) ++j;
        const qsizetype nameStart = j;
        while (j < n && b[size_t(j)] && !std::strchr(" \t\r\n/>", b[size_t(j)])) ++j;
        std::string_view name = b.substr(size_t(nameStart), size_t(j - nameStart));
        // Drops a namespace prefix, so "marc:record" counts as "record".
        if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) name = name.substr(colon + 1);
        char quote = 0;
        for (; j < n; ++j) {
            const char c = b[size_t(j)];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        // A tag that never closes ends the scan; the records found so far are kept.
        if (j >= n) break;
        if (name == "record") {
            // A self-closing element has no end tag to wait for, so it is a whole span by itself
            // and keeps the later positions in step with the reader's.
            const bool empty = b[size_t(j - 1)] == '/';
            if (!closing && open < 0) {
                if (empty) out.push_back({i, j + 1});
                else open = i;
            } else if (closing && open >= 0) {
                out.push_back({open, j + 1});
                open = -1;
            }
        }
        i = j + 1;
    }
    return out;
}
} // namespace

// MARCXML records are found by position in a fresh scan, since the output must remain one document
// with its start and end; records of the other formats are copied by their offsets and simply
// joined.
QByteArray rejectedFile(QByteArrayView bytes, const Plan& plan)
{
    QByteArray out;
    const std::string_view all(bytes.data(), size_t(bytes.size()));
    if (plan.format == marc::Format::MarcXml) {
        const std::vector<Span> spans = xmlRecords(all);
        if (spans.empty()) throw DbError(Texts::tr("无法在文件中找到 MARCXML 记录，没有写出不合格的记录。"));
        // The document's own start (its declaration and the collection with
        // its namespaces) and end around the records.
        out += QByteArrayView(bytes.data(), spans.front().from);
        bool first = true;
        for (const Rejected& r : plan.rejected) {
            // Positions count from 1. One beyond the spans means the scan and the reader disagree,
            // and then nothing is returned.
            if (r.position < 1 || size_t(r.position) > spans.size())
                throw DbError(Texts::tr("无法在文件中找到第 %1 条记录，没有写出不合格的记录。").arg(r.position));
            const Span& s = spans[size_t(r.position - 1)];
            // Whatever stood between the records is not copied, so a line break separates them
            // instead.
            if (!first) out += '\n';
            first = false;
            out += QByteArrayView(bytes.data() + s.from, s.to - s.from);
        }
        out += QByteArrayView(bytes.data() + spans.back().to, bytes.size() - spans.back().to);
        return out;
    }
    for (const Rejected& r : plan.rejected) {
        qint64 from = r.from;
        // What the reader stepped over before the record is not part of it.
        while (from < r.to && (bytes[from] == 0 || std::strchr("\n\r \t\x1a\x1d", bytes[from]))) ++from;
        // An empty range after the trimming, or one past the end of the bytes, refuses the whole
        // output rather than leaving a record out unnoticed.
        if (from >= r.to || r.to > bytes.size())
            throw DbError(Texts::tr("无法在文件中找到第 %1 条记录，没有写出不合格的记录。").arg(r.position));
        out += QByteArrayView(bytes.data() + from, r.to - from);
    }
    return out;
}

} // namespace marcimport
