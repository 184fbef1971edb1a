// List files read line by line: every limit holds on a file, a device and
// a pipe that never ends, and what is read is what the lines say.
#include "dberror.h"
#include "linelist.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestLineList : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void endlessSources_data();
    void endlessSources();
};

void TestLineList::lines_data()
{
    // The bytes go to disk as given, so a row can hold what no text editor would write: lone
    // marks, broken UTF-8, a NUL.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error"); // part of the message; empty: read
    const qint64 mb = 1024 * 1024;
    // A CR before the LF goes with it, a blank line stays as an empty string, and the last line
    // counts without an LF: four lines in all.
    QTest::newRow("LF, CR LF, blank, no last end") << QByteArray("a\r\nb\n\nc") << mb << QStringList{"a", "b", "", "c"} << "";
    // The literal is split because a hex escape takes every hex digit that follows: "\xBFa" would
    // be one escape, not the mark's last byte and an "a".
    QTest::newRow("byte order marks anywhere")
        << QByteArray("\xEF\xBB\xBF" "a\nb\xEF\xBB\xBF\n") << mb << QStringList{"a", "b"} << "";
    // The limit counts characters, not bytes: 1,000 of these take 3,000 bytes in UTF-8 and still
    // pass.
    QTest::newRow("1,000 characters") << QString(1000, u'字').toUtf8() << mb << QStringList{QString(1000, u'字')} << "";
    QTest::newRow("1,001 characters") << (QString(1001, u'字') + u'\n').toUtf8() << mb << QStringList{}
                                      << u"文件“F”第 1 行超过 1000 个字符"_qs;
    QTest::newRow("a long line without end") << QByteArray("ok\n") + QByteArray(5000, 'x') << mb << QStringList{}
                                             << u"第 2 行超过 1000 个字符"_qs;
    // Ten digits and the LF make 11 bytes against a limit of 10, which the message gives in whole
    // megabytes as 0.
    QTest::newRow("one byte too many") << QByteArray("0123456789\n") << qint64(10) << QStringList{}
                                       << u"文件“F”太大（超过 0 MB）"_qs;
    QTest::newRow("invalid UTF-8") << QByteArray("a\n\xff\n") << mb << QStringList{} << u"不是 UTF-8 文本文件（第 2 行）"_qs;
    // The length 4 is needed: without it the QByteArray would end at the NUL.
    QTest::newRow("NUL") << QByteArray("a\0b\n", 4) << mb << QStringList{} << u"不是 UTF-8 文本文件（第 1 行）"_qs;
}

void TestLineList::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxBytes);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"F"_qs);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    try {
        const QStringList read = linelist::read(file, u"文件"_qs, maxBytes);
        QVERIFY2(error.isEmpty(), "read what should be refused");
        QCOMPARE(read, lines);
    } catch (const DbError& e) {
        // The rows write “F” for the file because the temporary directory's path is known only at
        // run time; the full path is put in before comparing. Rows without “F” are left as they
        // are.
        QVERIFY2(!error.isEmpty() && e.description().contains(error.replace(u"“F”"_qs, u"“"_qs + file + u"”"_qs)), qPrintable(e.description()));
    }
}

void TestLineList::endlessSources_data()
{
    QTest::addColumn<QByteArray>("line"); // written to a pipe without end; empty: /dev/zero
    QTest::addColumn<QString>("error");
    // A NUL is refused as no text above, but here no line ever ends, so the length limit is met
    // first.
    QTest::newRow("/dev/zero") << QByteArray() << u"第 1 行超过 1000 个字符"_qs;
    // No line here is too long, so the total has to stop it: at 3 bytes a line, 1 MB is passed
    // after some 350,000 lines.
    QTest::newRow("a pipe of short lines") << QByteArray("B1\n") << u"太大（超过 1 MB）"_qs;
    QTest::newRow("a pipe of one long line") << QByteArray("BBBB") << u"第 1 行超过 1000 个字符"_qs;
}

void TestLineList::endlessSources()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QString file = u"/dev/zero"_qs;
    std::thread writer;
    std::atomic<bool> stop{false};
    if (!line.isEmpty()) {
        file = dir.filePath(u"fifo"_qs);
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        writer = std::thread([&] {
            // Opening a FIFO to write waits until someone opens it to read, so this runs in its
            // own thread while the test goes on to linelist::read.
            const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
            QByteArray block;
            while (block.size() < 65536) block += line;
            while (fd >= 0 && !stop && ::write(fd, block.constData(), size_t(block.size())) > 0) {
            }
            if (fd >= 0) ::close(fd);
        });
    }
    qint64 lastDone = 0;
    try {
        linelist::read(file, u"文件"_qs, 1024 * 1024, [&](qint64 done, qint64 total) {
            QCOMPARE(total, 0); // a device or a pipe has no size to show
            lastDone = done;
        });
        QFAIL("an endless source was read to its end");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(error), qPrintable(e.description()));
    }
    QVERIFY(lastDone <= 1024 * 1024);
    stop = true;
    if (writer.joinable()) {
        // The reader has gone: the writer's next write fails (SIGPIPE is ignored below).
        writer.join();
    }
}

int main(int argc, char** argv)
{
    // By default SIGPIPE ends the process; ignored, it lets the writer's write return -1 and its
    // loop end. It is set before any test starts a thread.
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    TestLineList t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_linelist.moc"
