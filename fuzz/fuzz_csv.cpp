// The CSV reader under random files: it never crashes; the reader of
// large files reads what the whole-text one does; what it reads,
// written again by the writer, reads back the same; the formula guard
// always comes off again.
#include "csv.h"
#include "dberror.h"

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool ok)
{
    if (!ok) std::abort();
}

// A record of one empty field is an empty line once written, and no record.
bool blankLine(const csv::Record& r) { return r.fields.size() == 1 && r.fields[0].isEmpty(); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<csv::Record> records;
    try {
        records = csv::parse(csv::decode(bytes).text);
    } catch (const DbError& e) {
        require(!e.description().isEmpty());
        return 0;
    }
    // The import's reader, one record at a time from the bytes, reads the same.
    {
        csv::Reader reader(bytes, csv::detect(bytes));
        size_t i = 0;
        for (csv::Record r; reader.next(r); ++i)
            require(i < records.size() && r.line == records[i].line && r.fields == records[i].fields);
        require(i == records.size());
    }
    QByteArray written;
    std::vector<QStringList> kept;
    int lastLine = 0;
    for (const csv::Record& r : records) {
        require(r.line > lastLine && !r.fields.isEmpty());
        lastLine = r.line;
        for (const QString& f : r.fields) require(csv::unguardFormula(csv::guardFormula(f)) == f);
        if (blankLine(r)) continue;
        csv::appendRecord(written, r.fields);
        kept.push_back(r.fields);
    }
    // As the export writes it: after a byte order mark.
    const std::vector<csv::Record> again = csv::parse(csv::decode(QByteArray(csv::kBom) + written).text);
    require(again.size() == kept.size());
    for (size_t i = 0; i < kept.size(); ++i) require(again[i].fields == kept[i]);
    return 0;
}
