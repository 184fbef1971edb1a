// 工具 → 合并书目: the review sets with 合并 and 保持分开, for "system" only.
#include "controls.h"
#include "all_screens.h"
#include "books.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "statusline.h"
#include "testlibrary.h"
#include "testwidgets.h"
#include "titles.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

// Drives the merge screen against a fresh TestLibrary in each test, filled by shelf() with two
// pairs of books that differ only in number and publisher. One test merges the first pair and
// keeps the second apart, checking both the tree and the stored titles; the other checks that a
// guest gets a message instead of a screen. The login right is global, so cleanup() restores it
// after each test.
class TestMergeTitles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup()
    {
        closeAllWindows();
        Module1::login_right = u"system"_s;
    }
    void mergeAndKeepApart();
    void guestRefused();
};

namespace {
// Each book gets its own title row, so four books make four titles, offered as two sets of two.
void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"A1"_s, u"围城"_s, u"文学"_s, u"钱钟书"_s, u"人民文学出版社"_s);
    lib.addBook(u"A2"_s, u"围城"_s, u"文学"_s, u"钱钟书"_s, u"江苏文艺出版社"_s);
    lib.addBook(u"B1"_s, u"边城"_s, u"文学"_s, u"沈从文"_s, u"北岳文艺出版社"_s);
    lib.addBook(u"B2"_s, u"边城"_s, u"文学"_s, u"沈从文"_s, u"人民文学出版社"_s);
}
} // namespace

void TestMergeTitles::mergeAndKeepApart()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmmergetitles"_s);
    auto* tree = child<QTreeWidget>(s, "Tree1");
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(3), u"江苏文艺出版社"_s);
    // The second title of the first set stays: the first one's copies join it.
    const qint64 kept = titles::titleOf(lib.conn(), u"A2"_s);
    // The current row decides which title survives: with A2's row chosen, A1 moves to A2's title
    // and 围城 drops from two title rows to one.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(titles::titleOf(lib.conn(), u"A1"_s), kept);
    QCOMPARE(lib.count(u"书目"_s, u"书名 = '围城'"_s), 1);
    QCOMPARE(child<StatusLine>(s, "Label1")->text(), u"已把 1 个书目的各册归入书目 %1。"_s.arg(kept));
    QCOMPARE(tree->topLevelItemCount(), 1);
    // 保持分开: the set is offered no more, here or after opening again.
    child<QPushButton>(s, "Command2")->click();
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(!child<QPushButton>(s, "Command1")->isEnabled());
    // Keeping apart empties the list without merging: B1 and B2 still have different titles.
    QVERIFY(titles::titleOf(lib.conn(), u"B1"_s) != titles::titleOf(lib.conn(), u"B2"_s));
    s->close();
    s = screens::open(u"frmmergetitles"_s);
    QCOMPARE(child<QTreeWidget>(s, "Tree1")->topLevelItemCount(), 0);
    QCOMPARE(boxes(rec), QStringList());
}

void TestMergeTitles::guestRefused()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    // Must be set before opening, since the refusal happens in screens::open, which then returns
    // null.
    Module1::login_right = u"guest"_s;
    QVERIFY(!screens::open(u"frmmergetitles"_s));
    QCOMPARE(boxes(rec), QStringList{u"W[图书管理系统] 访客不能合并或拆分书目"_s});
    QCOMPARE(lib.count(u"书目"_s), 4);
}

QTEST_MAIN(TestMergeTitles)
#include "test_mergetitles.moc"
