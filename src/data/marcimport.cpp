/*
 * Imports MARC records in two steps. prepare() reads and checks the whole input and returns a Plan
 * of finished rows without writing anything; write() then stores that plan in one transaction. A
 * single refused record throws and leaves no plan, so an import is complete or does not happen.
 * Numbers are compared with those in the library when prepare() ran, so a plan is only as fresh as
 * that reading. In both steps the progress callback can cancel by returning false.
 */
#include "marcimport.h"
#include "searchterms.h"
#include "rowrules.h"
#include "values.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <map>

namespace marcimport {

namespace {
const QString kBooks = QStringLiteral("书籍信息");

// A refusal, ended as a sentence, and that nothing was written.
QString nothingWritten(const QString& why)
{
    return why + (why.endsWith(u'。') ? QString() : u"。"_qs) + u"没有导入任何记录。"_qs;
}
} // namespace

Plan prepare(Connection& conn, QByteArrayView bytes, const Options& options, const Progress& progress)
{
    const QString category = values::trimSpaces(options.category);
    if (category.isEmpty()) throw DbError(u"请给出图书类别。"_qs);
    const QVariant categoryNo = conn.scalar(u"select 种类编号 from 图书类别 where 类别名称 = ?"_qs, {category});
    if (!categoryNo.isValid())
        throw DbError(u"图书类别“%1”不存在：请先添加这个类别。"_qs.arg(category));
    // A null prefix means none was given, and the category's number stands in. An empty prefix
    // that is not null is a choice and stays empty.
    const QString prefix = options.prefix.isNull() ? values::trimSpaces(categoryNo.toString()) : options.prefix;

    // Holds the library's numbers and, as books are accepted, those of this file, so a barcode
    // repeated within the file is refused as well.
    QSet<QString> taken;
    int largest = 0; // of the numbers that are the prefix and six digits
    {
        Statement st(conn, u"select 书籍编号 from 书籍信息"_qs);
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
    // Taken once, so all books of an import carry the same registration date even when it runs
    // past midnight.
    const QString today = values::formatDate(QDate::currentDate());

    Plan plan;
    marc::Reader reader(bytes, options.format, options.flavour, options.encoding);
    marc::Record record;
    const qint64 total = bytes.size();
    qint64 lastReport = 0;
    for (;;) {
        QString where;
        try {
            if (!reader.next(record)) break;
        } catch (const DbError& e) {
            // The reader's message already names the record's position, so `where` is not added as
            // it is for later failures.
            throw DbError(nothingWritten(e.description()));
        }
        ++plan.records;
        const QString id = record.controlNumber();
        where = id.isEmpty() ? u"第 %1 条记录"_qs.arg(reader.position())
                             : u"第 %1 条记录（001 %2）"_qs.arg(reader.position()).arg(id.left(40));
        // Throws on every call, so the code after a fail(...) can rely on the condition it
        // checked.
        auto fail = [&](const QString& why) -> void {
            throw DbError(nothingWritten(u"%1：%2"_qs.arg(where, why)));
        };
        marc::Book b;
        try {
            b = marc::map(record);
        } catch (const DbError& e) {
            fail(e.description());
        }
        const bool unimarc = record.flavour == marc::Flavour::Unimarc;
        if (b.title.isEmpty()) fail(unimarc ? u"没有书名（200 $a）。"_qs : u"没有书名（245 $a）。"_qs);
        if (b.date.isEmpty())
            fail(unimarc ? u"没有出版年（210 $d）。"_qs : u"没有出版年（008/07-10、264 或 260 $c）。"_qs);
        for (const QString& w : b.warnings) plan.warnings << u"%1：%2"_qs.arg(where, w);
        if (!b.isbn.isEmpty()) {
            const bool repeated = isbnSeen.contains(b.isbn);
            if (!repeated) isbnSeen.insert(b.isbn, where);
            // The note stores how many warnings exist so far, which is the place right after this
            // record's own. It is merged in after the loop.
            isbnNotes.push_back({plan.warnings.size(), where, b.isbn, repeated});
        }
        QStringList numbers = b.barcodes;
        if (numbers.isEmpty()) {
            try {
                // Used only for a record without barcodes, which becomes one book. With 41 as the
                // largest number so far it asks for 42, and `largest` is raised below, so the next
                // such record gets 43.
                numbers << bookdetails::numbered(prefix, largest + 1);
            } catch (const DbError& e) {
                fail(e.description());
            }
        }
        // One book per barcode: the copies of a record differ in their number only.
        for (const QString& no : numbers) {
            if (taken.contains(no)) fail(u"书籍编号“%1”已经存在。"_qs.arg(no));
            // The order is that of the columns in write()'s insert. The checked values become
            // Book::row, from which write() takes the number, title and author by position (0, 1
            // and 3).
            const QStringList typed{no, b.title, category, b.author, b.publisher, b.date, today, u"否"_qs};
            const rowrules::Checked c = rowrules::check(kBooks, typed, {});
            if (c.refusal) fail(c.refusal->message);
            taken.insert(no);
            largest = std::max(largest, bookdetails::numberOf(no, prefix));
            Book out;
            out.row = c.values;
            out.details.isbn = b.isbn;
            out.details.callNumber = b.callNumber;
            out.details.price = b.price;
            QString field;
            const QString why = bookdetails::check({b.isbn, b.callNumber, b.price, {}, {}}, out.details, &field);
            if (!why.isEmpty()) fail(u"%1：%2"_qs.arg(field, why));
            plan.books.push_back(std::move(out));
        }
        // Reports about every half percent: for 1000000 bytes, after each further 5001. The added
        // 1 keeps the threshold above zero for small files.
        if (progress && reader.offset() - lastReport >= total / 200 + 1) {
            lastReport = reader.offset();
            if (!progress(lastReport, total)) throw DbError(u"导入已取消，没有写入任何记录。"_qs);
        }
    }
    // Reached for empty ISO 2709 input, where the reader just ends; for XML it throws by itself.
    if (plan.records == 0) throw DbError(u"文件里没有 MARC 记录。"_qs);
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
        qsizetype next = 0;
        // The notes were added in reading order, so `at` never falls and one pass merges both
        // lists: with warnings w0, w1 and a note at 1 the result is w0, note, w1.
        for (const IsbnNote& n : isbnNotes) {
            const auto books = held.constFind(n.isbn);
            QString text;
            // A match in the library goes before a repetition within the file, and at most five of
            // its books are listed.
            if (books != held.cend())
                text = u"%1：ISBN %2 已有书籍 %3（仍然导入）"_qs.arg(n.where, n.isbn, books->mid(0, 5).join(u"、"_qs));
            else if (n.repeated)
                text = u"%1：ISBN %2 与%3相同（仍然导入）"_qs.arg(n.where, n.isbn, isbnSeen.value(n.isbn));
            else
                continue;
            while (next < n.at) all << plan.warnings.at(next++);
            all << std::move(text);
        }
        while (next < plan.warnings.size()) all << plan.warnings.at(next++);
        plan.warnings = std::move(all);
    }
    if (progress) progress(total, total);
    return plan;
}

void write(Connection& conn, const Plan& plan, const Progress& progress)
{
    const bool details = bookdetails::available();
    // Rows go in batches, one statement each: a statement per row costs
    // more than its row on a file, and a round trip each on a server.
    constexpr qint64 kBatch = 64;
    // The SQL text is kept by table and row count, so that full batches share one: 130 books need
    // the texts for 64 and for 2 rows. The number of details rows varies from batch to batch, so
    // it has keys of its own.
    std::map<std::pair<int, qint64>, QString> statements;
    auto rows = [&statements](int table, qint64 n) -> const QString& {
        QString& sql = statements[{table, n}];
        if (sql.isEmpty()) {
            sql = table == 0 ? u"insert into 书籍信息 (书籍编号, 书名, 类别, 作者, 出版社, 出版日期, 登记日期, 是否被借出) values "_qs
                             : u"insert into 图书详情 (书籍编号, ISBN, 索书号, 价格, 页数, 备注) values "_qs;
            const QString one = table == 0 ? u"(?, ?, ?, ?, ?, ?, ?, ?)"_qs : u"(?, ?, ?, ?, ?, ?)"_qs;
            for (qint64 i = 0; i < n; ++i) sql += (i ? u", "_qs : QString()) + one;
        }
        return sql;
    };
    const qint64 total = qint64(plan.books.size());
    // One percent of the books, but at least 1, as it is a divisor below, and at most 1000.
    const qint64 step = std::max<qint64>(1, std::min<qint64>(total / 100, 1000));
    QVariantList books, more;
    Transaction tx(conn);
    searchterms::Batch terms(conn);
    for (qint64 first = 0; first < total; first += kBatch) {
        const qint64 end = std::min(total, first + kBatch);
        books.clear();
        more.clear();
        qint64 withDetails = 0;
        for (qint64 i = first; i < end; ++i) {
            const Book& b = plan.books[size_t(i)];
            books += b.row;
            // Books without any details get no row in 图书详情, so this batch can be smaller than that
            // of the books.
            if (details && !b.details.empty()) {
                more << b.row.at(0) << b.details.isbn << b.details.callNumber << b.details.price << b.details.pages
                     << b.details.note;
                ++withDetails;
            }
        }
        conn.exec(rows(0, end - first), books);
        for (qint64 i = first; i < end; ++i) {
            const QVariantList& row = plan.books[size_t(i)].row;
            terms.add(row.at(0).toString(), row.at(1).toString(), row.at(3).toString());
        }
        if (withDetails > 0) conn.exec(rows(1, withDetails), more);
        // Reports when a batch crosses a multiple of `step`: with a step of 100 the batch 0 to 64
        // is silent and 64 to 128 reports. Cancelling throws before the commit, so the transaction
        // is given up with all batches.
        if (progress && end / step != first / step && !progress(end, total))
            throw DbError(u"导入已取消，没有写入任何记录。"_qs);
    }
    // The terms of many batches at once, in the index's order.
    terms.flush();
    // The search terms are flushed before this, so they become visible together with their books.
    // The last progress call comes after the commit, and its answer is ignored because nothing can
    // be cancelled any more.
    tx.commit();
    if (progress) progress(total, total);
}

} // namespace marcimport
