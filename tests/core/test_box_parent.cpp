// A screen closed while its message box is up (as a screen reader can close
// a window the box blocks) never dies under the handler that showed the box.
#include "all_screens.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestBoxParent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void closedUnderTheBox_data();
    void closedUnderTheBox();
};

void TestBoxParent::closedUnderTheBox_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("box"); // the text of the box the press shows
    // After its warning, the add screen moves the focus into its own box.
    QTest::newRow("add book category") << u"frmaddbookstyle"_s << u"图书种类不能为空"_s;
    // After its question, the stocktake screen reads its state again.
    QTest::newRow("stocktake") << u"frmstocktake"_s << u"取消盘点 1 吗？它的扫描记录（已扫描 0 本）将全部删除。"_s;
}

void TestBoxParent::closedUnderTheBox()
{
    QFETCH(QString, screen);
    QFETCH(QString, box);
    TestLibrary lib; // real boxes: no recorder
    lib.addReaderCategory(u"学生"_s, 2, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addBook(u"B1"_s, u"红楼梦"_s);
    QPointer<Screen> s = screens::open(screen);
    QVERIFY(s);
    s->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s));

    QString shown;
    bool closedMeanwhile = true;
    QTimer::singleShot(0, this, [&] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!b) return;
        shown = b->text();
        closedMeanwhile = s->close(); // refused while its box is up
        b->buttons().first()->click();
    });
    if (screen == u"frmstocktake"_s) {
        s->findChild<QPushButton*>(u"Command1"_s)->click(); // starts one: no box
        s->findChild<QPushButton*>(u"Command7"_s)->click();
    } else {
        s->findChild<QPushButton*>(u"Command1"_s)->click();
    }
    QCOMPARE(shown, box);
    QVERIFY(!closedMeanwhile);
    QVERIFY(s); // the handler ran to its end on a live screen
    // The close asked for is carried out once the box is gone.
    QTRY_VERIFY(!s);
}

QTEST_MAIN(TestBoxParent)
#include "test_box_parent.moc"
