// The readers' catalogue as readers and strangers reach it: the program
// itself on a free port, asked over real sockets (and by a real browser).
#include "books.h"
#include "cdp.h"
#include "history.h"
#include "readerpins.h"
#include "lending.h"
#include "testlibrary.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One parsed HTTP answer. Status 0 means that no complete head was read, because the connection
// failed, closed early or fell silent, so a comparison with an expected status fails instead of
// the test hanging.
struct Answer {
    int status = 0;
    QByteArray head, body;
    // Gives the value of the first line whose name matches, in any letter case. Splitting at '\n'
    // leaves a '\r' on the line, which trimmed() removes: "Content-Length: 12\r" becomes "12". A
    // header that is absent and one that is blank both come back empty.
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':')) return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// One answer read off the socket: its head and the body its Content-Length gives.
Answer readAnswer(QTcpSocket& s)
{
    Answer a;
    QByteArray buf;
    qsizetype headEnd = -1;
    // The head may arrive in pieces, so the search for the blank line is repeated after each read.
    // The 10 seconds apply to each wait, not to the whole answer, and a wait that fails returns
    // status 0 even if part of the head had arrived.
    while ((headEnd = buf.indexOf("\r\n\r\n")) < 0) {
        if (!s.waitForReadyRead(10000)) return a;
        buf += s.readAll();
    }
    a.head = buf.left(headEnd);
    // What was read past the blank line (4 bytes long) is already the start of the body and must
    // be kept.
    buf = buf.mid(headEnd + 4);
    // Takes the second word of the status line: "HTTP/1.1 200 OK" gives 200. A line of one word
    // gives 0.
    const QList<QByteArray> first = a.head.left(a.head.indexOf('\r')).split(' ');
    a.status = first.size() > 1 ? first[1].toInt() : 0;
    // Without a Content-Length this is 0, so the body comes back empty. The end of the body is
    // judged by this length and not by the connection closing, which is what lets keepAlive() read
    // several answers from one socket.
    const qsizetype length = a.header("Content-Length").toLongLong();
    while (buf.size() < length && s.waitForReadyRead(10000)) buf += s.readAll();
    // Bytes beyond the length are dropped, so a caller that reuses the socket must read one answer
    // before it sends the next request.
    a.body = buf.left(length);
    return a;
}

// A raw request on a new connection.
Answer raw(quint16 port, const QByteArray& request)
{
    QTcpSocket s;
    s.connectToHost(u"127.0.0.1"_s, port);
    if (!s.waitForConnected(5000)) return {};
    s.write(request);
    // No event loop runs here, so the socket sends during these blocking waits. The result is not
    // checked: whatever became of the write, readAnswer() decides what the test sees.
    s.waitForBytesWritten(5000);
    return readAnswer(s);
}

// The target goes into the request line exactly as given. Callers must percent-encode it
// themselves, and in return pages_data() can send paths such as "/../lendra.mdb" that a browser
// would tidy up first.
Answer get(quint16 port, const QByteArray& target)
{
    return raw(port, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
}

// Encodes the UTF-8 bytes, so "三" becomes "%E4%B8%89", the form some tests below write out by
// hand.
QByteArray pct(const QString& s) { return s.toUtf8().toPercentEncoding(); }

// lendra-opac started in the library's folder; stopped with the object.
class Opac {
public:
    // Port 0 lets the system pick a free port, so several servers can run side by side. The port
    // is then learnt from the line that the program prints, and the constructor returns once that
    // line has been read or the wait has failed.
    explicit Opac(const QString& dir, const QStringList& extra = {})
    {
        p_.setWorkingDirectory(dir);
        // Keeps error output out of out_, so log() returns standard output alone and the warning
        // below can quote the errors.
        p_.setProcessChannelMode(QProcess::SeparateChannels);
        p_.start(QStringLiteral(LENDRA_OPAC_PROGRAM), QStringList{u"--listen"_s, u"127.0.0.1:0"_s} + extra);
        // The pattern runs on to the slash and line end, so a port number cut in two by separate
        // reads cannot match with half its digits.
        static const QRegularExpression line(u"listening on http://127\\.0\\.0\\.1:(\\d+)/\n"_s);
        // Output is collected in out_ until the line is complete. The loop also ends when 20
        // seconds pass without new output or the program exits.
        while (p_.waitForReadyRead(20000)) {
            out_ += p_.readAllStandardOutput();
            if (const auto m = line.match(QString::fromUtf8(out_)); m.hasMatch()) {
                port_ = quint16(m.captured(1).toUInt());
                break;
            }
        }
        // A failed start leaves port() at 0 and raises nothing, which is why tests check port()
        // before they go on.
        if (!port_) qWarning("lendra-opac did not start: %s", p_.readAllStandardError().constData());
    }
    ~Opac()
    {
        // Asks the program to end and gives it up to 5 seconds, so that it is normally gone before
        // its library folder is removed.
        p_.terminate();
        p_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }
    // Everything it printed so far.
    QByteArray log()
    {
        // Output of the child is taken in during a wait, so a short one is needed to pick up lines
        // written just before. The result holds everything since the start, including the
        // "listening on" line.
        p_.waitForReadyRead(200);
        out_ += p_.readAllStandardOutput();
        return out_;
    }

private:
    QProcess p_;
    QByteArray out_;
    quint16 port_ = 0;
};

// The reader whose name and number must not show on any page fetched without a login, and must
// show on the reader's own page.
const QString kReaderName = u"王小明"_s;
const QString kReaderNo = u"R2027001"_s;

// A browser of one: its cookie kept from answer to answer.
struct Visitor {
    quint16 port;
    // Just the "name=value" pair, ready to be sent back. Each request opens a new connection, so
    // this pair is all that ties a visitor's requests to one session.
    QByteArray cookie;
    Answer ask(const QByteArray& method, const QByteArray& target, const QByteArray& body = {})
    {
        QByteArray req = method + " " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        if (!cookie.isEmpty()) req += "Cookie: " + cookie + "\r\n";
        // The body's length is announced for POST alone, so a body passed with another method
        // would not be read as part of that request.
        if (method == "POST")
            req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        const Answer a = raw(port, req + "\r\n" + body);
        // A new cookie replaces the old one, as at login, when the session changes. Attributes
        // such as HttpOnly are cut off at the first ';' because a browser does not send them back.
        const QByteArray set = a.header("Set-Cookie");
        if (!set.isEmpty()) cookie = set.left(set.indexOf(';'));
        return a;
    }
    // The form token of the last login page (or any page with a form).
    static QByteArray csrfOf(const Answer& a)
    {
        // Finds the first token on the page and gives an empty result when there is none. The
        // token is plain hex, so it can go into a form body without encoding.
        static const QRegularExpression re(u"name=\"csrf\" value=\"([0-9a-f]+)\""_s);
        return re.match(QString::fromUtf8(a.body)).captured(1).toLatin1();
    }
    // Logs in; returns the answer to the POST.
    Answer logIn(const QString& reader, const QString& pin)
    {
        // The login page must be fetched first: it supplies both the session cookie, which ask()
        // stores, and the token belonging to that session. A POST lacking either is answered with
        // 403, as postsWithoutToken() checks.
        const QByteArray token = csrfOf(ask("GET", "/login"));
        return ask("POST", "/login", "csrf=" + token + "&reader=" + pct(reader) + "&pin=" + pct(pin));
    }
};

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one library and one
// server, so what a test leaves behind matters. R3 has no PIN until pinCommand(), R2 is locked
// from lockAfterFiveWrong() on, and R4's hold appears only in holds(). Moving a test or adding one
// in between can change what the later ones find.
class TestOpac : public QObject {
    Q_OBJECT
    std::unique_ptr<TestLibrary> lib;
    // Declared after lib, so it is destroyed before it even without cleanupTestCase(): the server
    // must stop before its folder goes.
    std::unique_ptr<Opac> opac;
    QString due;        // of the lent copy
    QString overdueDue; // of the overdue loan

private slots:
    // Writes the whole stock before the server starts. Loan dates count back from today, so the
    // tests do not depend on the day they are run.
    void initTestCase()
    {
        lib = std::make_unique<TestLibrary>();
        lib->addBookCategory(u"文学"_s);
        lib->addReaderCategory(u"学生"_s, 5, 2);
        lib->addReader(kReaderNo, kReaderName, u"学生"_s);
        lib->addReader(u"R2"_s, u"李四"_s, u"学生"_s);
        // Deliberately left without a PIN: wrongPins() needs such a reader, and pinCommand() later
        // gives this one a PIN.
        lib->addReader(u"R3"_s, u"没密码"_s, u"学生"_s);
        readerpins::set(lib->conn(), kReaderNo, u"2468"_s);
        readerpins::set(lib->conn(), u"R2"_s, u"13579"_s);
        lib->addReader(u"R4"_s, u"赵六"_s, u"学生"_s);
        readerpins::set(lib->conn(), u"R4"_s, u"97531"_s);
        // The row is positional: number, title, category, author, publisher, two dates and a flag.
        // The category must be the one added above.
        auto add = [&](const QString& no, const QString& title, const QString& author, const QString& isbn,
                       const QString& call) {
            books::Extra e;
            e.details.isbn = isbn;
            e.details.callNumber = call;
            books::add(lib->conn(), {no, title, u"文学"_s, author, u"重庆出版社"_s, u"2008-01-01"_s, u"2020-05-06"_s, u"否"_s},
                       e);
        };
        // Two copies of one title, one of them lent; a title whose only copy is lent.
        add(u"A001"_s, u"三体"_s, u"刘慈欣"_s, u"9787536692930"_s, u"I247.5/123"_s);
        // The same title, author, ISBN and call number as A001, so the two count as one title with
        // two copies. With A001 lent, the pages must say 1 of 2 on the shelf.
        add(u"A002"_s, u"三体"_s, u"刘慈欣"_s, u"9787536692930"_s, u"I247.5/123"_s);
        add(u"A003"_s, u"球状闪电"_s, u"刘慈欣"_s, QString(), u"I247.5/124"_s);
        // Markup in the title and the author, which the pages must show as text. Its quotes and
        // ampersand cover the characters that matter inside attributes.
        add(u"X001"_s, u"<script>alert(1)</script>&\"'"_s, u"<b>坏</b>"_s, QString(), QString());
        // Numbered 00 to 44 with a leading zero, so order by text equals order by number. At 20 to
        // a page this gives three pages: 00 to 19, 20 to 39 and 40 to 44.
        for (int i = 0; i < 45; ++i)
            add(u"P%1"_s.arg(i, 3, 10, QChar(u'0')), u"星空故事 %1"_s.arg(i, 2, 10, QChar(u'0')), u"作者%1"_s.arg(i),
                QString(), QString());
        const QDate today = QDate::currentDate();
        QCOMPARE(lending::lend(lib->conn(), u"A001"_s, kReaderNo, today).outcome, lending::LendOutcome::Lent);
        const lending::LendResult lent = lending::lend(lib->conn(), u"A003"_s, kReaderNo, today);
        QCOMPARE(lent.outcome, lending::LendOutcome::Lent);
        // Kept in the form yyyy-MM-dd, in which the tests expect to find it on the pages.
        due = lent.due.toString(Qt::ISODate);
        // An overdue loan, one returned, one returned long ago and anonymised; R2's own loan.
        add(u"H001"_s, u"老人与海"_s, u"海明威"_s, QString(), QString());
        add(u"H002"_s, u"秘密花园"_s, u"伯内特"_s, QString(), QString());
        add(u"H003"_s, u"海底两万里"_s, u"凡尔纳"_s, QString(), QString());
        add(u"H004"_s, u"小王子"_s, u"圣埃克苏佩里"_s, QString(), QString());
        // Returned 290 days ago, which is before the cutoff of 200 days, so the next step cuts its
        // tie to the reader. The title must then be missing from the reader's own page.
        const lending::LendResult old = lending::lend(lib->conn(), u"H002"_s, kReaderNo, today.addDays(-300));
        lending::returnLoan(lib->conn(), old.loanNo, today.addDays(-290));
        history::anonymizeBefore(lib->conn(), today.addDays(-200));
        // Returned 90 days ago, well after the cutoff, so this loan must still appear in the
        // reader's history.
        const lending::LendResult back = lending::lend(lib->conn(), u"H001"_s, kReaderNo, today.addDays(-100));
        lending::returnLoan(lib->conn(), back.loanNo, today.addDays(-90));
        overdueDue = lending::lend(lib->conn(), u"H003"_s, kReaderNo, today.addDays(-100)).due.toString(Qt::ISODate);
        // An invalid date turns into an empty string, and contains() is true for an empty string
        // on any page. Without this check the later test for the overdue date would prove nothing.
        QVERIFY(!overdueDue.isEmpty());
        // A loan of another reader, there so that loginAndOwnPage() can check that it does not
        // show up on the wrong page.
        QCOMPARE(lending::lend(lib->conn(), u"H004"_s, u"R2"_s, today).outcome, lending::LendOutcome::Lent);
        // The tests send many requests in quick succession from one address and count on not being
        // answered with 429. rateLimit() starts a server of its own with a limit.
        opac = std::make_unique<Opac>(lib->dir(), QStringList{u"--rate"_s, u"0"_s});
        QVERIFY(opac->port());
    }

    void cleanupTestCase()
    {
        // The order matters: the server works in the library's folder, so it must end before the
        // folder is removed.
        opac.reset();
        lib.reset();
    }

    // Each row gives a target, the expected status, the texts that must all be on the page and the
    // texts that must not be.
    void pages_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("has");
        QTest::addColumn<QStringList>("hasNot");
        QTest::newRow("home") << QByteArray("/") << 200 << QStringList{u"name=\"q\""_s} << QStringList{};
        QTest::newRow("title word") << "/search?q=" + pct(u"三体"_s) << 200
                                    << QStringList{u"三体"_s, u"作者：刘慈欣"_s, u"出版社：重庆出版社"_s,
                                                   u"索书号：I247.5/123"_s, u"在架 1 / 共 2 册"_s}
                                    << QStringList{u"球状闪电"_s};
        // Part of the author's name finds both titles. The only copy of one is lent, so that hit
        // shows the earliest due date instead of a shelf count.
        QTest::newRow("author, all lent") << "/search?q=" + pct(u"刘慈"_s) << 200
                                          << QStringList{u"三体"_s, u"球状闪电"_s, u"借出，最早应还 "_s}
                                          << QStringList{};
        // The hyphens must be ignored in the comparison: the typed form holds the same thirteen
        // digits as the stored 9787536692930.
        QTest::newRow("isbn as typed") << QByteArray("/search?q=978-7-5366-9293-0") << 200
                                       << QStringList{u"三体"_s} << QStringList{u"球状闪电"_s};
        // Tests two things at once: the small i must match the stored capital, and %2F must be
        // decoded to the slash. The neighbouring number ending in 123 must not be found.
        QTest::newRow("call number") << QByteArray("/search?q=i247.5%2F124") << 200 << QStringList{u"球状闪电"_s}
                                     << QStringList{u"三体"_s};
        QTest::newRow("nothing") << "/search?q=" + pct(u"没有这本"_s) << 200 << QStringList{u"没有找到"_s}
                                 << QStringList{u"<ol"_s};
        QTest::newRow("stored text escaped") << "/search?q=" + pct(u"<script>"_s) << 200
                                             << QStringList{u"&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;"_s,
                                                            u"&lt;b&gt;坏&lt;/b&gt;"_s}
                                             << QStringList{u"<script"_s, u"<b>"_s};
        // The query decodes to "><i>, which would close the search box's attribute and open a tag
        // if the page echoed it unescaped.
        QTest::newRow("query escaped") << QByteArray("/search?q=%22%3E%3Ci%3E") << 200 << QStringList{u"&quot;&gt;&lt;i&gt;"_s}
                                       << QStringList{u"\"><i>"_s};
        // 45 titles at 20 to a page make 3 pages. Number 19 is the last on the first page and 20
        // belongs to the next, so a shift by one in either direction fails.
        QTest::newRow("first page") << "/search?q=" + pct(u"星空"_s) << 200
                                    << QStringList{u"找到 45 种图书"_s, u"第 1 / 3 页"_s, u"星空故事 19"_s, u"rel=\"next\""_s}
                                    << QStringList{u"星空故事 20"_s, u"rel=\"prev\""_s};
        QTest::newRow("last page") << "/search?q=" + pct(u"星空"_s) + "&p=3" << 200
                                   << QStringList{u"第 3 / 3 页"_s, u"星空故事 44"_s, u"rel=\"prev\""_s}
                                   << QStringList{u"星空故事 39"_s, u"rel=\"next\""_s};
        // A page number beyond the last is not an error: the page is served with its number as
        // asked and no hits.
        QTest::newRow("past the end") << "/search?q=" + pct(u"星空"_s) + "&p=9" << 200 << QStringList{u"第 9 / 3 页"_s}
                                      << QStringList{u"星空故事"_s + u" 0"_s};
        QTest::newRow("no such title") << QByteArray("/title/999999") << 404 << QStringList{u"没有这个页面"_s}
                                       << QStringList{};
        // Decodes to "1 or 1=1". A number at the start is not enough, the whole rest of the path
        // must be an id.
        QTest::newRow("title id not a number") << QByteArray("/title/1%20or%201=1") << 404 << QStringList{} << QStringList{};
        // The library lies in the folder the server runs in, so a server that handed out files by
        // name would deliver it. A SQLite file begins with the word checked for here.
        QTest::newRow("library file") << QByteArray("/lendra.mdb") << 404 << QStringList{} << QStringList{u"SQLite"_s};
        QTest::newRow("dot dot") << QByteArray("/../lendra.mdb") << 404 << QStringList{} << QStringList{u"SQLite"_s};
        // %2e is an encoded dot, so this path climbs out of a name that does exist once it is
        // decoded.
        QTest::newRow("encoded dot dot") << QByteArray("/style.css/%2e%2e/lendra.mdb") << 404 << QStringList{}
                                         << QStringList{u"SQLite"_s};
    }
    void pages()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QStringList, has);
        QFETCH(QStringList, hasNot);
        const Answer a = get(opac->port(), target);
        QCOMPARE(a.status, status);
        // Checked for the 404 rows too: error pages carry the same type and the same headers as
        // the others.
        QVERIFY(a.header("Content-Type").startsWith("text/html; charset=utf-8"));
        const QString body = QString::fromUtf8(a.body);
        for (const QString& s : has) QVERIFY2(body.contains(s), qPrintable(s + u" in "_s + body));
        for (const QString& s : hasNot) QVERIFY2(!body.contains(s), qPrintable(s + u" in "_s + body));
        // No page names a reader to somebody who has not logged in as them.
        QVERIFY(!body.contains(kReaderName));
        QVERIFY(!body.contains(kReaderNo));
        // What every answer carries.
        const QByteArray csp = a.header("Content-Security-Policy");
        QVERIFY(csp.contains("default-src 'none'"));
        QVERIFY(csp.contains("style-src 'self'"));
        // With no script-src, scripts fall under default-src 'none' and are refused. The word
        // "unsafe" covers both 'unsafe-inline' and 'unsafe-eval'.
        QVERIFY(!csp.contains("script-src") && !csp.contains("unsafe"));
        QCOMPARE(a.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(a.header("Referrer-Policy"), QByteArray("no-referrer"));
    }

    void titlePage()
    {
        // The database assigns title ids, so the id is looked up through a copy number that the
        // setup chose.
        const qint64 id = lib->scalar(u"select 书目编号 from 书目复本 where 书籍编号 = 'A003'"_s).toLongLong();
        const Answer a = get(opac->port(), "/title/" + QByteArray::number(id));
        QCOMPARE(a.status, 200);
        const QString body = QString::fromUtf8(a.body);
        QVERIFY(body.contains(u"球状闪电"_s));
        QVERIFY(body.contains(u"A003"_s));
        // A stranger may learn when the copy is due back, but not who has it.
        QVERIFY2(body.contains(u"借出，应还 "_s + due), qPrintable(body));
        QVERIFY(!body.contains(kReaderName) && !body.contains(kReaderNo));
        QVERIFY(!body.contains(u"action=\"/hold\""_s)); // holds only for a reader logged in
        const qint64 two = lib->scalar(u"select 书目编号 from 书目复本 where 书籍编号 = 'A001'"_s).toLongLong();
        const QString both = QString::fromUtf8(get(opac->port(), "/title/" + QByteArray::number(two)).body);
        QVERIFY(both.contains(u"A001"_s) && both.contains(u"A002"_s) && both.contains(u"在架"_s));
    }

    void stylesheet()
    {
        const Answer a = get(opac->port(), "/style.css");
        QCOMPARE(a.status, 200);
        QVERIFY(a.header("Content-Type").startsWith("text/css"));
        QCOMPARE(a.header("X-Content-Type-Options"), QByteArray("nosniff"));
    }

    // What is no request of a page: a clear status and an error page, never a file.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray end = " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        QTest::newRow("PUT") << "PUT /" + end << 405;
        QTest::newRow("DELETE") << "DELETE /title/1" + end << 405;
        QTest::newRow("HEAD") << "HEAD /" + end << 405;
        QTest::newRow("unknown method") << "BREW /" + end << 405;
        // 4000 characters are already too many, while the 150 that accessLog() sends must still be
        // accepted.
        QTest::newRow("long url") << "GET /search?q=" + QByteArray(4000, 'a') + end << 414;
        QTest::newRow("very long url") << "GET /search?q=" + QByteArray(100000, 'a') + end << 414;
        QTest::newRow("long header") << "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(5000, 'b') + "\r\n\r\n" << 431;
        // Each of these lines is short, but together the 400 come to nearly 12 kB, so this row
        // tests the sum of the headers where the row before tests a single one.
        QByteArray many = "GET / HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < 400; ++i) many += "X-H" + QByteArray::number(i) + ": 12345678901234567890\r\n";
        QTest::newRow("many headers") << many + "\r\n" << 431;
        QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense\r\n\r\n") << 400;
        QTest::newRow("bad version") << QByteArray("GET / HTTP/x.y\r\n\r\n") << 400;
        // A request line may carry a full URL. Whatever host it names, the path must be refused
        // like the plain one.
        QTest::newRow("absolute form elsewhere") << "GET http://example.com/lendra.mdb" + end << 404;
        QTest::newRow("bad header line") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << 400;
        // This POST has neither session nor token, yet the answer must be 413 and not 403, so the
        // size is judged before the token.
        QTest::newRow("large body") << "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100000, 'z')
                                    << 413;
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const Answer a = raw(opac->port(), request);
        QCOMPARE(a.status, status);
        QVERIFY(a.header("Content-Type").startsWith("text/html"));
        QVERIFY2(a.body.contains("<h1>"), a.body.constData());
        QVERIFY(!a.body.contains("SQLite format"));
    }

    void keepAlive()
    {
        QTcpSocket s;
        s.connectToHost(u"127.0.0.1"_s, opac->port());
        QVERIFY(s.waitForConnected(5000));
        // Without "Connection: close" the server must leave the connection open. It must also
        // state the exact body length, because a wrong one would make the next read start in the
        // middle of an answer.
        for (int i = 0; i < 3; ++i) {
            s.write("GET /search?q=%E4%B8%89 HTTP/1.1\r\nHost: x\r\n\r\n");
            const Answer a = readAnswer(s);
            QCOMPARE(a.status, 200);
            QVERIFY(a.body.contains("</html>"));
        }
    }

    // A client that sends half a request and waits holds no thread: the
    // others are answered meanwhile.
    void slowClients()
    {
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 40; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(u"127.0.0.1"_s, opac->port());
            QVERIFY(s->waitForConnected(5000));
            s->write("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
            s->waitForBytesWritten(1000);
            // The vector keeps the sockets open until the test ends. A socket destroyed at the end
            // of its round would close, and the server would have no waiting clients left.
            slow.push_back(std::move(s));
        }
        QCOMPARE(get(opac->port(), "/search?q=%E4%B8%89").status, 200);
    }

    void accessLog()
    {
        const QByteArray q(150, 'q');
        QCOMPARE(get(opac->port(), "/search?q=" + q + "&pin=4321").status, 200);
        Visitor v{opac->port(), {}};
        v.logIn(kReaderNo, u"987654"_s);
        const QByteArray log = opac->log();
        // The query is cut after 100 characters: "q=" and 98 of the 150 letters, then an ellipsis.
        // The next check, for 99 letters, makes the cut exact. The pin parameter lies beyond it.
        QVERIFY2(log.contains("GET /search?q=" + QByteArray(98, 'q') + "…"), log.constData());
        QVERIFY(!log.contains(QByteArray(99, 'q')));
        QVERIFY(!log.contains("4321"));
        // The PIN of the failed login was sent in the body of the POST, of which the log shows the
        // path but not the content.
        QVERIFY(!log.contains("987654"));
        QVERIFY(log.contains("POST /login"));
    }

    void rateLimit()
    {
        // A server of its own, so that the refusals here do not touch the tests that use the
        // shared one.
        Opac limited(lib->dir(), {u"--rate"_s, u"5"_s});
        QVERIFY(limited.port());
        QTcpSocket s;
        s.connectToHost(u"127.0.0.1"_s, limited.port());
        QVERIFY(s.waitForConnected(5000));
        int refused = 0;
        for (int i = 0; i < 15; ++i) {
            s.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
            const Answer a = readAnswer(s);
            if (a.status == 429) ++refused;
            else QCOMPARE(a.status, 200);
        }
        // Up to 7 of the 15 requests may pass, two more than the rate of 5, which leaves room for
        // time going by during the loop.
        QVERIFY2(refused >= 8, qPrintable(QString::number(refused)));
        // After a little over a second without requests the same address must be served again.
        QTest::qWait(1100);
        QCOMPARE(get(limited.port(), "/").status, 200);
    }

    void allowList()
    {
        Opac elsewhere(lib->dir(), {u"--allow"_s, u"10.0.0.0/8"_s});
        QVERIFY(elsewhere.port());
        const Answer a = get(elsewhere.port(), "/search?q=%E4%B8%89");
        QCOMPARE(a.status, 403);
        QVERIFY(!a.body.contains("三体"));
        // The list takes ranges and single addresses separated by commas, and one match is enough.
        Opac here(lib->dir(), {u"--allow"_s, u"10.0.0.0/8,127.0.0.1"_s});
        QCOMPARE(get(here.port(), "/").status, 200);
    }

    void loginAndOwnPage()
    {
        Visitor v{opac->port(), {}};
        const Answer form = v.ask("GET", "/login");
        QCOMPARE(form.status, 200);
        for (const char* field : {"name=\"reader\"", "name=\"pin\"", "name=\"csrf\""}) QVERIFY(form.body.contains(field));
        const QByteArray visitorCookie = form.header("Set-Cookie");
        QVERIFY(visitorCookie.contains("HttpOnly"));
        QVERIFY(visitorCookie.contains("SameSite=Strict"));
        // Saved before logIn() replaces it, because the cookie from before the login is tried
        // again further down.
        const QByteArray before = v.cookie;
        const Answer in = v.logIn(kReaderNo, u"2468"_s);
        QCOMPARE(in.status, 303);
        QCOMPARE(in.header("Location"), QByteArray("/me"));
        QVERIFY(in.header("Set-Cookie").contains("HttpOnly"));
        QVERIFY(in.header("Set-Cookie").contains("SameSite=Strict"));
        QVERIFY(v.cookie != before); // a new session at login
        // The cookie's name with its equals sign has 15 characters and the token 64, so 79 in all.
        QCOMPARE(v.cookie.size(), qsizetype(strlen("lendra_session=") + 64));
        const Answer me = v.ask("GET", "/me");
        QCOMPARE(me.status, 200);
        const QString page = QString::fromUtf8(me.body);
        // The two current loans with their due dates, the overdue mark and, from the history, the
        // loan returned 90 days ago.
        for (const QString& s : {kReaderName, kReaderNo, u"球状闪电"_s, due, u"海底两万里"_s, overdueDue, u"已逾期"_s,
                                 u"老人与海"_s})
            QVERIFY2(page.contains(s), qPrintable(s + u" in "_s + page));
        // Nobody else's loans, and no row that was anonymised.
        for (const QString& s : {u"小王子"_s, u"李四"_s, u"秘密花园"_s}) QVERIFY2(!page.contains(s), qPrintable(s));
        QVERIFY(me.header("Content-Security-Policy").contains("default-src 'none'"));
        // The visitor's old token no longer opens anything.
        Visitor stale{opac->port(), before};
        QCOMPARE(stale.ask("GET", "/me").status, 303);
        // Logging out ends the session.
        const QByteArray token = Visitor::csrfOf(me);
        QCOMPARE(v.ask("POST", "/logout", "csrf=" + token).status, 303);
        QCOMPARE(v.ask("GET", "/me").status, 303);
    }

    void meWithoutLogin()
    {
        const Answer a = get(opac->port(), "/me");
        QCOMPARE(a.status, 303);
        QCOMPARE(a.header("Location"), QByteArray("/login"));
        QVERIFY(!a.body.contains(kReaderName.toUtf8()));
    }

    void postsWithoutToken_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("session");
        QTest::addColumn<QByteArray>("token"); // "good": the session's own
        QTest::newRow("login, no session") << QByteArray("/login") << false << QByteArray();
        QTest::newRow("login, no token") << QByteArray("/login") << true << QByteArray();
        QTest::newRow("login, wrong token") << QByteArray("/login") << true << QByteArray(64, 'a');
        // The word "other" is a marker: the test replaces it with a real token issued to a second
        // visitor, which is well formed but belongs to the wrong session.
        QTest::newRow("login, another session's token") << QByteArray("/login") << true << QByteArray("other");
        QTest::newRow("logout, no token") << QByteArray("/logout") << true << QByteArray();
        QTest::newRow("hold, no token") << QByteArray("/hold") << true << QByteArray();
        QTest::newRow("cancel, no token") << QByteArray("/hold/cancel") << true << QByteArray();
        // The token is checked before the page is looked at, so a POST to a page that takes none
        // is also answered with 403.
        QTest::newRow("unknown page, no token") << QByteArray("/me") << true << QByteArray();
    }
    void postsWithoutToken()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, session);
        QFETCH(QByteArray, token);
        Visitor v{opac->port(), {}};
        if (session) v.ask("GET", "/login");
        if (token == "other") {
            Visitor other{opac->port(), {}};
            token = Visitor::csrfOf(other.ask("GET", "/login"));
        }
        // Reader number and PIN are correct, so a refused login can be due to nothing but the
        // session or the token.
        QByteArray body = "reader=" + pct(kReaderNo) + "&pin=2468";
        if (!token.isEmpty()) body += "&csrf=" + token;
        const Answer a = v.ask("POST", target, body);
        QCOMPARE(a.status, 403);
        QVERIFY(a.header("Location").isEmpty());
    }

    void wrongPins_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("pin");
        // This reader fails once in accessLog() and three times here, four in all, and
        // lockAfterFiveWrong() still needs the card to open. Another wrong PIN for this reader
        // before that test could lock it.
        QTest::newRow("wrong pin") << kReaderNo << u"1111"_s;
        QTest::newRow("no such reader") << u"R404"_s << u"2468"_s;
        QTest::newRow("reader without a pin") << u"R3"_s << u"2468"_s;
        QTest::newRow("pin not digits") << kReaderNo << u"24a8"_s;
        QTest::newRow("empty pin") << kReaderNo << QString();
    }
    void wrongPins()
    {
        QFETCH(QString, reader);
        QFETCH(QString, pin);
        Visitor v{opac->port(), {}};
        const Answer a = v.logIn(reader, pin);
        // A refused login shows the form again with an error and status 200, and a successful one
        // redirects with 303. An unknown reader and one without a PIN are treated like a wrong
        // PIN.
        QCOMPARE(a.status, 200);
        QVERIFY(a.body.contains("class=\"error\""));
        QCOMPARE(v.ask("GET", "/me").status, 303);
    }

    void lockAfterFiveWrong()
    {
        Visitor v{opac->port(), {}};
        for (int i = 0; i < 5; ++i) QCOMPARE(v.logIn(u"R2"_s, u"0000"_s).status, 200);
        // The sixth try uses the correct PIN and must still be refused, which shows that the card
        // is locked and the PIN not even accepted when right. R2 stays locked for the tests that
        // follow.
        const Answer locked = v.logIn(u"R2"_s, u"13579"_s);
        QCOMPARE(locked.status, 200);
        QVERIFY2(QString::fromUtf8(locked.body).contains(u"已锁定 15 分钟"_s), locked.body.constData());
        // Another card is not locked with it.
        Visitor other{opac->port(), {}};
        QCOMPARE(other.logIn(kReaderNo, u"2468"_s).status, 303);
    }

    // lendra-admin reader-pin: only a hash is stored, and only a PIN of 4 to 8 digits.
    void pinCommand_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("stored");
        // Must come first: the refused rows for R3 after it then also show that bad input leaves
        // an existing PIN untouched.
        QTest::newRow("set") << u"R3"_s << QByteArray("86420\n") << true;
        QTest::newRow("too short") << u"R3"_s << QByteArray("12\n") << false;
        QTest::newRow("too long") << u"R3"_s << QByteArray("123456789\n") << false;
        QTest::newRow("letters") << u"R3"_s << QByteArray("abcd\n") << false;
        QTest::newRow("no line") << u"R3"_s << QByteArray() << false;
        QTest::newRow("no such reader") << u"R404"_s << QByteArray("1234\n") << false;
    }
    void pinCommand()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, input);
        QFETCH(bool, stored);
        const QString before = lib->dump(u"select * from 读者密码 order by 读者编号"_s);
        // The PIN goes in through standard input, since arguments on a command line can be seen in
        // the list of processes.
        const ProgramRun run = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"reader-pin"_s, reader, u"--pin-stdin"_s},
                                          lib->dir(), input);
        // The exit code must agree with what happened: zero if the PIN was stored, anything else
        // if it was refused.
        QCOMPARE(run.code == 0, stored);
        if (!stored) {
            QCOMPARE(lib->dump(u"select * from 读者密码 order by 读者编号"_s), before);
            return;
        }
        const QString hash = lib->scalar(u"select 密码 from 读者密码 where 读者编号 = ?"_s, {reader}).toString();
        // The encoded form of an Argon2id hash begins with this prefix, so a PIN stored as typed
        // would fail here.
        QVERIFY2(hash.startsWith(u"$argon2id$"_s), qPrintable(hash));
        QVERIFY(!run.out.contains(QString::fromLatin1(input.trimmed())));
        Visitor v{opac->port(), {}};
        // The server has been running all along, so it must take up a PIN that another program has
        // just written without a restart.
        QCOMPARE(v.logIn(reader, QString::fromLatin1(input.trimmed())).status, 303);
    }

    // A reader places a hold on a title whose copies are all out and cancels
    // it, through the holds' own functions; nobody cancels another's.
    void holds()
    {
        const QByteArray out = QByteArray::number(lib->scalar(u"select 书目编号 from 书目复本 where 书籍编号 = 'A003'"_s).toLongLong());
        // One copy of this title, A002, is on the shelf, so a hold on it must be refused.
        const QByteArray shelf = QByteArray::number(lib->scalar(u"select 书目编号 from 书目复本 where 书籍编号 = 'A001'"_s).toLongLong());
        Visitor v{opac->port(), {}};
        QCOMPARE(v.logIn(u"R4"_s, u"97531"_s).status, 303);
        const Answer page = v.ask("GET", "/title/" + out);
        QVERIFY(page.body.contains("action=\"/hold\""));
        // The same token serves for all of this visitor's POSTs below: it belongs to the session
        // and is not used up by a form.
        const QByteArray token = Visitor::csrfOf(page);
        QCOMPARE(v.ask("POST", "/hold", "csrf=" + token + "&title=" + out).status, 303);
        const QString held = u"select 状态, 经办 from 预约 where 读者编号 = 'R4'"_s;
        // One row, its columns joined by '|': the hold is waiting, and the catalogue page is
        // entered as the one who handled it.
        QCOMPARE(lib->dump(held), u"等待|读者查询网页"_s);
        const QString me = QString::fromUtf8(v.ask("GET", "/me").body);
        QVERIFY2(me.contains(u"球状闪电"_s) && me.contains(u"等待，排第 1 位"_s), qPrintable(me));
        // A copy on the shelf: the holds' own refusal, nothing written.
        const Answer refused = v.ask("POST", "/hold", "csrf=" + token + "&title=" + shelf);
        QCOMPARE(refused.status, 200);
        QVERIFY(refused.body.contains("class=\"error\""));
        QCOMPARE(lib->dump(held), u"等待|读者查询网页"_s);
        // Another reader's session cannot cancel it.
        const QByteArray hold = QByteArray::number(lib->scalar(u"select 预约编号 from 预约 where 读者编号 = 'R4'"_s).toLongLong());
        Visitor other{opac->port(), {}};
        QCOMPARE(other.logIn(kReaderNo, u"2468"_s).status, 303);
        const QByteArray otherToken = Visitor::csrfOf(other.ask("GET", "/me"));
        // The other reader's session and token are both valid, so the answer is not 403. The hold
        // is simply not found among that reader's own.
        QCOMPARE(other.ask("POST", "/hold/cancel", "csrf=" + otherToken + "&hold=" + hold).status, 404);
        QCOMPARE(lib->dump(held), u"等待|读者查询网页"_s);
        QCOMPARE(v.ask("POST", "/hold/cancel", "csrf=" + token + "&hold=" + hold).status, 303);
        // Cancelling changes the state and keeps the row, so the page must then stop offering the
        // cancel button.
        QCOMPARE(lib->dump(held), u"取消|读者查询网页"_s);
        QVERIFY(!QString::fromUtf8(v.ask("GET", "/me").body).contains(u"取消预约"_s));
    }

    void sessionEndsWhenIdle()
    {
        Opac quick(lib->dir(), {u"--rate"_s, u"0"_s, u"--session-idle"_s, u"1"_s});
        Visitor v{quick.port(), {}};
        QCOMPARE(v.logIn(kReaderNo, u"2468"_s).status, 303);
        // Proves that the session was alive straight after the login. Otherwise the redirect after
        // the pause could have another cause.
        QCOMPARE(v.ask("GET", "/me").status, 200);
        QTest::qWait(2100);
        QCOMPARE(v.ask("GET", "/me").status, 303);
    }

    // The search page and a reader's own page as a real browser renders
    // them, the reader logging in through the form.
    void browser()
    {
        if (Chromium::program().isEmpty()) QSKIP("chromium is not installed (scripts/setup installs it)");
        Chromium c;
        QVERIFY(c.ready());
        const QString base = u"http://127.0.0.1:%1"_s.arg(opac->port());
        const QString shots = qEnvironmentVariable("LENDRA_OPAC_SCREENSHOTS");
        // Does nothing unless the environment variable names a folder. A failed check inside the
        // lambda leaves just the lambda, but Qt Test still counts the test as failed.
        auto shot = [&](const char* name) {
            if (shots.isEmpty()) return;
            QFile f(QDir(shots).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(c.screenshot()) > 0);
        };
        QVERIFY(c.open(base + u"/search?q="_s + QString::fromLatin1(pct(u"刘慈"_s))));
        const QString dom = c.dom();
        QVERIFY2(dom.contains(u"球状闪电"_s), qPrintable(dom));
        QCOMPARE(c.evaluate(u"String(document.querySelectorAll('ol.hits li').length)"_s), u"2"_s);
        // querySelector takes the first match, so this also fixes the order of the hits: the title
        // with two copies comes first.
        QCOMPARE(c.evaluate(u"document.querySelector('ol.hits li .state').textContent"_s), u"在架 1 / 共 2 册"_s);
        QVERIFY(dom.contains(u"借出，最早应还 "_s + due));
        QVERIFY(!dom.contains(kReaderName));
        // The stylesheet is served and the policy lets it apply.
        QCOMPARE(c.evaluate(u"getComputedStyle(document.querySelector('header')).borderBottomStyle"_s), u"solid"_s);
        shot("opac-search.png");

        QVERIFY(c.open(base + u"/login"_s));
        // requestSubmit() sends the form as a click on its button would, including the hidden
        // token. The closing 'sent' just gives the script a value to return.
        c.evaluate(u"document.getElementById('reader').value = '%1'; document.getElementById('pin').value = '2468'; "
                   "document.querySelector('form.login').requestSubmit(); 'sent'"_s.arg(kReaderNo));
        // The script returns before the new page is there, so the address is polled for up to 20
        // seconds. If it does not change, the checks on the page's content fail.
        QElapsedTimer t;
        t.start();
        while (c.evaluate(u"location.pathname"_s) != u"/me"_s && t.elapsed() < 20000) QTest::qWait(50);
        QVERIFY(c.settle());
        const QString me = c.dom();
        for (const QString& s : {kReaderName, u"海底两万里"_s, u"已逾期"_s, u"老人与海"_s}) QVERIFY2(me.contains(s), qPrintable(s));
        // The session cookie is out of any script's reach, and no page has a script.
        QCOMPARE(c.evaluate(u"document.cookie"_s), QString());
        QCOMPARE(c.evaluate(u"String(document.scripts.length)"_s), u"0"_s);
        shot("opac-me.png");
    }
};

// Needs no display, as it creates a QCoreApplication. The include below it is required because a
// class with Q_OBJECT is defined in this .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestOpac)
#include "test_opac.moc"
