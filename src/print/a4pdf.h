#pragma once
#include <QString>
#include <functional>

class QPagedPaintDevice;

// A report as a new A4 PDF file (300 dpi, 15 mm margins) through
// output::NewFile: never through a link, an existing file only with
// `replace`, and no file at all when painting fails. `paint` paints every
// page and returns their number, which this returns. Throws DbError.
int writeA4Pdf(const QString& file, const QString& title, bool replace,
               const std::function<int(QPagedPaintDevice&)>& paint);
