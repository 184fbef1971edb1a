/*
 * Runs catalogue searches against a real Zebra server and against sockets that misbehave on
 * purpose. The rows of search() ask one Zebra database at a time over Z39.50 or SRU, while the
 * query and target tests compare text without any network. The failure tests mix the good server
 * with a closed port, a silent one and one that sends garbage, and check that each target reports
 * for itself. The last test goes through the command and checks its output and exit codes. The
 * Zebra server is started once, before the first test, and shared from then on.
 */
#include "testlibrary.h"
#include "z3950.h"
#include "zebrafixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A local port that takes connections and then either says nothing or
// answers garbage.
class FakeServer {
public:
    explicit FakeServer(bool garbage)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        // The address was bound with port 0, so the system chose a free port; it has to be read
        // back before target() can name it.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The silent kind needs no thread: the system completes connections waiting in the listen
        // queue, so a client connects and then hears nothing.
        if (garbage)
            thread_ = std::thread([this] {
                for (;;) {
                    const int c = ::accept(fd_, nullptr, nullptr);
                    // The stop flag is looked at after accept() returns, because shutdown() in the
                    // destructor is what wakes a thread waiting there.
                    if (c < 0 || stop_) {
                        if (c >= 0) ::close(c);
                        return;
                    }
                    // The bytes open like BER with a four-byte length of 4294967295, far more than
                    // follows before the connection is closed.
                    const char junk[] = "\x30\x84\xff\xff\xff\xff garbage, not BER at all\r\n\r\n";
                    (void)!::write(c, junk, sizeof junk);
                    ::close(c);
                }
            });
    }
    ~FakeServer()
    {
        // The order counts: the flag first, so that the woken thread sees it, then shutdown, then
        // join. The socket is closed last, since its number could otherwise be reused while the
        // thread still accepts on it.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    QString target() const { return QStringLiteral("127.0.0.1:%1/x").arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    // Written by the destructor and read by the thread, hence atomic.
    std::atomic_bool stop_{false};
    std::thread thread_;
};

// An address where nothing listens: a port just given up.
QString closedTarget()
{
    // The socket is bound to learn a free port but does not listen, and it is closed before the
    // port is used, so a connection is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return QStringLiteral("127.0.0.1:%1/x").arg(ntohs(a.sin_port));
}

z3950::Target target(const QString& text)
{
    z3950::Target t;
    QString why;
    if (!z3950::parseTarget(text, t, &why)) qFatal("bad target %s: %s", qPrintable(text), qPrintable(why));
    return t;
}

// Keeps the order of the outcome, which may vary with the server; search() sorts before it
// compares.
QStringList titles(const z3950::Outcome& o)
{
    QStringList out;
    for (const z3950::Match& m : o.matches) out << m.book.title;
    return out;
}

} // namespace

class TestLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void search_data();
    void search();
    void queryText();
    void targetText_data();
    void targetText();
    void badTargets();
    void cancel();
    void command();

private:
    // Lives as long as the test object, so its databases serve all rows.
    std::unique_ptr<ZebraServer> zebra_;
};

void TestLookup::initTestCase()
{
    zebra_ = std::make_unique<ZebraServer>();
    QVERIFY2(zebra_->ok(), qPrintable(zebra_->error()));
}

// Each row fills either the ISBN or the title and leaves the other empty. The two protocols are
// asked the same things, so a difference between them shows.
void TestLookup::search_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("syntax");
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("title");
    // Must be in sorted order, as the titles found are sorted before the comparison.
    QTest::addColumn<QStringList>("found");
    const QStringList lisp{u"On Lisp : advanced techniques for Common Lisp"_s};
    const QStringList hong{u"红楼梦"_s};
    QTest::newRow("Z39.50 MARC 21 by ISBN") << "marc21" << "usmarc" << "9780130305527" << "" << lisp;
    // Part of a word in lower case has to find “Zürich stories”, umlaut included.
    QTest::newRow("Z39.50 MARC 21 by title") << "marc21" << "usmarc" << "" << "zür" << QStringList{u"Zürich stories"_s};
    QTest::newRow("Z39.50 CNMARC by ISBN") << "cnmarc" << "unimarc" << "9787111123453" << "" << hong;
    QTest::newRow("Z39.50 CNMARC by title start") << "cnmarc" << "unimarc" << "" << u"红"_s
                                                  << QStringList{u"红楼梦"_s, u"红高粱家族"_s};
    QTest::newRow("SRU MARC 21 by ISBN") << "marc21" << "sru" << "9780130305527" << "" << lisp;
    QTest::newRow("SRU CNMARC by ISBN") << "cnmarc" << "sru" << "9787111123453" << "" << hong;
    QTest::newRow("SRU MARC 21 by title") << "marc21" << "sru" << "" << u"Zür"_s << QStringList{u"Zürich stories"_s};
    // Finding nothing is a success: no error and a hit count of 0.
    QTest::newRow("SRU nothing found") << "cnmarc" << "sru" << "9780306406157" << "" << QStringList();
    // Query syntax typed as a title is searched for literally.
    QTest::newRow("Z39.50 title with PQF syntax") << "cnmarc" << "unimarc" << "" << u"红\" @or @attr 1=4 \"红"_s << QStringList();
    // If * and `or` worked as operators here, the books starting with 红 would come back; an empty
    // list shows that they were taken as text.
    QTest::newRow("SRU title with CQL syntax") << "cnmarc" << "sru" << "" << u"红* or dc.title=*"_s << QStringList();
}

void TestLookup::search()
{
    QFETCH(QString, database);
    QFETCH(QString, syntax);
    QFETCH(QString, isbn);
    QFETCH(QString, title);
    QFETCH(QStringList, found);
    const std::vector<z3950::Target> ts{target(zebra_->target(database, syntax))};
    const z3950::Outcome o = z3950::search(ts, {isbn, title}, 10000);
    QCOMPARE(o.targets.size(), size_t(1));
    QVERIFY2(o.targets[0].error.isEmpty(), qPrintable(o.targets[0].error));
    QStringList got = titles(o);
    got.sort();
    QCOMPARE(got, found);
    // The server's own count has to agree with the records delivered; these results are small
    // enough to come in full.
    QCOMPARE(o.targets[0].hits, int(found.size()));
}

void TestLookup::queryText()
{
    // A 978 ISBN is looked for in both its forms.
    QCOMPARE(z3950::pqf({u"9780306406157"_s, {}}), u"@or @attr 1=7 \"9780306406157\" @attr 1=7 \"0306406152\""_s);
    // An ISBN with 979 has no ten-digit form, so there is one term and no `or`. The 978 number
    // above becomes 0306406152, with its check digit worked out anew.
    QCOMPARE(z3950::cql({u"9791090636071"_s, {}}), u"bath.isbn=\"9791090636071\""_s);
    // The quote and the backslash are escaped so that they cannot end the quoted term. Attribute
    // 5=1 asks for right truncation, which makes this a search by the start of the title.
    QCOMPARE(z3950::pqf({{}, u"a\"b\\c"_s}), u"@attr 1=4 @attr 5=1 \"a\\\"b\\\\c\""_s);
    // The typed * and ? are escaped; the last *, left bare, is the query's own truncation.
    QCOMPARE(z3950::cql({{}, u"a*b?"_s}), u"dc.title=\"a\\*b\\?*\""_s);
}

void TestLookup::targetText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed"); // Target::text(), or the reason
    // What is left out is filled in, and text() spells it out: usmarc, with format and encoding as
    // auto.
    QTest::newRow("address only") << "z3950.loc.gov:7090/Voyager" << "z3950.loc.gov:7090/Voyager usmarc auto auto";
    // Spaces around and between the parts do not matter, and the case of the database name is
    // kept.
    QTest::newRow("everything") << " opac.example.cn:210/CNMARC  unimarc unimarc gb18030 "
                                << "opac.example.cn:210/CNMARC unimarc unimarc gb18030";
    QTest::newRow("sru") << "10.0.0.5:8080/biblios sru marc21 utf-8" << "10.0.0.5:8080/biblios sru marc21 utf-8";
    QTest::newRow("no port") << "host/db" << u"“host/db”不是“主机:端口/数据库”"_s;
    // Five digits have the right shape, so the port gets a message of its own for being above
    // 65535; the six digits of 123456 below already fail as a shape.
    QTest::newRow("port too big") << "host:70000/db" << u"端口 70000 不对"_s;
    QTest::newRow("user in address") << "me@host:210/db" << u"“me@host:210/db”不是“主机:端口/数据库”"_s;
    for (const char* bad : {"host:/db", "host:123456/db", "-host:210/db", "host:210/", "host:210/a/b", "host:2x0/db",
                            ":210/db", "host:210:211/db"})
        QTest::newRow(bad) << bad << u"“%1”不是“主机:端口/数据库”"_s.arg(QString::fromLatin1(bad));
    QTest::newRow("bad syntax") << "host:210/db grs1" << u"语法“grs1”不对：应为 usmarc、unimarc 或 sru"_s;
    QTest::newRow("bad encoding") << "host:210/db usmarc marc21 big5"
                                  << u"编码“big5”不对：应为 utf-8、marc-8、gb18030 或 auto"_s;
}

void TestLookup::targetText()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    z3950::Target t;
    QString why;
    // Compares the parsed target or the reason for refusing it, so good and bad rows share one
    // column.
    QCOMPARE(z3950::parseTarget(text, t, &why) ? t.text() : why, parsed);
}

void TestLookup::badTargets()
{
    // A target that is down, one that never answers and one that answers
    // garbage each say so; the good one still answers.
    FakeServer silent(false), garbage(true);
    // Fetched after both fake servers have bound their ports, so neither of them can be given the
    // one just released.
    const QString down = closedTarget();
    // The checks below go by this order: closed, silent, garbage, good.
    const std::vector<z3950::Target> ts{target(down), target(silent.target()), target(garbage.target()),
                                        target(zebra_->target(u"cnmarc"_s, u"unimarc"_s))};
    QElapsedTimer clock;
    clock.start();
    const z3950::Outcome o = z3950::search(ts, {u"9787111123453"_s, {}}, 1500);
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(titles(o), QStringList{u"红楼梦"_s});
    QCOMPARE(o.targets.size(), size_t(4));
    // Compares the start alone, as the rest of the message is left open.
    QVERIFY2(o.targets[0].error.startsWith(u"无法连接 "_s + down), qPrintable(o.targets[0].error));
    // The 1500 ms passed to search() appear as 1.5 seconds.
    QCOMPARE(o.targets[1].error, u"%1 没有在 1.5 秒内回答。"_s.arg(silent.target()));
    QVERIFY2(o.targets[2].error.contains(u"无法解读"_s), qPrintable(o.targets[2].error));
    QCOMPARE(o.targets[3].error, QString());
}

void TestLookup::cancel()
{
    FakeServer silent(false);
    std::atomic_bool stop{false};
    std::thread canceller([&] {
        // Leaves the search time to connect and start waiting, so that the flag is raised in the
        // middle of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    QElapsedTimer clock;
    clock.start();
    // With a timeout of 60 seconds, an end within 5 can come from nothing but the flag.
    const z3950::Outcome o = z3950::search({target(silent.target())}, {u"9787111123453"_s, {}}, 60000, &stop);
    // Joined before the first check, because a failed QVERIFY returns at once, and destroying a
    // thread not yet joined would end the program.
    canceller.join();
    QVERIFY(o.cancelled);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(o.targets[0].error, u"%1：已取消。"_s.arg(silent.target()));
}

void TestLookup::command()
{
    QTemporaryDir dir;
    // A ten-digit ISBN with hyphens and X is accepted and finds the record under 9787111123453:
    // 978 goes in front and the check digit turns from X to 3.
    const ProgramRun ok = runProgram(LENDRA_ADMIN_PROGRAM,
                                     {u"lookup"_s, u"--isbn"_s, u"7-111-12345-X"_s, u"--target"_s,
                                      zebra_->target(u"cnmarc"_s, u"unimarc"_s)},
                                     dir.path());
    QCOMPARE(ok.code, 0);
    for (const QString& line : {u"书名：红楼梦"_s, u"作者：曹雪芹"_s, u"出版社：人民文学出版社"_s, u"出版日期：2005-01-01"_s,
                                u"ISBN：9787111123453"_s, u"索书号：I242.4/C123"_s, u"价格：CNY45.00"_s})
        QVERIFY2(ok.out.contains(line), qPrintable(ok.out));

    // The target is a closed port, so exit code 64 instead of 1 shows that the number is refused
    // before any connection is tried.
    const ProgramRun wrongCheck = runProgram(LENDRA_ADMIN_PROGRAM, {u"lookup"_s, u"--isbn"_s, u"9787111123454"_s,
                                                                    u"--target"_s, closedTarget()},
                                             dir.path());
    QCOMPARE(wrongCheck.code, 64);
    QVERIFY2(wrongCheck.out.contains(u"ISBN 校验位不对，应为 3"_s), qPrintable(wrongCheck.out));

    // The same closed port with a valid query: the failure now lies with the target, and the code
    // is 1.
    const ProgramRun down = runProgram(LENDRA_ADMIN_PROGRAM, {u"lookup"_s, u"--title"_s, u"红"_s, u"--target"_s,
                                                              closedTarget()},
                                       dir.path());
    QCOMPARE(down.code, 1);
    QVERIFY2(down.out.contains(u"无法连接"_s), qPrintable(down.out));
}

QTEST_GUILESS_MAIN(TestLookup)
#include "test_lookup.moc"
