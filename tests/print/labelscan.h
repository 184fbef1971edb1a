#pragma once
// Reads printed labels back the way a scanner would: the PDF rendered by
// poppler at 300 dpi, each cell of each sheet cut out and decoded by zbar.
#include "sheets.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace labelscan {

// Per page, per cell (from 1): the texts zbar decoded there, joined by
// "|" when a cell held more than one symbol; empty for a blank cell.
// An empty list when the PDF could not be rendered.
inline QList<QStringList> decodeCells(const QString& pdf, const sheets::Sheet& sheet)
{
    QTemporaryDir tmp;
    QProcess render;
    render.start(u"pdftoppm"_qs, {u"-r"_qs, u"300"_qs, u"-gray"_qs, u"-png"_qs, pdf, tmp.filePath(u"page"_qs)});
    if (!render.waitForFinished(120000) || render.exitCode() != 0) return {};
    QStringList pages = QDir(tmp.path()).entryList({u"page*.png"_qs}, QDir::Files, QDir::Name);
    QStringList crops;
    for (int p = 0; p < pages.size(); ++p) {
        const QImage page(tmp.filePath(pages[p]));
        const double px = page.width() / sheet.paperWidth;
        for (int c = 1; c <= sheet.cells(); ++c) {
            const QRectF r = sheet.cell(c);
            const QRect cut(int(r.left() * px), int(r.top() * px), int(r.width() * px), int(r.height() * px));
            const QString f = tmp.filePath(u"cell-%1-%2.png"_qs.arg(p).arg(c));
            page.copy(cut).save(f);
            crops << f;
        }
    }
    QProcess zbar;
    zbar.start(u"zbarimg"_qs, QStringList{u"--xml"_qs, u"-q"_qs} + crops);
    zbar.waitForFinished(120000);
    QHash<QString, QStringList> found;
    QXmlStreamReader xml(zbar.readAllStandardOutput());
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"source"_qs) source = xml.attributes().value(u"href"_qs).toString();
        else if (xml.name() == u"data"_qs) found[QFileInfo(source).fileName()] << xml.readElementText();
    }
    QList<QStringList> out;
    for (int p = 0; p < pages.size(); ++p) {
        QStringList cells;
        for (int c = 1; c <= sheet.cells(); ++c)
            cells << found.value(u"cell-%1-%2.png"_qs.arg(p).arg(c)).join(u'|');
        out << cells;
    }
    return out;
}

// What decodeCells() should find for `codes` printed from cell `start` on.
inline QList<QStringList> expectedCells(const QStringList& codes, const sheets::Sheet& sheet, int start)
{
    QList<QStringList> out;
    int i = 0;
    while (i < codes.size()) {
        QStringList page;
        for (int c = 1; c <= sheet.cells(); ++c)
            page << ((out.isEmpty() && c < start) || i >= codes.size() ? QString() : codes[i++]);
        out << page;
    }
    return out;
}

} // namespace labelscan
