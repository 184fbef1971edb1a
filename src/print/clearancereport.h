#pragma once
#include "roster.h"

#include <QDate>
#include <QString>
#include <vector>

// The leavers' books still out, as an A4 PDF for the class teachers: one
// class after the other, each on pages of its own, with the library's name,
// the date and "第 N 页 共 M 页" on every page.
namespace clearancereport {

// Returns the number of pages. Throws DbError (no file is left then).
int writePdf(const QString& file, const QString& library, const std::vector<roster::ClearanceRow>& rows,
             const QDate& today, bool replace);

} // namespace clearancereport
