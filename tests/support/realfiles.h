#pragma once
// Real files that other systems wrote, as Debian ships them: the examples
// of Zebra hold the Library of Congress's MARC 21 sample and a MARCXML
// collection of opera scores. Found through dpkg's list of the package's
// files, decompressed with gzip; empty when the package or gzip is absent.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

namespace realfiles {

inline QByteArray zebraExample(const QString& name)
{
    for (const char* package : {"idzebra-2.0", "idzebra-2.0-examples"}) {
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QString::fromLatin1(package)});
        if (!dpkg.waitForFinished(30000) || dpkg.exitCode() != 0) continue;
        for (const QString& path : QString::fromUtf8(dpkg.readAllStandardOutput()).split(u'\n')) {
            if (!path.endsWith(u'/' + name) && !path.endsWith(u'/' + name + QStringLiteral(".gz"))) continue;
            if (!path.endsWith(QStringLiteral(".gz"))) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly)) return f.readAll();
                continue;
            }
            QProcess gzip;
            gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
            if (gzip.waitForFinished(30000) && gzip.exitStatus() == QProcess::NormalExit && gzip.exitCode() == 0)
                return gzip.readAllStandardOutput();
        }
    }
    return {};
}

inline QByteArray lcSample() { return zebraExample(QStringLiteral("sample-marc")); }
inline QByteArray operaCollection() { return zebraExample(QStringLiteral("collection-opera-43.xml")); }

} // namespace realfiles
