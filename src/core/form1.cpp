/*
 * Builds the main window from one static table, whose rows the constructor walks in order, turning
 * each into a menu, a submenu or an action. An action opens its screen by name, or ends the
 * program when it has none. Rights are asked while the menu is built and not again here, so the
 * user must be logged in before the window is created. Leaving through the menu first asks the
 * open screens about unsaved changes.
 */
#include "form1.h"
#include "guard.h"
#include "messages.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include "datatext.h"

using namespace Qt::StringLiterals;

const QList<Form1::Entry>& Form1::menuTable()
{
    // Built at the first call and then kept, so the captions stay in the language loaded at that
    // moment. The order carries meaning: a row belongs to the nearest group above it, and the
    // first row must have level 1, because the rows after it are added to the menu it creates.
    static const QList<Entry> table = {
        {1, u"book_manage"_s, tr("图书管理"), {}},
        {2, u"book_style_manage"_s, tr("图书类别管理"), {}},
        {3, u"add_book_style"_s, tr("添加图书类别"), u"frmaddbookstyle"_s},
        {3, u"modify_book_style"_s, tr("修改图书类别"), u"frmmodifybookstyle"_s},
        {3, u"del_book_style"_s, tr("删除图书类别"), u"frmmodifybookstyle"_s},
        {2, u"book_info_manage"_s, tr("图书信息管理"), {}},
        {3, u"add_book_info"_s, tr("添加图书信息"), u"frmaddbookinfo"_s},
        {3, u"modify_book_info"_s, tr("修改图书信息"), u"frmmodifybookinfo"_s},
        {3, u"del_book_info"_s, tr("删除图书信息"), u"frmmodifybookinfo"_s},
        {3, u"find_book_info"_s, tr("查询图书信息"), u"frmfindbook"_s},
        {1, u"reader_manage"_s, tr("读者管理"), {}},
        {2, u"reader_style_manage"_s, tr("读者类别管理"), {}},
        {3, u"add_reader_style"_s, tr("添加读者类别"), u"frmaddreaderstyle"_s},
        {3, u"modify_reader_style"_s, tr("修改读者类别"), u"frmmodifyreaderstyle"_s},
        {3, u"del_reader_style"_s, tr("删除读者类别"), u"frmmodifyreaderstyle"_s},
        {2, u"reader_info_manage"_s, tr("读者信息管理"), {}},
        {3, u"add_reader_info"_s, tr("添加读者信息"), u"frmaddreaderinfo"_s},
        {3, u"modify_reader_info"_s, tr("修改读者信息"), u"frmreaderinfo"_s},
        {3, u"del_reader_info"_s, tr("删除读者信息"), u"frmreaderinfo"_s},
        {3, u"find_reader_info"_s, tr("查询读者信息"), u"frmfindreader"_s},
        {1, u"book_lend"_s, tr("图书借阅管理"), {}},
        {2, u"lend_book_manage"_s, tr("借书管理"), {}},
        {3, u"add_lend_book"_s, tr("添加借书信息"), u"frmfindbook"_s},
        {3, u"find_lend_book"_s, tr("查询借书信息"), u"frmfindborrowinfo"_s},
        {2, u"back_book_manage"_s, tr("还书管理"), {}},
        {3, u"add_back_book"_s, tr("添加还书信息"), u"frmbackbookinfo"_s},
        {1, u"sys_manage"_s, tr("系统管理"), {}},
        {3, u"add_admin"_s, tr("添加管理员"), u"frmadduser"_s},
        {3, u"change_pwd"_s, tr("修改密码"), u"frmchangepwd"_s},
        {3, u"exit_sys"_s, tr("退出系统"), {}},
        // Beyond the four menus above: the tools, each a screen of its own.
        {1, u"tools_manage"_s, tr("工具"), {}},
        {3, u"desk"_s, tr("借还台"), u"frmdesk"_s},
        {3, u"overdue"_s, tr("逾期未还"), u"frmoverdue"_s},
        {3, u"holds"_s, tr("预约"), u"frmholds"_s},
        {3, u"export_data"_s, tr("导出…"), u"frmexport"_s},
        {3, u"import_data"_s, tr("导入…"), u"frmimport"_s, rights::Action::ImportData},
        {3, u"loan_history"_s, tr("借阅历史"), u"frmhistory"_s},
        {3, u"library_settings"_s, tr("系统设置"), u"frmsettings"_s},
        {3, u"print_labels"_s, tr("打印标签"), u"frmlabels"_s},
        {3, u"statistics"_s, tr("统计"), u"frmstats"_s},
        {3, u"stocktake"_s, tr("盘点"), u"frmstocktake"_s},
        {3, u"withdraw_book"_s, tr("注销图书"), u"frmwithdrawbook"_s},
        {3, u"new_school_year"_s, tr("新学年"), u"frmnewyear"_s, rights::Action::UpdateRoster},
        {3, u"copy_catalogue"_s, tr("编目"), u"frmcatalogue"_s, rights::Action::Catalogue},
        {3, u"import_marc"_s, tr("导入 MARC"), u"frmimportmarc"_s, rights::Action::ImportMarc},
        {3, u"merge_titles"_s, tr("合并书目"), u"frmmergetitles"_s, rights::Action::MergeTitles},
    };
    return table;
}

Form1::Form1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"Form1"_s);
    setWindowTitle(tr("图书管理系统"));
    // Closing deletes the window, so it has to be created with new, and a pointer to it must not
    // be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // With CustomizeWindowHint the title bar has just the parts named here: minimise and close,
    // but no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Twips at 15 to the pixel: 10830 / 15 gives a width of 722 and 8535 / 15 a height of 569.
    resize(10830 / 15, 8535 / 15);

    auto* central = new QWidget;
    central->setObjectName(u"centralwidget"_s);
    Label1 = new QLabel(tr("图书管理系统"), central);
    Label1->setObjectName(u"Label1"_s);
    QFont f;
    // 隶书 where it is installed; otherwise a CJK face that is.
    f.setFamilies({tr("隶书"), u"LiSu"_s, u"STLiti"_s, u"AR PL UKai CN"_s, u"WenQuanYi Micro Hei"_s,
                   u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s});
    f.setPointSize(72);
    Label1->setFont(f);
    // Fixed place and size, whatever the window's size.
    Label1->setGeometry(Screen::twips(600), Screen::twips(2520), Screen::twips(9615), Screen::twips(1575));
    setCentralWidget(central);

    // The groups now being filled. They carry over from one row to the next, which is how a flat
    // table becomes a nested menu.
    QMenu* level1 = nullptr;
    QMenu* level2 = nullptr;
    for (const Entry& e : menuTable()) {
        if (e.level == 1) {
            level1 = menuBar()->addMenu(e.caption);
            level1->setObjectName(e.objectName);
            level1->menuAction()->setObjectName(e.objectName);
            // Without this reset, items directly under a new top menu would go into the submenu of
            // the one before: add_admin would land in back_book_manage instead of sys_manage.
            level2 = nullptr;
            continue;
        }
        if (e.level == 2) {
            level2 = level1->addMenu(e.caption);
            level2->setObjectName(e.objectName);
            level2->menuAction()->setObjectName(e.objectName);
            continue;
        }
        // sys_manage holds its items directly, without a second level.
        QMenu* into = level2 ? level2 : level1;
        QAction* a = into->addAction(e.caption);
        a->setObjectName(e.objectName);
        // Group rows have already left the loop through continue, so an empty screen name here can
        // only mean the item that ends the program.
        if (e.screen.isEmpty()) {
            connect(a, &QAction::triggered, this, [this] { exitProgram(); });
        } else {
            // An item whose screen is not built into this program stays
            // disabled, and so does one that the right may not do.
            a->setEnabled(screens::isRegistered(e.screen) && (!e.needs || Module1::may(*e.needs)));
            // The action keeps its own copy of the name, since the click comes long after this
            // loop has ended.
            const QString name = e.screen;
            // An exception thrown while the screen opens is shown as a message, and the main
            // window stays usable.
            connect(a, &QAction::triggered, this, [name] { guarded([&] { screens::open(name); }); });
        }
    }
    // F10 opens the menu from the keyboard on every style.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        // first() needs a list that is not empty. The bar takes the focus before its first menu is
        // made active, so that the arrow keys carry on from there.
        if (!menuBar()->actions().isEmpty()) {
            menuBar()->setFocus(Qt::ShortcutFocusReason);
            menuBar()->setActiveAction(menuBar()->actions().first());
        }
    });
}

void Form1::exitProgram()
{
    // Typed changes still pending in a screen are not dropped without asking.
    for (Screen* s : screens::openScreens()) {
        // One question covers all open screens: the first one with changes asks it and the break
        // skips the rest, so two unsaved screens still give one box. Answering No returns before
        // anything has been closed.
        if (s->hasUnsavedChanges()) {
            if (!msg::question(tr("有尚未保存的修改，仍要退出系统吗？"))) return;
            break;
        }
    }
    screens::exitProgram();
}
