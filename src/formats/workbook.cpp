/*
 * Writes tables as sheets of an .xlsx file, each with its title in row 0, its header in row 2 and
 * its data from row 3 (0-based). The library fills a temporary file, and commit() is reached only
 * after workbook_close() has succeeded, so an error thrown before that leaves the output
 * uncommitted.
 */
#include "workbook.h"
#include "dberror.h"
#include "outputfile.h"
#include "xlsxwriter_api.h"

#include <algorithm>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(workbook)
};
} // namespace

namespace workbook {

void write(const QString& file, const std::vector<Sheet>& sheets, bool replace)
{
    output::NewFile out(file, replace ? output::Existing::Replace : output::Existing::Refuse);
    // libxlsxwriter writes the temporary file by its name; commit() syncs it.
    const QByteArray temp = out.temporaryPath().toUtf8();
    lxw_workbook* book = workbook_new(temp.constData());
    if (!book) throw DbError(Texts::tr("无法写入“%1”").arg(file));
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_font_size(heading, 14);
    for (const Sheet& s : sheets) {
        // Cut to the 31 characters a sheet name may have. Names that differ only after that become
        // duplicates, which the library refuses with a null sheet.
        lxw_worksheet* ws = workbook_add_worksheet(book, s.name.left(31).toUtf8().constData());
        if (!ws) {
            // Closing also frees the book, so it has to come before the throw.
            workbook_close(book);
            throw DbError(Texts::tr("工作表名“%1”无效").arg(s.name));
        }
        const int columns = std::max<int>(1, int(s.header.size()));
        worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(columns - 1), s.title.toUtf8().constData(), heading);
        worksheet_set_column(ws, 0, lxw_col_t(columns - 1), 14, nullptr);
        for (int c = 0; c < s.header.size(); ++c)
            worksheet_write_string(ws, 2, lxw_col_t(c), s.header[c].toUtf8().constData(), bold);
        for (size_t r = 0; r < s.rows.size(); ++r)
            for (int c = 0; c < s.rows[r].size(); ++c) {
                const QString& v = s.rows[r][c];
                bool number = false;
                const double d = v.toDouble(&number);
                // Both conditions count: "007" in an unlisted column keeps its zeros as text, and
                // "n/a" in a listed column is still written as text.
                const bool numeric =
                    number && std::find(s.numberColumns.begin(), s.numberColumns.end(), c) != s.numberColumns.end();
                if (numeric) worksheet_write_number(ws, lxw_row_t(r + 3), lxw_col_t(c), d, nullptr);
                else worksheet_write_string(ws, lxw_row_t(r + 3), lxw_col_t(c), v.toUtf8().constData(), nullptr);
            }
    }
    // The workbook is assembled and written to disk here, so a full disk shows up now rather than
    // in the calls above.
    if (workbook_close(book) != LXW_NO_ERROR) throw DbError(Texts::tr("无法写入“%1”").arg(file));
    out.commit();
}

} // namespace workbook
