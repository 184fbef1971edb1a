#pragma once
#include "chart.h"
#include "collection.h"
#include "statistics.h"

#include <QFont>

class QPagedPaintDevice;

// The statistics report on paper: the library's name and the period, the
// overview, the two charts, then every table, continued over as many
// pages as it needs with its header repeated; "第 N 页 共 M 页" at the foot
// of every page.
namespace statsreport {

// The charts of a report: loans and returns per month, loans per book category.
chart::Data monthly(const statistics::Report& report);
chart::Data byCategory(const statistics::Report& report);

// The font the charts and pages use (Chinese glyphs).
QFont baseFont();

// What the paper holds beyond the figures: 从未借出 can be every book of a
// large library, so its rows are printed only when chosen (else its count).
struct Contents {
    bool neverLent = false;
};

// Paints every page; returns the number of pages.
int paint(QPagedPaintDevice& device, const statistics::Report& report, const Contents& contents = {});

// The report as a new A4 PDF file through output::NewFile (never through a
// link; an existing file only with `replace`). Returns the pages. Throws DbError.
int writePdf(const QString& file, const statistics::Report& report, const Contents& contents = {},
             bool replace = false);

// The collection's report for an education bureau on paper: the library's
// name and the date, then its five tables (collection::tables), each
// continued over pages as the report's are.
int paintBureau(QPagedPaintDevice& device, const collection::Bureau& bureau);
int writeBureauPdf(const QString& file, const collection::Bureau& bureau, bool replace = false);
// The names the paper gives the tables: with what 复本 and 剔旧候选 looked for.
std::vector<statistics::Table> bureauTables(const collection::Bureau& bureau);

} // namespace statsreport
