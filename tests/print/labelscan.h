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
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf, tmp.filePath(QStringLiteral("page"))});
    if (!render.waitForFinished(120000) || render.exitCode() != 0) return {};
    QStringList pages = QDir(tmp.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    QStringList crops;
    for (int p = 0; p < pages.size(); ++p) {
        const QImage page(tmp.filePath(pages[p]));
        const double px = page.width() / sheet.paperWidth;
        for (int c = 1; c <= sheet.cells(); ++c) {
            const QRectF r = sheet.cell(c);
            const QRect cut(int(r.left() * px), int(r.top() * px), int(r.width() * px), int(r.height() * px));
            const QString f = tmp.filePath(QStringLiteral("cell-%1-%2.png").arg(p).arg(c));
            page.copy(cut).save(f);
            crops << f;
        }
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--xml"), QStringLiteral("-q")} + crops);
    zbar.waitForFinished(120000);
    QHash<QString, QStringList> found;
    QXmlStreamReader xml(zbar.readAllStandardOutput());
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QStringLiteral("source")) source = xml.attributes().value(QStringLiteral("href")).toString();
        else if (xml.name() == QStringLiteral("data")) found[QFileInfo(source).fileName()] << xml.readElementText();
    }
    QList<QStringList> out;
    for (int p = 0; p < pages.size(); ++p) {
        QStringList cells;
        for (int c = 1; c <= sheet.cells(); ++c)
            cells << found.value(QStringLiteral("cell-%1-%2.png").arg(p).arg(c)).join(u'|');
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
