#pragma once
// A throwaway Zebra server for one test program, started with the script
// beside this file and stopped when the fixture goes. Its two databases:
// "marc21" (MARC 21 records) and "cnmarc" (CNMARC records), over Z39.50
// and SRU on one port.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

class ZebraServer {
public:
    ZebraServer()
    {
        script_ = QFINDTESTDATA("zebra/zebra-server");
        state_ = dir_.filePath(QStringLiteral("zebra"));
        QProcess p;
        p.start(script_, {QStringLiteral("start"), state_});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            error_ = QString::fromLocal8Bit(p.readAllStandardError());
            return;
        }
        QFile f(state_ + QStringLiteral("/port"));
        if (f.open(QIODevice::ReadOnly)) port_ = QString::fromLatin1(f.readAll()).trimmed().toInt();
    }
    ~ZebraServer()
    {
        QProcess p;
        p.start(script_, {QStringLiteral("stop"), state_});
        p.waitForFinished(30000);
    }
    ZebraServer(const ZebraServer&) = delete;
    ZebraServer& operator=(const ZebraServer&) = delete;

    bool ok() const { return port_ > 0; }
    QString error() const { return error_; }
    int port() const { return port_; }
    // "127.0.0.1:PORT/DATABASE SYNTAX"
    QString target(const QString& database, const QString& syntax) const
    {
        return QStringLiteral("127.0.0.1:%1/%2 %3").arg(port_).arg(database, syntax);
    }

private:
    QTemporaryDir dir_;
    QString script_, state_, error_;
    int port_ = 0;
};
