#pragma once
#include "stocktake.h"

#include <QDate>
#include <vector>

class Connection;
class QPagedPaintDevice;

// The result of a stocktake on paper: the library's name, the stocktake's
// number, start and scope, the counts, then every result row (结果,
// 书籍编号, 书名, 类别; 未找到 in shelf order), continued over as many pages
// as it needs with the header repeated, each page "第 N 页 共 M 页". The
// screen and lendra-admin print the same.
namespace stocktakereport {

struct Report {
    QString library;
    stocktake::Open stocktake;
    QString finished; // 结束时间; empty while it is open
    stocktake::Counts counts;
    int markedLost = 0;
    std::vector<stocktake::Row> rows;
    QDate today;
};
// The open stocktake and its report; throws DbError when none is open.
Report read(Connection& db, const QDate& today = QDate::currentDate());
// A finished stocktake's report as it was kept at its end (stocktake::kept;
// throws DbError as it does).
Report readKept(Connection& db, qint64 stocktakeNo, const QDate& today = QDate::currentDate());

// Paints every page; returns the number of pages. Throws DbError.
int paint(QPagedPaintDevice& device, const Report& report);

// The report as a new A4 PDF file through output::NewFile (never through a
// link; an existing file only with `replace`). Returns the pages. Throws DbError.
int writePdf(const QString& file, const Report& report, bool replace = false);

} // namespace stocktakereport
