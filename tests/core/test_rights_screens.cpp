// What a right may not do is disabled before it is tried: the menu items
// and buttons of every action of the rights table, for both rights; and
// the label sheets, kept beside the printing, refused by their own unit.
#include "all_screens.h"
#include "form1.h"
#include "labelsettings.h"
#include "module1.h"
#include "rights.h"
#include "screen.h"
#include "screens.h"
#include "sheetsdialog.h"
#include "stocktake.h"
#include "testlibrary.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks that a right meets its limits twice: as a disabled control before anything is tried, and
// as a refusal from the label-sheet unit when the screens are bypassed. A table of controls is
// crossed with both rights; each case builds its own library, logs in, creates the menu or screen,
// and compares the control's state with what the right allows. The label-sheet test calls save and
// remove directly and compares the refusal text and the stored settings.
class TestRightsScreens : public QObject {
    Q_OBJECT
private slots:
    // The cases open screens by name, so registration has to come before the first of them.
    void initTestCase() { register_all_screens(); }
    void disabledBeforeTried_data();
    void disabledBeforeTried();
    void labelSheets_data();
    void labelSheets();
};

void TestRightsScreens::disabledBeforeTried_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("where"); // "menu", or the screen that holds it
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("open");     // with a stocktake open
    QTest::addColumn<int>("action");
    struct Row {
        const char* where;
        const char* control;
        bool open;
        rights::Action action;
    };
    using A = rights::Action;
    // One action can stand behind several controls: Withdraw has three rows here and
    // EditLabelSheets two, so a change to either touches more than one screen.
    const Row rows[] = {
        {"menu", "import_data", false, A::ImportData},
        {"menu", "copy_catalogue", false, A::Catalogue},
        {"menu", "import_marc", false, A::ImportMarc},
        {"menu", "merge_titles", false, A::MergeTitles},
        {"frmstocktake", "Command1", false, A::StartStocktake},  // 开始盘点
        {"frmstocktake", "Command3", true, A::FinishStocktake},  // 完成盘点
        {"frmstocktake", "Command4", true, A::Withdraw},         // 完成并注销未找到的图书
        {"frmstocktake", "Command7", true, A::CancelStocktake},  // 取消盘点
        {"frmwithdrawbook", "Command1", false, A::Withdraw}, // 注销
        {"frmwithdrawbook", "Command2", false, A::Withdraw}, // 撤销注销
        {"frmsettings", "Command1", false, A::ChangeSettings},
        {"frmholds", "cmdcancel", false, A::CancelHold},
        {"frmmodifybookinfo", "Frame2", false, A::EditRecords},
        {"frmadduser", "Command1", false, A::AddAccount},
        {"sheetsdialog", "cmdSave", false, A::EditLabelSheets},
        {"sheetsdialog", "cmdDelete", false, A::EditLabelSheets},
    };
    for (const char* right : {"system", "guest"})
        for (const Row& r : rows)
            QTest::addRow("%s %s %s", right, r.where, r.control)
                << QString::fromLatin1(right) << QString::fromLatin1(r.where) << QString::fromLatin1(r.control) << r.open
                << int(r.action);
}

void TestRightsScreens::disabledBeforeTried()
{
    QFETCH(QString, right);
    QFETCH(QString, where);
    QFETCH(QString, control);
    QFETCH(bool, open);
    QFETCH(int, action);
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"三国演义"_s);
    // Comes before logInAs, so a guest case also finds an open stocktake without the guest having
    // to start it.
    if (open) stocktake::start(lib.conn(), {});
    // Must come before the screen is created: the enabled state is read straight after
    // construction, with no refresh between.
    logInAs(right);
    const bool allowed = right == u"system"_s;
    QCOMPARE(rights::allows(right, rights::Action(action)), allowed);

    QWidget* holder = nullptr;
    // Deletes the menu or dialog on every return, including a failed check. Being declared after
    // lib, it is destroyed first, while the dialog's connection still exists.
    std::unique_ptr<QWidget> owned;
    if (where == u"menu"_s) {
        owned.reset(new Form1);
        // A menu item is a QAction, not a QWidget, so the widget lookup further down could not
        // find it.
        QAction* a = owned->findChild<QAction*>(control);
        QVERIFY(a);
        QCOMPARE(a->isEnabled(), allowed);
        return;
    }
    if (where == u"sheetsdialog"_s) {
        owned.reset(new sheetsdialog(lib.conn(), sheets::builtIn().front(), nullptr));
        holder = owned.get();
    } else {
        holder = screens::open(where);
        QVERIFY(holder);
    }
    QWidget* w = holder->findChild<QWidget*>(control);
    QVERIFY(w);
    // isEnabled() is also false when an enclosing widget is disabled, so greying out a whole frame
    // satisfies this.
    QCOMPARE(w->isEnabled(), allowed);
    QCOMPARE(boxes(rec), QStringList()); // nothing was tried, nothing refused
}

void TestRightsScreens::labelSheets_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("system") << u"system"_s << true;
    QTest::newRow("guest") << u"guest"_s << false;
}

// The sheets' own unit refuses a right that may not keep them, whoever calls.
void TestRightsScreens::labelSheets()
{
    QFETCH(QString, right);
    QFETCH(bool, allowed);
    TestLibrary lib;
    sheets::Sheet s = sheets::builtIn().front();
    s.builtIn = false;
    s.name = u"我的标签纸"_s;
    // Saved before logInAs, so the sheet exists for either right and is part of the guest's
    // snapshot.
    labelsettings::saveCustomSheet(lib.conn(), s);
    logInAs(right);
    const QString before = lib.dump(u"select * from 系统设置"_s);
    // Remove goes first, then save: for system the second pass puts back what the first took away,
    // while for guest both must throw.
    for (int i = 0; i < 2; ++i) {
        QString refusal;
        try {
            if (i == 0) labelsettings::removeCustomSheet(lib.conn(), s.name);
            else labelsettings::saveCustomSheet(lib.conn(), s);
        } catch (const DbError& e) {
            refusal = e.description();
        }
        QCOMPARE(refusal, allowed ? QString() : rights::refusal(right, rights::Action::EditLabelSheets));
    }
    if (!allowed) QCOMPARE(lib.dump(u"select * from 系统设置"_s), before);
}

QTEST_MAIN(TestRightsScreens)
#include "test_rights_screens.moc"
