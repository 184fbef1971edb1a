// The scanning rule on every screen a scanner types into (the counter,
// 盘点, 编目, 打印标签's number boxes): after each kind of outcome, the next
// scan comes at scanner speed (8 ms a key, then Enter, into whatever has the
// focus) and is taken. Nothing modal comes up between, nothing prints.
#include "all_screens.h"
#include "frmlabels.h"
#include "lending.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "statusline.h"
#include "stocktake.h"
#include "testlibrary.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
template <class T>
T* child(QWidget* s, const char* name)
{
    T* w = s->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

Screen* openScreen(const QString& name)
{
    Screen* s = screens::open(name);
    if (!s) qFatal("%s did not open", qPrintable(name));
    s->activateWindow();
    if (!QTest::qWaitForWindowActive(s)) qFatal("%s is not active", qPrintable(name));
    return s;
}

// As a scanner sends it: 8 ms a key, then Enter, into whatever has the focus.
void scan(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text, Qt::NoModifier, 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s, u"WX"_s);
    for (const char* no : {"B1", "B2", "B3", "B4"}) lib.addBook(QString::fromLatin1(no), u"书"_s + QLatin1String(no));
    lib.addReaderCategory(u"学生"_s, 2, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    lib.conn().setUser(u"admin"_s);
}

// Every case leaves nothing modal and no box asked for.
#define NOTHING_MODAL(rec)                                                                                             \
    do {                                                                                                               \
        QCOMPARE(boxes(rec), QStringList{});                                                                           \
        QVERIFY(!QApplication::activeModalWidget());                                                                   \
    } while (false)
} // namespace

class TestScanning : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup()
    {
        closeAllWindows();
        frmlabels::setPrinterSetup({});
    }
    void counter_data();
    void counter();
    void stocktake_data();
    void stocktake();
    void cataloguing();
    void labelRanges();
};

void TestScanning::counter_data()
{
    QTest::addColumn<QString>("first"); // reader, then books, as scanned
    QTest::addColumn<QString>("said");  // the start of what the line says after the last
    QTest::newRow("unknown reader") << u"R9"_s << u"没有这个读者编号的读者！"_s;
    QTest::newRow("unknown book") << u"R1 B9"_s << u"没有这个图书编号的图书！"_s;
    QTest::newRow("already lent") << u"R1 B1 R2 B1"_s << u"此书已被借出！"_s;
    QTest::newRow("quota full") << u"R1 B1 B2 B3"_s << u"该读者借书数额已满！"_s;
    QTest::newRow("lent") << u"R1 B1"_s << u"已借出《书B1》"_s;
    // A failure of the transaction itself: the renewed loan is gone.
    QTest::newRow("renew failed") << u"R1 B1 renew"_s << u"这条借阅记录已不存在"_s;
}

void TestScanning::counter()
{
    QFETCH(QString, first);
    QFETCH(QString, said);
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    Screen* s = openScreen(u"frmdesk"_s);
    auto* line = child<StatusLine>(s, "lblstatus");
    for (const QString& step : first.split(u' ')) {
        if (step == u"renew"_s) {
            lib.exec(u"delete from 借阅信息"_s);
            child<QPushButton>(s, "cmdrenew")->click();
        } else {
            scan(step);
        }
    }
    QVERIFY2(line->text().startsWith(said), qPrintable(line->text()));
    NOTHING_MODAL(rec);
    // The next scan: a reader card is always taken, in either box.
    scan(u"R2"_s);
    NOTHING_MODAL(rec);
    QCOMPARE(line->text(), u"读者：李四"_s);
    QCOMPARE(child<QLineEdit>(s, "txtreader")->text(), u"R2"_s);
}

void TestScanning::stocktake_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("said");
    QTest::newRow("counted") << u"B1"_s << u"B1《书B1》：已计入"_s;
    QTest::newRow("repeat") << u"B1 B1"_s << u"B1：重复扫描"_s;
    QTest::newRow("unknown") << u"X9"_s << u"X9：编号不存在"_s;
    QTest::newRow("lent") << u"B4"_s << u"B4《书B4》：借出中"_s;
    QTest::newRow("too long") << QString(u'A').repeated(70) << u"书籍编号"_s;
}

void TestScanning::stocktake()
{
    QFETCH(QString, first);
    QFETCH(QString, said);
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    QCOMPARE(lending::lend(lib.conn(), u"B4"_s, u"R1"_s, QDate::currentDate()).outcome, lending::LendOutcome::Lent);
    Screen* s = openScreen(u"frmstocktake"_s);
    child<QPushButton>(s, "Command1")->click(); // the whole collection
    auto* line = child<StatusLine>(s, "lblstatus");
    for (const QString& step : first.split(u' ')) scan(step);
    QVERIFY2(line->text().startsWith(said), qPrintable(line->text()));
    NOTHING_MODAL(rec);
    scan(u"B2"_s);
    NOTHING_MODAL(rec);
    QCOMPARE(line->text(), u"B2《书B2》：已计入"_s);
    QCOMPARE(lib.count(u"盘点记录"_s, u"书籍编号 = 'B2'"_s), 1);
    QCOMPARE(lib.count(u"借阅信息"_s), 1); // B4 taken back by nobody
}

// 编目: an ISBN scanned into its box, the save that follows, and its
// refusals answer on the line; the next ISBN lands in the box and is looked up.
void TestScanning::cataloguing()
{
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    Screen* s = openScreen(u"frmcatalogue"_s);
    auto* line = child<StatusLine>(s, "Label2");
    auto* isbnBox = child<QLineEdit>(s, "Text1");
    const QString next = u"9787020002207"_s;
    const auto nextTaken = [&] {
        scan(next);
        NOTHING_MODAL(rec);
        QCOMPARE(isbnBox->text(), next);
        // No catalogue is set up here: the lookup says so, on the line.
        QVERIFY2(line->text().startsWith(u"还没有设置检索目标"_s), qPrintable(line->text()));
    };

    scan(u"9787020002208"_s); // a wrong check digit
    QVERIFY2(line->text().contains(u"校验"_s), qPrintable(line->text()));
    NOTHING_MODAL(rec);
    nextTaken();

    type(child<QLineEdit>(s, "Text2"), u"红楼梦"_s);
    for (const char* box : {"Text3", "Text4"}) type(child<QLineEdit>(s, box), u"某"_s);
    type(child<QLineEdit>(s, "Text5"), u"1982-03-01"_s);
    child<QLineEdit>(s, "Text11")->setText(u"B1"_s); // taken
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(line->text(), u"图书编号重复！"_s);
    NOTHING_MODAL(rec);
    isbnBox->setFocus(); // as the librarian's Tab (or click) would, from the box at fault
    isbnBox->selectAll();
    nextTaken();

    child<QLineEdit>(s, "Text11")->setText(u"WX000001"_s);
    child<QPushButton>(s, "Command3")->click();
    QVERIFY2(line->text().startsWith(u"添加书籍信息成功！"_s), qPrintable(line->text()));
    QCOMPARE(QApplication::focusWidget(), isbnBox);
    NOTHING_MODAL(rec);
    nextTaken();
    QCOMPARE(lib.count(u"书籍信息"_s, u"书籍编号 = 'WX000001'"_s), 1);
}

// 打印标签: a number scanned into a range box moves on to the next box;
// nothing prints until 打印… is pressed.
void TestScanning::labelRanges()
{
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    int printed = 0;
    frmlabels::setPrinterSetup([&](QPrinter&, QWidget*) {
        ++printed;
        return false;
    });
    Screen* s = openScreen(u"frmlabels"_s);
    child<QLineEdit>(s, "bookFrom")->setFocus();
    scan(u"B1"_s);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(s, "bookTo"));
    scan(u"B3"_s);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"bookCategory"_s);
    QCOMPARE(child<QLineEdit>(s, "bookFrom")->text(), u"B1"_s);
    QCOMPARE(child<QLineEdit>(s, "bookTo")->text(), u"B3"_s);
    NOTHING_MODAL(rec);
    QCOMPARE(printed, 0);
    // The same on the cards' page.
    child<QTabWidget>(s, "tabKind")->setCurrentIndex(1);
    child<QLineEdit>(s, "readerFrom")->setFocus();
    scan(u"R1"_s);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(s, "readerTo"));
    scan(u"R2"_s);
    NOTHING_MODAL(rec);
    QCOMPARE(printed, 0);
    // Its shortcut prints.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(printed, 1);
}

QTEST_MAIN(TestScanning)
#include "test_scanning.moc"
