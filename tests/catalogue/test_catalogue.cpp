// 工具 → 编目: copy cataloguing against a throwaway Zebra server.
#include "controls.h"
#include "all_screens.h"
#include "bookdetails.h"
#include "books.h"
#include "titles.h"
#include "frmcatalogue.h"
#include "../print/labelscan.h"
#include "labelsettings.h"
#include "printersetup.h"
#include "screens.h"
#include "settings.h"
#include "statusline.h"
#include "testlibrary.h"
#include "zebrafixture.h"
#include "hostileserver.h"

#include <QDir>
#include <QElapsedTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include "recordgrid.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
z3950::Target target(const QString& text)
{
    z3950::Target t;
    if (!z3950::parseTarget(text, t)) qFatal("bad target %s", qPrintable(text));
    return t;
}

// A local port that takes connections and never answers; closed with the object.
struct Silent {
    // The system completes connections for a listening socket by itself, up to the backlog, so a
    // client gets through although nothing here calls accept(), and then waits for an answer.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Silent()
    {
        // Zeroed, so the port is 0 and bind() takes a free one. getsockname() below then tells
        // which, in network byte order, hence ntohs().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Silent() { ::close(fd); }
    QString text() const { return QStringLiteral("127.0.0.1:%1/x").arg(port); }
};

// The processes this one has started and not yet reaped.
int childProcesses()
{
    int n = 0;
    for (const QString& task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(u"/proc/self/task/%1/children"_s.arg(task));
        if (f.open(QIODevice::ReadOnly)) n += int(QString::fromLatin1(f.readAll()).split(u' ', Qt::SkipEmptyParts).size());
    }
    return n;
}

frmcatalogue* openScreen(const std::vector<z3950::Target>& targets)
{
    auto* s = qobject_cast<frmcatalogue*>(screens::open(u"frmcatalogue"_s));
    if (!s) qFatal("no frmcatalogue");
    s->useTargets(targets);
    return s;
}

// Types the text, presses the search button and waits up to 20 seconds. False means that the press
// started no search or that it did not end in time; true says nothing about hits.
bool searchFor(frmcatalogue* s, const QString& text)
{
    auto* box = child<QLineEdit>(s, "Text1");
    box->clear();
    type(box, text);
    // Made before the click: the spy must already listen when the search ends.
    QSignalSpy done(s, &frmcatalogue::searchFinished);
    child<QPushButton>(s, "Command1")->click();
    return s->searching() ? done.wait(20000) : false;
}
} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { closeAllWindows(); }
    void searchPickSave();
    void addCopyOfAChosenTitle();
    void warningOffersItsTitle();
    void refusals();
    void classAloneTakesItsNumber();
    void noTargets();
    void cancel();
    void hostileServer();
    void printLabel();

private:
    std::unique_ptr<ZebraServer> zebra_;
};

void TestCatalogue::initTestCase()
{
    register_all_screens();
    zebra_ = std::make_unique<ZebraServer>();
    // A failure here makes Qt Test skip all the tests, so none of them runs into a server that is
    // not up.
    QVERIFY2(zebra_->ok(), qPrintable(zebra_->error()));
}

void TestCatalogue::searchPickSave()
{
    TestLibrary tl;
    tl.addBookCategory(u"交通运输"_s, u"JT"_s); // first in every order
    tl.addBookCategory(u"文学"_s, u"WX"_s);
    tl.addBookCategory(u"计算机"_s, u"JS"_s);
    tl.addBook(u"JS000004"_s, u"已有"_s, u"计算机"_s);
    tl.addBook(u"WX041"_s, u"旧书"_s, u"文学"_s); // the library's own numbering
    MessageRecorder rec;
    frmcatalogue* s = openScreen({target(zebra_->target(u"cnmarc"_s, u"unimarc"_s)),
                                  target(zebra_->target(u"marc21"_s, u"sru"_s))});
    QVERIFY(searchFor(s, u"978-7-111-12345-3"_s));
    auto* list = child<QListWidget>(s, "List1");
    QCOMPARE(list->count(), 1);
    QCOMPARE(child<StatusLine>(s, "Label2")->text(), u"找到 1 条书目，选一条填入下面。"_s);
    QCOMPARE(child<QLineEdit>(s, "Text2")->text(), u"红楼梦"_s);
    QCOMPARE(child<QLineEdit>(s, "Text3")->text(), u"曹雪芹"_s);
    QCOMPARE(child<QLineEdit>(s, "Text4")->text(), u"人民文学出版社"_s);
    QCOMPARE(child<QLineEdit>(s, "Text5")->text(), u"2005-01-01"_s);
    QCOMPARE(child<QLineEdit>(s, "Text6")->text(), u"9787111123453"_s);
    QCOMPARE(child<QLineEdit>(s, "Text7")->text(), u"I242.4/C123"_s);
    QCOMPARE(child<QLineEdit>(s, "Text8")->text(), u"CNY45.00"_s);
    // The category of its class (I, 文学), and the next number in the
    // category's own numbering, are proposed.
    QCOMPARE(child<QComboBox>(s, "Combo1")->currentText(), u"文学"_s);
    QCOMPARE(child<QLineEdit>(s, "Text11")->text(), u"WX042"_s);
    child<QComboBox>(s, "Combo1")->setCurrentText(u"计算机"_s);
    QCOMPARE(child<QLineEdit>(s, "Text11")->text(), u"JS000005"_s);
    type(child<QLineEdit>(s, "Text9"), u"1606"_s);
    auto* copies = child<StatusLine>(s, "Label14");
    QCOMPARE(copies->text(), QString()); // no copy of it yet
    child<QPushButton>(s, "Command3")->click();
    // Confirmed on the line: a box would take the next scan's Enter.
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(child<StatusLine>(s, "Label2")->text(), u"添加书籍信息成功！已保存图书 JS000005“红楼梦”。"_s);
    QCOMPARE(tl.dump(u"select 书籍编号, 书名, 类别, 作者, 出版社, 出版日期, 是否被借出 from 书籍信息 where 书籍编号 = 'JS000005'"_s),
             u"JS000005|红楼梦|计算机|曹雪芹|人民文学出版社|2005-01-01|否"_s);
    if (bookdetails::available())
        QCOMPARE(tl.dump(u"select t.isbn, t.索书号, t.分类号, d.价格, t.页数 from 书目复本 l join 书目 t on t.书目编号 = l.书目编号 "
                         "join 复本详情 d on d.书籍编号 = l.书籍编号 where l.书籍编号 = 'JS000005'"_s),
                 u"9787111123453|I242.4/C123|I242.4|CNY45.00|1606"_s); // the class from 690
    QCOMPARE(child<QLineEdit>(s, "Text11")->text(), u"JS000006"_s);
    // Opened again with no call number yet, it proposes the category used last.
    {
        auto* again = new frmcatalogue;
        again->opening();
        QCOMPARE(child<QComboBox>(again, "Combo1")->currentText(), u"计算机"_s);
        delete again;
    }

    // The book search shows the details of its current row.
    Screen* find = screens::open(u"frmfindbook"_s);
    child<QCheckBox>(find, "Check5")->setChecked(true);
    type(child<QLineEdit>(find, "Text4"), u"JS000005"_s);
    child<QPushButton>(find, "Command1")->click();
    child<RecordGrid>(find, "DataGrid1")->setCurrentIndex(child<RecordGrid>(find, "DataGrid1")->model()->index(0, 1));
    QCOMPARE(child<QLabel>(find, "Label9")->text(),
             u"ISBN 9787111123453　索书号 I242.4/C123　价格 CNY45.00　1606 页\n同书共 1 册，在架 1 册"_s);
    find->close();

    // A second copy of the same ISBN or title is warned of on the screen,
    // never asked about: it is saved as the next number.
    const QString sameIsbn = bookdetails::available() ? u"ISBN 9787111123453 已有书籍 JS000005；"_s : QString();
    const qint64 saved = titles::titleOf(tl.conn(), u"JS000005"_s);
    const QString offer = saved ? u"（也许是同一种书的另一册：按“添加复本”，把“图书编号”中的编号登记为书目 %1 的又一册）"_s.arg(saved)
                                : u"（也许是同一种书的另一册）"_s;
    QCOMPARE(copies->text(), sameIsbn + u"书名“红楼梦”已有书籍 JS000005"_s + offer);
    QCOMPARE(copies->tone(), StatusLine::Tone::Refusal);
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(tl.dump(u"select 书籍编号 from 书籍信息 where 书名 = '红楼梦'"_s), u"JS000005\nJS000006"_s);
    QCOMPARE(copies->text(), QString(sameIsbn).replace(u"JS000005"_s, u"JS000005、JS000006"_s) +
                                 u"书名“红楼梦”已有书籍 JS000005、JS000006"_s + offer);

    // A title start over SRU, with a target that is down beside it.
    const QString down = Silent().text(); // a port given up again: nothing listens there
    s->useTargets({target(zebra_->target(u"marc21"_s, u"sru"_s)), target(down)});
    QVERIFY(searchFor(s, u"Zür"_s));
    QCOMPARE(list->count(), 1);
    QCOMPARE(child<StatusLine>(s, "Label2")->text(),
             u"找到 1 条书目，选一条填入下面。 无法连接 %1：服务器没有开着，或者地址不对。"_s.arg(down));
    QCOMPARE(child<QLineEdit>(s, "Text2")->text(), u"Zürich stories"_s);
}

// The library's own titles that fit the search are listed; the chosen
// one's copies are shown, and 添加复本 adds the number typed or scanned as
// one more copy of it, answering inline (no box) also when refused.
void TestCatalogue::addCopyOfAChosenTitle()
{
    TestLibrary tl;
    tl.addBookCategory(u"计算机"_s, u"JS"_s);
    books::Extra e;
    e.details = {u"9787111123453"_s, u"TP31/1"_s, {}, 320, {}};
    books::add(tl.conn(), {u"JS000001"_s, u"编程"_s, u"计算机"_s, u"某人"_s, u"某社"_s, u"2001-01-01"_s,
                           u"2020-01-01"_s, u"否"_s}, e);
    const qint64 title = titles::titleOf(tl.conn(), u"JS000001"_s);
    MessageRecorder rec;
    frmcatalogue* s = openScreen({});
    type(child<QLineEdit>(s, "Text1"), u"978-7-111-12345-3"_s);
    child<QPushButton>(s, "Command1")->click(); // no catalogue to ask: a warning, the own titles all the same
    auto* own = child<QListWidget>(s, "List2");
    QCOMPARE(own->count(), 1);
    QCOMPARE(own->item(0)->text(), u"%1　编程 / 某人 / 某社 / 9787111123453（1 册）"_s.arg(title));
    auto* add = child<QPushButton>(s, "Command6");
    QVERIFY(!add->isEnabled());
    own->setCurrentRow(0);
    QVERIFY(add->isEnabled());
    QCOMPARE(child<QLineEdit>(s, "Text7")->text(), u"TP31/1"_s);
    auto* copies = child<QListWidget>(s, "List3");
    QCOMPARE(copies->count(), 1);
    QCOMPARE(child<QLineEdit>(s, "Text11")->text(), u"JS000002"_s);
    rec.clear();
    add->click();
    QCOMPARE(copies->count(), 2);
    QCOMPARE(copies->item(1)->text(), u"JS000002　在架"_s);
    QCOMPARE(titles::titleOf(tl.conn(), u"JS000002"_s), title);
    QCOMPARE(child<StatusLine>(s, "Label2")->text(), u"已为书目 %1“编程”添加复本 JS000002（同书共 2 册，在架 2 册）。"_s.arg(title));
    QCOMPARE(child<QLineEdit>(s, "Text11")->text(), u"JS000003"_s);
    // A number already there is refused on the status line.
    child<QLineEdit>(s, "Text11")->setText(u"JS000001"_s);
    add->click();
    QCOMPARE(child<StatusLine>(s, "Label2")->text(), u"图书编号“JS000001”重复！"_s);
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(tl.count(u"书籍信息"_s), 2);
}

// The warning of a copy with the same ISBN or title offers that copy's
// title: 添加复本 makes the number one more copy of it, and what was typed
// stays in the fields.
void TestCatalogue::warningOffersItsTitle()
{
    TestLibrary tl;
    tl.addBookCategory(u"计算机"_s, u"JS"_s);
    books::Extra e;
    e.details = {u"9787111123453"_s, u"TP31/1"_s, {}, 320, {}};
    books::add(tl.conn(), {u"JS000001"_s, u"编程"_s, u"计算机"_s, u"某人"_s, u"某社"_s, u"2001-01-01"_s,
                           u"2020-01-01"_s, u"否"_s}, e);
    books::add(tl.conn(), {u"JS000009"_s, u"算法"_s, u"计算机"_s, u"别人"_s, u"别社"_s, u"2002-01-01"_s,
                           u"2020-01-01"_s, u"否"_s}, {});
    const qint64 byIsbn = titles::titleOf(tl.conn(), u"JS000001"_s), byTitle = titles::titleOf(tl.conn(), u"JS000009"_s);
    QVERIFY(byIsbn != 0 && byTitle != 0 && byIsbn != byTitle);
    MessageRecorder rec;
    frmcatalogue* s = openScreen({});
    auto* add = child<QPushButton>(s, "Command6");
    auto* copies = child<QListWidget>(s, "List3");
    auto* warning = child<StatusLine>(s, "Label14");
    QVERIFY(!add->isEnabled());
    auto* title = child<QLineEdit>(s, "Text2");
    auto* isbnBox = child<QLineEdit>(s, "Text6");
    title->setText(u"编程（第二版）"_s);
    type(isbnBox, u"9787111123453"_s);
    QTest::keyClick(isbnBox, Qt::Key_Return);
    QCOMPARE(warning->text(), u"ISBN 9787111123453 已有书籍 JS000001（也许是同一种书的另一册：按“添加复本”，"
                              "把“图书编号”中的编号登记为书目 %1 的又一册）"_s.arg(byIsbn));
    QVERIFY(add->isEnabled());
    QCOMPARE(copies->count(), 1);
    QCOMPARE(child<QLineEdit>(s, "Text11")->text(), u"JS000010"_s);
    add->click();
    QCOMPARE(titles::titleOf(tl.conn(), u"JS000010"_s), byIsbn);
    QCOMPARE(copies->count(), 2);
    QCOMPARE(title->text(), u"编程（第二版）"_s);
    QCOMPARE(isbnBox->text(), u"9787111123453"_s);
    // By the title alone, another title is offered.
    isbnBox->clear();
    title->setText(u"算法"_s);
    QTest::keyClick(title, Qt::Key_Return);
    QVERIFY2(warning->text().startsWith(u"书名“算法”已有书籍 JS000009"_s) &&
                 warning->text().contains(u"书目 %1 的又一册"_s.arg(byTitle)),
             qPrintable(warning->text()));
    add->click();
    QCOMPARE(titles::titleOf(tl.conn(), u"JS000011"_s), byTitle);
    QCOMPARE(boxes(rec), QStringList());
}

void TestCatalogue::refusals()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_s, u"WX"_s);
    MessageRecorder rec;
    frmcatalogue* s = openScreen({target(zebra_->target(u"cnmarc"_s, u"unimarc"_s))});
    type(child<QLineEdit>(s, "Text1"), u"9787111123454"_s);
    child<QPushButton>(s, "Command1")->click();
    QVERIFY(!s->searching());
    // Said on the line, never in a box: a scanner types into this screen.
    auto* line = child<StatusLine>(s, "Label2");
    QCOMPARE(line->text(), u"ISBN 校验位不对，应为 3"_s);
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);

    // Saving checks what the add-book screen checks, then the details.
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(line->text(), u"书名不能为空"_s);
    QCOMPARE(s->focusWidget(), child<QLineEdit>(s, "Text2"));
    type(child<QLineEdit>(s, "Text2"), u"书"_s);
    type(child<QLineEdit>(s, "Text5"), u"2001-01-01"_s);
    type(child<QLineEdit>(s, "Text6"), u"0-306-40615-3"_s);
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(line->text(), u"ISBN 校验位不对，应为 2"_s);
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(s->focusWidget(), child<QLineEdit>(s, "Text6"));
    QCOMPARE(tl.count(u"书籍信息"_s), 0);
}

// A 分类号 alone in 索书号: the next 种次号 is said, and taken by the save.
void TestCatalogue::classAloneTakesItsNumber()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_s, u"WX"_s);
    books::Extra e;
    e.details.callNumber = u"I247.5/7"_s;
    books::add(tl.conn(), {u"WX000001"_s, u"旧书"_s, u"文学"_s, u"某人"_s, u"某社"_s, u"2001-01-01"_s,
                           u"2020-01-01"_s, u"否"_s}, e);
    MessageRecorder rec;
    frmcatalogue* s = openScreen({});
    type(child<QLineEdit>(s, "Text2"), u"新书"_s);
    type(child<QLineEdit>(s, "Text5"), u"2021-01-01"_s);
    auto* call = child<QLineEdit>(s, "Text7");
    type(call, u"I247.5"_s);
    emit call->editingFinished();
    auto* line = child<StatusLine>(s, "Label2");
    QCOMPARE(line->text(), u"保存时给新书目分配本类下一个种次号（现在是 I247.5/8）。"_s);
    // Another desk takes /8 meanwhile: this save takes /9.
    e.details.callNumber = u"I247.5/8"_s;
    books::add(tl.conn(), {u"WX000009"_s, u"别处的书"_s, u"文学"_s, u"某人"_s, u"某社"_s, u"2001-01-01"_s,
                           u"2020-01-01"_s, u"否"_s}, e);
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(line->text(), u"添加书籍信息成功！已保存图书 WX000002“新书”。索书号 I247.5/9。"_s);
    QCOMPARE(call->text(), u"I247.5/9"_s);
    if (bookdetails::available())
        QCOMPARE(tl.dump(u"select t.索书号, t.分类号 from 书目复本 l join 书目 t on t.书目编号 = l.书目编号 "
                         "where l.书籍编号 = 'WX000002'"_s),
                 u"I247.5/9|I247.5"_s);
}

void TestCatalogue::noTargets()
{
    // No targets in the settings: it says where to set them.
    TestLibrary tl;
    MessageRecorder rec;
    auto* t = qobject_cast<frmcatalogue*>(screens::open(u"frmcatalogue"_s));
    type(child<QLineEdit>(t, "Text1"), u"9787111123453"_s);
    child<QPushButton>(t, "Command1")->click();
    QVERIFY(!t->searching());
    QCOMPARE(rec.count(), 0);
    const QString said = child<StatusLine>(t, "Label2")->text();
    QVERIFY2(said.startsWith(u"还没有设置检索目标"_s), qPrintable(said));

    // The targets of the settings are searched, one that cannot be read refused.
    QVERIFY(!settings::refusal(settings::kCatalogueTargets, u"host/db"_s).isEmpty());
    settings::set(tl.conn(), settings::kCatalogueTargets,
                  u"# 国家图书馆 ; "_s + zebra_->target(u"cnmarc"_s, u"unimarc"_s));
    QVERIFY(searchFor(t, u"9787111123453"_s));
    QCOMPARE(child<QListWidget>(t, "List1")->count(), 1);
}

void TestCatalogue::cancel()
{
    TestLibrary tl;
    MessageRecorder rec;
    Silent silent;
    frmcatalogue* s = openScreen({target(silent.text())});
    type(child<QLineEdit>(s, "Text1"), u"9787111123453"_s);
    QSignalSpy done(s, &frmcatalogue::searchFinished);
    child<QPushButton>(s, "Command1")->click();
    QVERIFY(s->searching());
    QVERIFY(child<QPushButton>(s, "Command2")->isEnabled());
    QVERIFY(!child<QPushButton>(s, "Command1")->isEnabled());
    child<QPushButton>(s, "Command2")->click();
    QVERIFY(done.wait(5000));
    QCOMPARE(child<StatusLine>(s, "Label2")->text(), u"检索已停止。 %1：已取消。"_s.arg(silent.text()));
    QVERIFY(child<QPushButton>(s, "Command1")->isEnabled());

    // Closing while a search runs stops it without waiting for it: its
    // search process is killed, and its thread ends on its own.
    child<QPushButton>(s, "Command1")->click();
    QVERIFY(s->searching());
    QTest::qWait(100);
    QCOMPARE(childProcesses(), 1);
    QElapsedTimer clock;
    clock.start();
    s->close();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), 0, 2000);
    QCOMPARE(rec.count(), 0);
}

// A server that takes its search process down (YAZ cannot take a reply of
// 2,147,483,647 bytes) costs only its own answer: the screen says so, the
// other target's record is there, and the program goes on.
void TestCatalogue::hostileServer()
{
    TestLibrary tl;
    MessageRecorder rec;
    HostileServer server([](const HostileServer::Send& send) {
        send(HostileServer::http(HostileServer::sruHead(1), "2147483647"));
    });
    frmcatalogue* s = openScreen({target(server.target(u"sru"_s)), target(zebra_->target(u"cnmarc"_s, u"unimarc"_s))});
    QVERIFY(searchFor(s, u"9787111123453"_s));
    QCOMPARE(child<QListWidget>(s, "List1")->count(), 1);
    QCOMPARE(child<QLineEdit>(s, "Text2")->text(), u"红楼梦"_s);
    QCOMPARE(child<StatusLine>(s, "Label2")->text(),
             u"找到 1 条书目，选一条填入下面。 目标 127.0.0.1:%1/x 的回答无法解读（检索进程异常退出）。"_s.arg(server.port()));
    QCOMPARE(rec.count(), 0);
}

// 打印书标 prints the saved book's label at the cell where the labels
// screen left off and moves that cell on; a cancelled dialog prints nothing.
void TestCatalogue::printLabel()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_s, u"WX"_s);
    labelsettings::saveLast(tl.conn(), false, {u"a4-21"_s, 21});
    MessageRecorder rec;
    const QString pdf = tl.dir() + u"/label.pdf"_s;
    bool answer = false;
    printersetup::replace([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return answer;
    });
    frmcatalogue* s = openScreen({});
    auto* print = child<QPushButton>(s, "Command4");
    QVERIFY(!print->isEnabled());
    type(child<QLineEdit>(s, "Text2"), u"书"_s);
    type(child<QLineEdit>(s, "Text5"), u"2001-01-01"_s);
    type(child<QLineEdit>(s, "Text7"), u"I242/C1"_s);
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(boxes(rec), QStringList{});
    QVERIFY(print->isEnabled());
    // The form goes on to the next book: the label is still the saved one's.
    QCOMPARE(child<QLineEdit>(s, "Text11")->text(), u"WX000002"_s);

    print->click();
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(labelsettings::last(tl.conn(), false).start, 21);

    answer = true;
    print->click();
    printersetup::replace({});
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(child<StatusLine>(s, "Label2")->text(), u"已把图书 WX000001 的书标送到打印机（标签纸“a4-21”第 21 个位置）。"_s);
    const sheets::Sheet sheet = *sheets::find(u"a4-21"_s);
    QCOMPARE(labelscan::decodeCells(pdf, sheet), labelscan::expectedCells({u"WX000001"_s}, sheet, 21));
    // The last cell used: the next label starts a new sheet.
    QCOMPARE(labelsettings::last(tl.conn(), false).start, 1);
}

QTEST_MAIN(TestCatalogue)
#include "test_catalogue.moc"
