/*
 * Reads the first sheet of an .xlsx archive into rows of cell texts. firstSheet() opens the bytes
 * as a ZIP in memory, loads the shared strings, follows the workbook and its relationships to the
 * sheet's path, and then streams that sheet, resolving each cell by its type. Problems found on
 * the way go to damaged(), which throws, so no partial result is returned. The XML loops stop
 * alike at an error and at the end; checkEnd() afterwards tells the two apart.
 */
#include "xlsx.h"
#include "dberror.h"
#include "zip_api.h"

#include <QXmlStreamReader>
#include <memory>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(xlsx)
};
} // namespace

namespace xlsx {

namespace {
// A pupil list is a few hundred kilobytes; a part that inflates beyond
// this is no roster (or a ZIP bomb).
constexpr qint64 kMaxPart = 64 * 1024 * 1024;
// Bounds how far one cell reference can stretch a row, since firstSheet() pads the row up to that
// column.
constexpr int kMaxColumns = 16384; // the format's own limit (XFD)
constexpr int kMaxRows = 1048576;

// Never returns, and callers rely on it: the code after a call takes the failed condition as ruled
// out.
[[noreturn]] void damaged(const QString& why) { throw DbError(Texts::tr("无法读取这个 Excel 文件（.xlsx）：%1").arg(why)); }

// Releases the archive on every way out of firstSheet(), including the throws from its helpers.
// Discarding closes it without writing anything.
struct Archive {
    zip_t* zip = nullptr;
    ~Archive()
    {
        if (zip) zip_discard(zip);
    }
};

// A part's bytes, or a null array when the archive has no such part.
QByteArray part(zip_t* z, const char* name)
{
    const zip_int64_t index = zip_name_locate(z, name, 0);
    if (index < 0) return {};
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(index), 0);
    if (!f) damaged(Texts::tr("无法打开其中的 %1").arg(QString::fromLatin1(name)));
    QByteArray out(0, Qt::Uninitialized);
    out.reserve(64 * 1024);
    char buf[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            // The open entry has no guard object, so it is closed by hand before each throw.
            zip_fclose(f);
            damaged(Texts::tr("其中的 %1 已损坏").arg(QString::fromLatin1(name)));
        }
        if (n == 0) break;
        // Counts the bytes actually inflated, before they are appended, and does not depend on the
        // size the archive states. Exactly 64 MB still passes.
        if (out.size() + n > kMaxPart) {
            zip_fclose(f);
            damaged(Texts::tr("其中的 %1 解压后超过 64 MB").arg(QString::fromLatin1(name)));
        }
        out.append(buf, qsizetype(n));
    }
    zip_fclose(f);
    // An empty part must stay distinct from an absent one, because callers test isNull().
    if (out.isNull()) out = QByteArray("");
    return out;
}

// A reader that refuses document type declarations (no entity of the
// file's own is ever expanded).
void checkToken(QXmlStreamReader& xml, const char* what)
{
    if (xml.tokenType() == QXmlStreamReader::DTD) damaged(Texts::tr("%1 含有文档类型声明").arg(QString::fromLatin1(what)));
}

void checkEnd(QXmlStreamReader& xml, const char* what)
{
    if (xml.hasError()) damaged(Texts::tr("%1 不是完好的 XML（%2）").arg(QString::fromLatin1(what), xml.errorString()));
}

// The text of an <si> or <is> element: every <t> inside it, phonetic runs left out.
QString richText(QXmlStreamReader& xml, const char* what)
{
    QString text;
    // The reader already stands on the opening <si> or <is>, which is level 1; the loop ends once
    // its end tag has been read.
    int depth = 1;
    bool phonetic = false;
    int phoneticDepth = 0;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        checkToken(xml, what);
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"rPh"_s) {
                phonetic = true;
                // Remembers the level of the <rPh> itself. With <si> at 1 and <rPh> at 2, its end
                // tag arrives while depth is still 2 and ends the skipping.
                phoneticDepth = depth;
            } else if (xml.name() == u"t"_s && !phonetic) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // readElementText() has consumed the </t>, so the level added above is taken back
                // here; otherwise the loop would run on past the end of the string.
                --depth;
            }
        } else if (xml.isEndElement()) {
            if (phonetic && depth == phoneticDepth) phonetic = false;
            --depth;
        }
    }
    return text;
}

QStringList sharedStrings(const QByteArray& bytes)
{
    QStringList out;
    // A workbook may have no shared strings at all, so a missing part gives an empty list and no
    // error.
    if (bytes.isNull()) return out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        checkToken(xml, "sharedStrings.xml");
        // Each <si> adds one entry, even an empty one, because cells refer to these texts by
        // position.
        if (xml.isStartElement() && xml.name() == u"si"_s) out << richText(xml, "sharedStrings.xml");
    }
    checkEnd(xml, "sharedStrings.xml");
    return out;
}

// The path of the workbook's first sheet inside the archive.
QString firstSheetPath(zip_t* z)
{
    const QByteArray book = part(z, "xl/workbook.xml");
    if (book.isNull()) damaged(Texts::tr("其中没有 xl/workbook.xml"));
    QString id;
    {
        QXmlStreamReader xml(book);
        // Stops at the first sheet that has a relationship id; the rest of the part is not parsed.
        while (!xml.atEnd() && id.isEmpty()) {
            xml.readNext();
            checkToken(xml, "workbook.xml");
            // name() leaves out the namespace prefix, so "r:id" matches as "id" while "sheetId"
            // does not.
            if (xml.isStartElement() && xml.name() == u"sheet"_s)
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == u"id"_s) id = a.value().toString();
        }
        checkEnd(xml, "workbook.xml");
    }
    if (id.isEmpty()) damaged(Texts::tr("其中没有工作表"));
    const QByteArray rels = part(z, "xl/_rels/workbook.xml.rels");
    QString target;
    if (!rels.isNull()) {
        QXmlStreamReader xml(rels);
        while (!xml.atEnd() && target.isEmpty()) {
            xml.readNext();
            checkToken(xml, "workbook.xml.rels");
            if (xml.isStartElement() && xml.name() == u"Relationship"_s &&
                xml.attributes().value(u"Id"_s) == id)
                target = xml.attributes().value(u"Target"_s).toString();
        }
        checkEnd(xml, "workbook.xml.rels");
    }
    // Without a matching relationship the customary name is tried; if that part is absent too,
    // firstSheet() reports it.
    if (target.isEmpty()) return u"xl/worksheets/sheet1.xml"_s;
    // Relative to xl/, or absolute within the archive; never outside it.
    QString path = target.startsWith(u'/') ? target.mid(1) : u"xl/"_s + target;
    // By now "worksheets/sheet1.xml" has become "xl/worksheets/sheet1.xml", and "/xl/a.xml" has
    // become "xl/a.xml", as entry names carry no leading slash.
    if (path.contains(u".."_s)) damaged(Texts::tr("工作表的位置“%1”无效").arg(target));
    return path;
}

// "BC12" → column 54 (0-based: 54), or -1.
int columnOf(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z'; ++i) {
        // Base 26 with A as 1 and Z as 26: "BC" gives 2, then 2 * 26 + 3 = 55, and the final - 1
        // makes it 54.
        col = col * 26 + (ref[i].unicode() - u'A' + 1);
        // Tested inside the loop so that a long run of letters cannot overflow col.
        if (col > kMaxColumns) return -1;
    }
    // No leading capital letter means no column. What follows the letters is not looked at.
    return i == 0 ? -1 : col - 1;
}

} // namespace

// Tests for the header of a first entry, so an archive without entries gives false.
bool looksLikeZip(const QByteArray& bytes) { return bytes.startsWith("PK\x03\x04"); }

std::vector<Row> firstSheet(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the buffer with the caller: libzip reads from it directly, so
    // bytes must stay alive as long as the archive.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        damaged(Texts::tr("内存不足"));
    }
    Archive archive;
    archive.zip = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!archive.zip) {
        // The message belongs to error, so it is copied before zip_error_fini().
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&error));
        // The archive takes over the source only when opening succeeds; after a failure it still
        // has to be freed here.
        zip_source_free(src);
        zip_error_fini(&error);
        damaged(Texts::tr("不是 ZIP 格式（%1）").arg(why));
    }
    zip_error_fini(&error);

    const QStringList shared = sharedStrings(part(archive.zip, "xl/sharedStrings.xml"));
    const QString sheetPath = firstSheetPath(archive.zip);
    const QByteArray sheet = part(archive.zip, sheetPath.toUtf8().constData());
    if (sheet.isNull()) damaged(Texts::tr("其中没有 %1").arg(sheetPath));

    std::vector<Row> rows;
    QXmlStreamReader xml(sheet);
    Row row;
    // The number for a row that states none: after a row marked 5, an unmarked one becomes 6.
    int nextRow = 1;
    bool inRow = false;
    while (!xml.atEnd()) {
        xml.readNext();
        checkToken(xml, "sheet");
        if (xml.isStartElement() && xml.name() == u"row"_s) {
            bool ok = false;
            const int r = xml.attributes().value(u"r"_s).toInt(&ok);
            row = Row{ok ? r : nextRow, {}};
            // The upper bound also keeps the increment below from overflowing.
            if (row.line < 1 || row.line > kMaxRows) damaged(Texts::tr("行号 %1 无效").arg(row.line));
            nextRow = row.line + 1;
            inRow = true;
        } else if (xml.isEndElement() && xml.name() == u"row"_s) {
            inRow = false;
            bool any = false;
            for (const QString& c : row.cells) any = any || !c.trimmed().isEmpty();
            if (any) rows.push_back(std::move(row));
            row = Row{};
        } else if (inRow && xml.isStartElement() && xml.name() == u"c"_s) {
            const QString type = xml.attributes().value(u"t"_s).toString();
            const QString ref = xml.attributes().value(u"r"_s).toString();
            // A cell without a reference goes right after the last one. With a reference, only its
            // letters count; the row number in it is ignored.
            int col = ref.isEmpty() ? int(row.cells.size()) : columnOf(ref);
            if (col < 0) damaged(Texts::tr("单元格“%1”无效").arg(ref.left(20)));
            QString value;
            int depth = 1;
            // Skips whatever else the cell holds, such as a formula, whose stored result is in
            // <v>. The <v> and <is> branches consume their own end tags, so they leave depth
            // alone.
            while (depth > 0 && !xml.atEnd()) {
                xml.readNext();
                checkToken(xml, "sheet");
                if (xml.isStartElement()) {
                    if (xml.name() == u"v"_s) {
                        value = xml.readElementText();
                    } else if (xml.name() == u"is"_s) {
                        value = richText(xml, "sheet");
                    } else {
                        ++depth;
                    }
                } else if (xml.isEndElement()) {
                    --depth;
                }
            }
            // Shared strings and booleans are translated; other values stay as stored, so a date
            // kept as a number comes out as its serial number.
            if (type == u"s"_s) {
                bool ok = false;
                const int i = value.toInt(&ok);
                // Positions start at 0: with three shared texts, 2 is the last valid one. A
                // missing value fails toInt() and is refused too.
                if (!ok || i < 0 || i >= shared.size()) damaged(Texts::tr("单元格 %1 指向不存在的文本").arg(ref.left(20)));
                value = shared[i];
            } else if (type == u"b"_s) {
                value = value == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
            }
            while (row.cells.size() <= col) row.cells << QString();
            // The row has been padded by now: a first cell in column C leaves A and B as empty
            // texts. A repeated reference overwrites the earlier value.
            row.cells[col] = value;
        }
    }
    checkEnd(xml, "sheet");
    return rows;
}

} // namespace xlsx
