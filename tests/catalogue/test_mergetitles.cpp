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

class TestMergeTitles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup()
    {
        closeAllWindows();
        Module1::login_right = u"system"_qs;
    }
    void mergeAndKeepApart();
    void guestRefused();
};

namespace {
void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"A1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs);
    lib.addBook(u"A2"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"江苏文艺出版社"_qs);
    lib.addBook(u"B1"_qs, u"边城"_qs, u"文学"_qs, u"沈从文"_qs, u"北岳文艺出版社"_qs);
    lib.addBook(u"B2"_qs, u"边城"_qs, u"文学"_qs, u"沈从文"_qs, u"人民文学出版社"_qs);
}
} // namespace

void TestMergeTitles::mergeAndKeepApart()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmmergetitles"_qs);
    auto* tree = child<QTreeWidget>(s, "Tree1");
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(3), u"江苏文艺出版社"_qs);
    // The second title of the first set stays: the first one's copies join it.
    const qint64 kept = titles::titleOf(lib.conn(), u"A2"_qs);
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(titles::titleOf(lib.conn(), u"A1"_qs), kept);
    QCOMPARE(lib.count(u"书目"_qs, u"书名 = '围城'"_qs), 1);
    QCOMPARE(child<StatusLine>(s, "Label1")->text(), u"已把 1 个书目的各册归入书目 %1。"_qs.arg(kept));
    QCOMPARE(tree->topLevelItemCount(), 1);
    // 保持分开: the set is offered no more, here or after opening again.
    child<QPushButton>(s, "Command2")->click();
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(!child<QPushButton>(s, "Command1")->isEnabled());
    QVERIFY(titles::titleOf(lib.conn(), u"B1"_qs) != titles::titleOf(lib.conn(), u"B2"_qs));
    s->close();
    s = screens::open(u"frmmergetitles"_qs);
    QCOMPARE(child<QTreeWidget>(s, "Tree1")->topLevelItemCount(), 0);
    QCOMPARE(boxes(rec), QStringList());
}

void TestMergeTitles::guestRefused()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Module1::login_right = u"guest"_qs;
    QVERIFY(!screens::open(u"frmmergetitles"_qs));
    QCOMPARE(boxes(rec), QStringList{u"W[图书管理系统] 访客不能合并或拆分书目"_qs});
    QCOMPARE(lib.count(u"书目"_qs), 4);
}

QTEST_MAIN(TestMergeTitles)
#include "test_mergetitles.moc"
