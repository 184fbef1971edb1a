#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// A workbook (.xlsx) of tables laid out as a form: one sheet per table,
// a title row (the library's name, the table and the date) above the
// header. Written by libxlsxwriter through output::NewFile (never through a
// link, never over a file unless asked). Cells that read as numbers are
// written as numbers.
namespace workbook {

struct Sheet {
    QString name;  // the sheet's tab (at most 31 characters)
    QString title; // the title row
    QStringList header;
    std::vector<QStringList> rows;
    std::vector<int> numberColumns; // columns written as numbers
};

void write(const QString& file, const std::vector<Sheet>& sheets, bool replace);

} // namespace workbook
