#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

// A list for the class teachers as an A4 PDF: one class after the other,
// each on pages of its own, with the library's name, the class, the date
// and "第 N 页 共 M 页" on every page. The clearance list and the list of
// held copies to collect are both printed this way.
namespace classlist {

struct Row {
    QString klass;      // 工作单位
    QStringList cells;  // one text per column
};

struct Layout {
    QString documentTitle; // the PDF's own title ("离校清单")
    QString heading;       // after the library's name ("离校清单")
    QStringList columns;   // the header
    std::vector<double> edges; // where each column starts, as a share of the width; one more than columns (1.0)
    QString noRows;        // said on the one page when there is nothing to list
    QString note;          // under each class's rows; may be empty
};

// The name a class is printed under: an empty 工作单位 as "（未填班级）".
QString className(const QString& klass);

// The rows with each class together: the classes in the order of their
// names (an empty class last), the rows of a class in the order given.
std::vector<Row> byClass(std::vector<Row> rows);

// Paints the rows, a class to a run of pages, in the order given (a class
// that comes twice apart gets two runs: sort with byClass first). Returns
// the number of pages. Throws DbError (no file is left then).
int writePdf(const QString& file, const Layout& layout, const QString& library, const std::vector<Row>& rows,
             const QDate& today, bool replace);

} // namespace classlist
