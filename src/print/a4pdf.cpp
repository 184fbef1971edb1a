/*
 * Sets up a PDF writer on an output file, lets the callback paint the pages, and commits the file
 * only when painting has returned.
 */
#include "a4pdf.h"
#include "outputfile.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

int writeA4Pdf(const QString& file, const QString& title, bool replace,
               const std::function<int(QPagedPaintDevice&)>& paint)
{
    output::NewFile target(file, replace ? output::Existing::Replace : output::Existing::Refuse);
    int n = 0;
    {
        QPdfWriter writer(&target.device());
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setTitle(title);
        writer.setCreator(u"lendra"_s);
        n = paint(writer);
    }
    // The inner block has destroyed the writer, which finishes the PDF on the device.
    target.commit();
    return n;
}
