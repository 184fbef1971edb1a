// The main window: its menu, one instance per screen, and the exit item.
#include "form1.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A stand-in screen that counts how often its opening steps ran.
class Probe : public Screen {
public:
    // Static because the factory lambdas build a Probe without arguments: a test can set these
    // values before a probe exists and read the count after it is gone. They carry over from test
    // to test, so whoever changes one puts it back or starts by resetting it.
    static inline int openings = 0;
    static inline bool unsaved = false;
    // Read in the constructor only. It must be set before the screen is opened; a later change
    // doesn't move a probe that already exists.
    static inline Placement placement = Placement::Centred;
    Probe() : Screen(u"probe"_s, u"探针"_s) { setDesign(3000, 2000, placement, true); }
    void opening() override { ++openings; }
    // Read afresh on each call, so a test may open the screen first and turn it "unsaved"
    // afterwards.
    bool hasUnsavedChanges() const override { return unsaved; }
};

// Walks the menu bar in display order: "level objectName caption".
QStringList walk(QMenu* menu, int level)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            // The line of a submenu comes before the lines of its items, which the recursion adds
            // one level deeper.
            out << u"%1 %2 %3"_s.arg(level).arg(sub->objectName(), sub->title());
            out << walk(sub, level + 1);
        } else {
            // An item that opens no submenu is written as level 3 whatever its depth. add_admin
            // hangs directly under the top menu sys_manage, yet it reads "3 add_admin 添加管理员" and
            // not level 2.
            out << u"3 %1 %2"_s.arg(a->objectName(), a->text());
        }
    }
    return out;
}
} // namespace

// Each test builds its own Form1 and drives it through its QActions, found by object name, as a
// user's click would. The screen registry and the exit action live outside the form, so the tests
// install probes and a counting exit there.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void window();
    void menuInOrder();
    void itemsEnabledByScreen();
    void oneInstancePerScreen();
    void minimizedComesBackAsItWas_data();
    void minimizedComesBackAsItWas();
    void exitEndsAtOnce();
    void exitAsksAboutUnsavedWork();
};

void TestMainWindow::window()
{
    Form1 f;
    QCOMPARE(f.objectName(), u"Form1"_s);
    QCOMPARE(f.windowTitle(), u"图书管理系统"_s);
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    auto* title = f.findChild<QLabel*>(u"Label1"_s);
    QCOMPARE(title->text(), u"图书管理系统"_s);
    QCOMPARE(title->font().pointSize(), 72);
    // families() gives the names the font was asked for, not the font the system found, so this
    // holds on a machine without that typeface. value(0) yields an empty string for an empty list,
    // which fails the comparison cleanly.
    QCOMPARE(title->font().families().value(0), u"隶书"_s);
    const QRect fixed(40, 168, 641, 105);
    QCOMPARE(title->geometry(), fixed);
    f.resize(1200, 900);
    QCOMPARE(title->geometry(), fixed); // it keeps place and size
}

void TestMainWindow::menuInOrder()
{
    Form1 f;
    QStringList got;
    for (QAction* a : f.menuBar()->actions()) {
        got << u"1 %1 %2"_s.arg(a->menu()->objectName(), a->menu()->title());
        // The top menu's own line is written above, so the walk below it starts at level 2.
        got << walk(a->menu(), 2);
    }
    const QStringList expected = {
        u"1 book_manage 图书管理"_s,           u"2 book_style_manage 图书类别管理"_s,
        u"3 add_book_style 添加图书类别"_s,    u"3 modify_book_style 修改图书类别"_s,
        u"3 del_book_style 删除图书类别"_s,    u"2 book_info_manage 图书信息管理"_s,
        u"3 add_book_info 添加图书信息"_s,     u"3 modify_book_info 修改图书信息"_s,
        u"3 del_book_info 删除图书信息"_s,     u"3 find_book_info 查询图书信息"_s,
        u"1 reader_manage 读者管理"_s,         u"2 reader_style_manage 读者类别管理"_s,
        u"3 add_reader_style 添加读者类别"_s,  u"3 modify_reader_style 修改读者类别"_s,
        u"3 del_reader_style 删除读者类别"_s,  u"2 reader_info_manage 读者信息管理"_s,
        u"3 add_reader_info 添加读者信息"_s,   u"3 modify_reader_info 修改读者信息"_s,
        u"3 del_reader_info 删除读者信息"_s,   u"3 find_reader_info 查询读者信息"_s,
        u"1 book_lend 图书借阅管理"_s,         u"2 lend_book_manage 借书管理"_s,
        u"3 add_lend_book 添加借书信息"_s,     u"3 find_lend_book 查询借书信息"_s,
        u"2 back_book_manage 还书管理"_s,      u"3 add_back_book 添加还书信息"_s,
        u"1 sys_manage 系统管理"_s,            u"3 add_admin 添加管理员"_s,
        u"3 change_pwd 修改密码"_s,            u"3 exit_sys 退出系统"_s,
        u"1 tools_manage 工具"_s,              u"3 desk 借还台"_s,
        u"3 overdue 逾期未还"_s,               u"3 holds 预约"_s,
        u"3 export_data 导出…"_s,
        u"3 import_data 导入…"_s,              u"3 loan_history 借阅历史"_s,
        u"3 library_settings 系统设置"_s,      u"3 print_labels 打印标签"_s,
        u"3 statistics 统计"_s,                u"3 stocktake 盘点"_s,
        u"3 withdraw_book 注销图书"_s,         u"3 new_school_year 新学年"_s,
        u"3 copy_catalogue 编目"_s,
        u"3 import_marc 导入 MARC"_s,          u"3 merge_titles 合并书目"_s,
    };
    QCOMPARE(got, expected);
}

void TestMainWindow::itemsEnabledByScreen()
{
    // Registered before the window is built, so that the screen is already known when the window
    // sets up its items.
    screens::registerScreen(u"frmfindborrowinfo"_s, [] { return new Probe; });
    Form1 f;
    QVERIFY(f.findChild<QAction*>(u"find_lend_book"_s)->isEnabled());
    QVERIFY(f.findChild<QAction*>(u"exit_sys"_s)->isEnabled());
    for (const Form1::Entry& e : Form1::menuTable()) {
        // Headings and entries without a screen name have no registration to compare with. For the
        // rest the item must be enabled exactly when its screen is registered, which holds for any
        // set of registered screens.
        if (e.level != 3 || e.screen.isEmpty()) continue;
        QCOMPARE(f.findChild<QAction*>(e.objectName)->isEnabled(), screens::isRegistered(e.screen));
    }
}

void TestMainWindow::minimizedComesBackAsItWas_data()
{
    QTest::addColumn<Screen::Placement>("placement");
    QTest::addColumn<bool>("maximizedByUser");
    QTest::addColumn<bool>("maximized");
    QTest::newRow("maximized by its design") << Screen::Placement::Maximized << false << true;
    QTest::newRow("maximized, system placed") << Screen::Placement::MaximizedSystemPlaced << false << true;
    QTest::newRow("centred") << Screen::Placement::Centred << false << false;
    // The case that tells the design from the state: designed centred, maximized by hand, and
    // expected to come back maximized.
    QTest::newRow("centred, maximized by the user") << Screen::Placement::Centred << true << true;
}

// Choosing the menu item of a minimized screen brings it back as it was.
void TestMainWindow::minimizedComesBackAsItWas()
{
    QFETCH(Screen::Placement, placement);
    QFETCH(bool, maximizedByUser);
    QFETCH(bool, maximized);
    TestLibrary lib;
    Probe::placement = placement;
    screens::registerScreen(u"frmmodifybookstyle"_s, [] { return new Probe; });
    Form1 f;
    f.show();
    auto* item = f.findChild<QAction*>(u"modify_book_style"_s);
    item->trigger();
    QPointer<Screen> s = screens::find(u"frmmodifybookstyle"_s);
    QVERIFY(s);
    if (maximizedByUser) s->showMaximized();
    // Window states may change only once events are handled, hence the retrying checks here and
    // after minimizing.
    QTRY_COMPARE(s->isMaximized(), maximized);
    s->showMinimized();
    QTRY_VERIFY(s->isMinimized());
    item->trigger();
    QTRY_VERIFY(!s->isMinimized());
    QCOMPARE(s->isMaximized(), maximized);
    QVERIFY(s->isVisible());
    // Deleted at once, so the next row's trigger finds no live probe to bring back and builds one
    // with its own placement.
    delete s.data();
    Probe::placement = Screen::Placement::Centred;
}

void TestMainWindow::oneInstancePerScreen()
{
    TestLibrary lib;
    Probe::openings = 0;
    screens::registerScreen(u"frmmodifybookstyle"_s, [] { return new Probe; });
    auto* f = new Form1;
    f->show();
    // del_book_style and modify_book_style both lead to frmmodifybookstyle, so the second trigger
    // must find the screen the first one opened.
    f->findChild<QAction*>(u"del_book_style"_s)->trigger();
    QPointer<Screen> first = screens::find(u"frmmodifybookstyle"_s);
    QVERIFY(first);
    QVERIFY(first->isVisible());
    f->findChild<QAction*>(u"modify_book_style"_s)->trigger(); // the twin item
    QCOMPARE(screens::find(u"frmmodifybookstyle"_s), first.data());
    QCOMPARE(Probe::openings, 1); // brought to the front, not reloaded
    // Screens are no children of the main window: closing it leaves them open.
    f->close();
    // deleteLater() waits for an event loop, and none runs inside this function. Sending the
    // deferred deletes by hand carries them out before the checks that follow.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer turns null if the screen is destroyed, so this would catch a screen that went
    // down with the window.
    QVERIFY(first && first->isVisible());
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    screens::open(u"frmmodifybookstyle"_s);
    QCOMPARE(Probe::openings, 2); // a new opening after a close
}

void TestMainWindow::exitEndsAtOnce()
{
    TestLibrary lib;
    MessageRecorder rec;
    int exits = 0;
    // Replaces the real exit, which would end the test run. The lambda refers to the local
    // counter, so each exit test installs its own.
    screens::setExitAction([&] { ++exits; });
    Form1 f;
    f.findChild<QAction*>(u"exit_sys"_s)->trigger();
    QCOMPARE(exits, 1);
    QCOMPARE(rec.count(), 0);
}

void TestMainWindow::exitAsksAboutUnsavedWork()
{
    TestLibrary lib;
    MessageRecorder rec;
    int exits = 0;
    screens::setExitAction([&] { ++exits; });
    screens::registerScreen(u"frmreaderinfo"_s, [] { return new Probe; });
    Form1 f;
    screens::open(u"frmreaderinfo"_s);
    Probe::unsaved = true;
    // The recorder answers the question in place of the user: false is No and must keep the
    // program running, true below is Yes and lets the same item exit.
    rec.answers = {false};
    f.findChild<QAction*>(u"exit_sys"_s)->trigger();
    QCOMPARE(exits, 0);
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Question);
    rec.answers = {true};
    f.findChild<QAction*>(u"exit_sys"_s)->trigger();
    QCOMPARE(exits, 1);
    Probe::unsaved = false;
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
