#pragma once
#include <QByteArray>
#include <QStringList>
#include <vector>

// The first sheet of an Office Open XML workbook (.xlsx), as the texts of
// its cells: what a school's pupil list comes as. The ZIP container is read
// by libzip; the sheet's XML by Qt's stream reader, with no DTD allowed.
// A workbook is untrusted input: every part is read with a size limit.
namespace xlsx {

struct Row {
    int line = 0;       // the sheet's row number (1-based), as the spreadsheet shows it
    QStringList cells;  // column A first; empty cells as empty texts
};

// True when the bytes begin as a ZIP file does.
bool looksLikeZip(const QByteArray& bytes);

// The rows of the first sheet that hold any text. Throws DbError with a
// Chinese message when the file is no workbook, is damaged or too large.
std::vector<Row> firstSheet(const QByteArray& bytes);

} // namespace xlsx
