// Catalogue servers that attack: each answer below ends within the timeout
// plus a second with a message for its target, the other target still
// answers, and nothing the server sent reaches the terminal through
// `lendra-admin lookup`.
#include "hostileserver.h"
#include "testlibrary.h"
#include "z3950.h"
#include "zebrafixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;

// Lets an Answer travel through a QTest data column, which needs the type known to QVariant.
Q_DECLARE_METATYPE(HostileServer::Answer)

namespace {

// Keep this in whole seconds: the command line gets it divided by 1000, and the patterns in
// hostile_data() spell out “2 秒”.
constexpr int kTimeoutMs = 2000;

// Turns a target's text into a Target by the program's own parser. A text that does not parse
// aborts the whole run, since it means the test itself is wrong.
z3950::Target target(const QString& text)
{
    z3950::Target t;
    QString why;
    if (!z3950::parseTarget(text, t, &why)) qFatal("bad target %s: %s", qPrintable(text), qPrintable(why));
    return t;
}

// A control character of C0 (but the line break) or C1, or DEL.
QString firstControl(const QByteArray& bytes)
{
    // Decoding comes first because bytes 0x80 to 0x9f are ordinary inside UTF-8: 编 is e7 bc 96,
    // and a scan by byte would report its 96. A real C1 such as c2 9b decodes to U+009B and is
    // found.
    const QString text = QString::fromUtf8(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Tab and carriage return count as controls here; the line break is the one exception. The
        // text returned shows up to 60 characters before the hit, for the failure message.
        if ((c < 0x20 && c != u'\n') || (c >= 0x7f && c <= 0x9f))
            return u"U+%1 at %2 in: %3"_s.arg(int(c), 4, 16, QChar(u'0')).arg(i).arg(text.mid(std::max<qsizetype>(0, i - 60), 120));
    }
    return {};
}

// Writes `chunk` again and again until the client goes.
void endless(const HostileServer::Send& send, const QByteArray& head, const QByteArray& chunk)
{
    if (!send(head)) return;
    // Small chunks are joined into blocks of at least 64 KiB, so that a three-byte chunk still
    // floods the client. `chunk` must not be empty, or this loop would not end.
    QByteArray many;
    while (many.size() < 64 * 1024) many += chunk;
    // The sending is the loop condition: a failed send is how the client's leaving is noticed.
    while (send(many)) {
    }
}

} // namespace

// Runs each hostile answer twice, through z3950::search() in this process and through the command,
// then feeds broken replies straight to z3950::decodeReply(). Both test functions are driven by
// rows, so a new attack is a new row.
class TestHostileLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hostile_data();
    void hostile();
    void replyFormat_data();
    void replyFormat();

private:
    // One good server shared by all rows; initTestCase() must have started it before hostile()
    // asks it for a target.
    std::unique_ptr<ZebraServer> zebra_;
};

void TestHostileLookup::initTestCase()
{
    zebra_ = std::make_unique<ZebraServer>();
    QVERIFY2(zebra_->ok(), qPrintable(zebra_->error()));
}

// Each row gives the syntax the client is told to use, what the server does once connected, and
// what must come of it. The syntax decides the protocol: `sru` for answers in HTTP, `usmarc` for
// answers in BER.
void TestHostileLookup::hostile_data()
{
    QTest::addColumn<QString>("syntax");
    QTest::addColumn<HostileServer::Answer>("answer");
    // Matched against the target's error and again against the command's stderr. Empty means that
    // the wording is left open.
    QTest::addColumn<QString>("message"); // a pattern for what the target's outcome says
    // Zero or more also means that the command must exit with 0, and -1 that it must exit with 1.
    QTest::addColumn<int>("records");     // -1: the target gives none

    // The response stays open, without sruTail(), so that further records can follow it in the
    // endless row.
    const QByteArray body = HostileServer::sruHead(1) + HostileServer::sruRecord(1, HostileServer::title("x"));
    // 2147483647 is the largest signed 32-bit number and 3000000000 lies beyond it, so the two
    // lengths try both sides of that limit.
    for (const char* length : {"3000000000", "2147483647"}) {
        // YAZ cannot take these: its process goes down, and says so.
        QTest::addRow("SRU Content-Length %s, body ends", length)
            << "sru" << HostileServer::Answer([=](const HostileServer::Send& send) { send(HostileServer::http(body, length)); })
            << u"^目标 \\S+ 的回答无法解读（检索进程异常退出）。$"_s << -1;
        QTest::addRow("SRU Content-Length %s, body without end", length)
            << "sru"
            << HostileServer::Answer([=](const HostileServer::Send& send) {
                   // The body goes on with well-formed records, so the client is never short of
                   // data while it believes the huge length.
                   endless(send, HostileServer::http(body, length), HostileServer::sruRecord(2, HostileServer::title("y")));
               })
            << u"^目标 \\S+ 的回答无法解读（检索进程异常退出）。$"_s << -1;
    }
    // Indefinite-length BER that never closes: as fast as it goes, and a
    // drip that keeps the events coming until the timeout.
    QTest::newRow("Z39.50 endless indefinite-length BER")
        << "usmarc" << HostileServer::Answer([](const HostileServer::Send& send) { endless(send, "\x30\x80", "\x04\x01\x41"); })
        << u"的回答太大（超过 16 MB），已放弃。|没有在 2 秒内回答。"_s << -1;
    // At one byte every 5 ms, about 400 bytes arrive in 2 seconds. The size limit is therefore far
    // away and the timeout alone must end this, even though data keeps coming. The row before may
    // meet either limit first, hence its two messages.
    QTest::newRow("Z39.50 indefinite-length BER, a byte at a time")
        << "usmarc"
        << HostileServer::Answer([](const HostileServer::Send& send) {
               if (!send("\x30\x80")) return;
               while (send("\x04")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
           })
        << u"没有在 2 秒内回答。"_s << -1;
    QTest::newRow("SRU one record of a million fields")
        << "sru"
        << HostileServer::Answer([](const HostileServer::Send& send) {
               // One field is 82 bytes, so a million of them make 82 MB, well past the 16 MB
               // limit, though the record count is an honest 1.
               const QByteArray field = "<datafield tag=\"500\" ind1=\" \" ind2=\" \"><subfield code=\"a\">x</subfield></datafield>";
               const QByteArray head = HostileServer::sruHead(1) +
                                       "<zs:record><zs:recordSchema>marcxml</zs:recordSchema><zs:recordPacking>xml</zs:recordPacking>"
                                       "<zs:recordData><record xmlns=\"http://www.loc.gov/MARC21/slim\">" +
                                       HostileServer::title("many");
               const QByteArray tail = "</record></zs:recordData></zs:record>" + HostileServer::sruTail();
               // The length announced is exact: it must agree with the 1000 chunks of 1000 fields
               // sent below. The answer is then correct HTTP and XML, and its size is the one
               // thing to refuse.
               const qint64 size = head.size() + 1000000LL * field.size() + tail.size();
               if (!send(HostileServer::http(head, QByteArray::number(size)))) return;
               QByteArray chunk;
               for (int i = 0; i < 1000; ++i) chunk += field;
               // The client gives up long before the last chunk, so a failed send ends the answer
               // early.
               for (int i = 0; i < 1000; ++i)
                   if (!send(chunk)) return;
               send(tail);
           })
        << u"的回答太大（超过 16 MB），已放弃。"_s << -1;
    QTest::newRow("SRU 250,000 records (20 asked)")
        << "sru"
        << HostileServer::Answer([](const HostileServer::Send& send) {
               // The size limit applies to the whole answer, not to a record: 250,000 records pass
               // 16 MB as soon as they average about 67 bytes.
               QByteArray all = HostileServer::sruHead(250000);
               for (int i = 1; i <= 250000; ++i) all += HostileServer::sruRecord(i, HostileServer::title("r"));
               all += HostileServer::sruTail();
               send(HostileServer::http(all));
           })
        << u"的回答太大（超过 16 MB），已放弃。"_s << -1;
    // Small enough to be read in full, so nothing is refused; the surplus is dropped and exactly
    // the 20 records asked for must come out.
    QTest::newRow("SRU 2,000 records (20 asked)")
        << "sru"
        << HostileServer::Answer([](const HostileServer::Send& send) {
               QByteArray all = HostileServer::sruHead(2000);
               for (int i = 1; i <= 2000; ++i) all += HostileServer::sruRecord(i, HostileServer::title("r"));
               all += HostileServer::sruTail();
               send(HostileServer::http(all));
           })
        << "" << 20;
    // Raw control bytes where a terminal would obey them.
    const QByteArray evil = "\x1b]0;owned\x07\x1b[2J\x1b[31m\x9b" "2J\r\x08";
    // XML 1.0 does not allow ESC, BEL or backspace even in text, so the answer is not well-formed
    // and no record is expected from it.
    QTest::newRow("SRU control bytes in the XML")
        << "sru"
        << HostileServer::Answer([=](const HostileServer::Send& send) {
               send(HostileServer::http(HostileServer::sruHead(1) + HostileServer::sruRecord(1, HostileServer::title(evil)) +
                                        HostileServer::sruTail()));
           })
        << "" << -1;
    // Unlike ESC, C1 characters are legal in XML 1.0, so this record is read and its title reaches
    // the output; the controls have to be taken out there. The literals are split because a hex
    // escape takes in every hex digit after it: "\x9b2" would be one escape.
    QTest::newRow("SRU C1 controls as characters")
        << "sru"
        << HostileServer::Answer([](const HostileServer::Send& send) {
               send(HostileServer::http(HostileServer::sruHead(1) +
                                        HostileServer::sruRecord(1, HostileServer::title("a\xc2\x9b" "2J\xc2\x9d" "0;x\xe2\x80\xae")) +
                                        HostileServer::sruTail()));
           })
        << "" << 1;
    // Here the hostile text sits where a server puts its own error message, which a client is
    // tempted to quote to the user.
    QTest::newRow("SRU diagnostic with control bytes")
        << "sru"
        << HostileServer::Answer([=](const HostileServer::Send& send) {
               send(HostileServer::http("<?xml version=\"1.0\"?>\n<zs:searchRetrieveResponse xmlns:zs=\"http://www.loc.gov/zing/srw/\">"
                                        "<zs:version>1.1</zs:version><zs:numberOfRecords>0</zs:numberOfRecords><zs:diagnostics>"
                                        "<diagnostic xmlns=\"http://www.loc.gov/zing/srw/diagnostic/\"><uri>info:srw/diagnostic/1/2"
                                        "</uri><details>" + evil + "</details><message>" + evil +
                                        "</message></diagnostic></zs:diagnostics></zs:searchRetrieveResponse>"));
           })
        << "" << -1;
    QTest::newRow("HTTP garbage with control bytes")
        << "sru" << HostileServer::Answer([=](const HostileServer::Send& send) { send("HTTP/1.1 200 " + evil + "\r\n\r\n" + evil); })
        << "" << -1;
    // The header announces a sequence of 16 bytes, while 48 bytes of text follow.
    QTest::newRow("Z39.50 garbage with control bytes")
        << "usmarc" << HostileServer::Answer([=](const HostileServer::Send& send) { send("\x30\x10" + evil + evil); })
        << "" << -1;
}

// The search runs first in this process and then as a command, both against the same server, which
// therefore has to give its answer to more than one connection.
void TestHostileLookup::hostile()
{
    QFETCH(QString, syntax);
    QFETCH(HostileServer::Answer, answer);
    QFETCH(QString, message);
    QFETCH(int, records);
    HostileServer server(answer);
    // The target without its syntax, as it appears in Match::target and in messages. The database
    // name must agree with the one in server.target().
    const QString where = u"127.0.0.1:%1/x"_s.arg(server.port());

    // In this process, as the 编目 screen searches: the other target still answers.
    {
        // Outcomes are checked by position: 0 is the hostile target, 1 the good one.
        const std::vector<z3950::Target> ts{target(server.target(syntax)), target(zebra_->target(u"cnmarc"_s, u"unimarc"_s))};
        QElapsedTimer clock;
        clock.start();
        const z3950::Outcome o = z3950::search(ts, {u"9787111123453"_s, {}}, kTimeoutMs);
        // The good server's answer falls within the same 3 seconds, so a hostile target may not
        // hold up the search as a whole.
        QVERIFY2(clock.elapsed() < kTimeoutMs + 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(o.targets.size(), size_t(2));
        QCOMPARE(o.targets[1].error, QString());
        int mine = 0;
        bool zebraFound = false;
        for (const z3950::Match& m : o.matches) {
            // Matches of both targets come in one list; those of the hostile one are counted, and
            // the rest must include the book Zebra holds.
            if (m.target == where) ++mine;
            else zebraFound = zebraFound || m.book.title == u"红楼梦"_s;
        }
        QVERIFY(zebraFound);
        if (records < 0) {
            QVERIFY2(!o.targets[0].error.isEmpty(), "the hostile target gave no message");
            QVERIFY2(o.targets[0].error.contains(where), qPrintable(o.targets[0].error));
            // A refused answer must leave no partial records behind, even when whole records came
            // before the point of failure.
            QCOMPARE(mine, 0);
        } else {
            QCOMPARE(mine, records);
        }
        if (!message.isEmpty())
            QVERIFY2(o.targets[0].error.contains(QRegularExpression(message)), qPrintable(o.targets[0].error));
    }

    // lendra-admin lookup: a message, a status, and no byte of the server's
    // that a terminal would obey, on either stream.
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(LENDRA_ADMIN_PROGRAM),
            {u"lookup"_s, u"--isbn"_s, u"9787111123453"_s, u"--timeout"_s, QString::number(kTimeoutMs / 1000),
             u"--target"_s, server.target(syntax)});
    // The 30 seconds merely keep a hung command from blocking the run; the next line holds the
    // real limit, which includes the time the program takes to start.
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(clock.elapsed() < kTimeoutMs + 1000, qPrintable(QString::number(clock.elapsed())));
    // The crash that some answers cause in the search process must not spread to the command
    // itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), records < 0 ? 1 : 0);
    QVERIFY2(firstControl(out).isEmpty(), qPrintable(firstControl(out)));
    QVERIFY2(firstControl(err).isEmpty(), qPrintable(firstControl(err)));
    // The target is named on stderr in rows that give records too, not just in failures.
    QVERIFY2(QString::fromUtf8(err).contains(where), err.constData());
    // MultilineOption lets ^ and $ match at each line, since stderr may hold more than the
    // message.
    if (!message.isEmpty())
        QVERIFY2(QString::fromUtf8(err).contains(QRegularExpression(message, QRegularExpression::MultilineOption)),
                 err.constData());
}

// A reply is a start line, then items of a name, a length in bytes, that many bytes and a line
// break, and last `end`. A record is an item whose bytes are items themselves.
void TestHostileLookup::replyFormat_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("why"); // empty: read
    // These are 16 + 7 + 2 = 25 bytes, which is why errors in the first item after them name byte
    // 25. Changing the head changes those messages.
    const QByteArray head = "LENDRA-SEARCH 1\nhits 1\n1\n";
    // The inner item "title 3\nabc\n" is 8 + 4 = 12 bytes, the length its record gives.
    QTest::newRow("a record") << head + "record 12\ntitle 3\nabc\n\nend\n" << "";
    QTest::newRow("no end") << head + "record 12\ntitle 3\nabc\n\n" << u"没有结束"_s;
    QTest::newRow("after the end") << head + "end\nx" << u"结束后还有内容"_s;
    QTest::newRow("wrong start") << QByteArray("LENDRA-SEARCH 2\nhits 1\n1\nend\n") << u"开头不对"_s;
    QTest::newRow("no hits") << QByteArray("LENDRA-SEARCH 1\nend\n") << u"没有命中数"_s;
    // This number is refused as a length at all, while the 99 of the next row is a usable number
    // that runs past the reply; hence the two different messages.
    QTest::newRow("length past the end") << head + "record 3000000000\n" << u"第 25 字节处的长度不对"_s;
    QTest::newRow("length longer than the bytes") << head + "record 99\nabc\nend\n" << u"项目“record”的长度 99 不对"_s;
    QTest::newRow("negative length") << head + "record -1\n\nend\n" << u"第 25 字节处的长度不对"_s;
    QTest::newRow("not UTF-8") << head + "error 2\n\xff\xfe\nend\n" << u"项目“error”不是 UTF-8"_s;
    QTest::newRow("unknown item") << head + "shell 2\nls\nend\n" << u"项目“shell”不对"_s;
    QTest::newRow("unknown item in a record") << head + "record 10\nexec 2\nls\n\nend\n" << u"记录中的项目“exec”不对"_s;
    QTest::newRow("header without end") << head + QByteArray(100, 'a') << u"第 25 字节处没有完整的项目头"_s;
    // Empty records are accepted as such, so the 21st fails for nothing but the limit of 20 that
    // replyFormat() passes.
    QByteArray many = head;
    for (int i = 0; i < 21; ++i) many += "record 0\n\n";
    QTest::newRow("more records than asked") << many + "end\n" << u"记录多于所要的 20 条"_s;
}

void TestHostileLookup::replyFormat()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, why);
    z3950::Outcome o;
    QString got;
    const bool ok = z3950::decodeReply(reply, u"t"_s, 20, o, got);
    // One comparison serves both cases: success counts as an empty reason, which is what the good
    // row expects.
    QCOMPARE(ok ? QString() : got, why);
    if (ok) {
        QCOMPARE(o.matches.size(), size_t(1));
        QCOMPARE(o.matches[0].book.title, u"abc"_s);
    } else {
        // A failure must leave the outcome untouched: in the row “no end” a complete record has
        // been read before the error, and it may not show up here.
        QVERIFY(o.targets.empty() && o.matches.empty());
    }
}

QTEST_GUILESS_MAIN(TestHostileLookup)
#include "test_hostile_lookup.moc"
