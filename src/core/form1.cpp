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

const QList<Form1::Entry>& Form1::menuTable()
{
    static const QList<Entry> table = {
        {1, u"book_manage"_qs, u"图书管理"_qs, {}},
        {2, u"book_style_manage"_qs, u"图书类别管理"_qs, {}},
        {3, u"add_book_style"_qs, u"添加图书类别"_qs, u"frmaddbookstyle"_qs},
        {3, u"modify_book_style"_qs, u"修改图书类别"_qs, u"frmmodifybookstyle"_qs},
        {3, u"del_book_style"_qs, u"删除图书类别"_qs, u"frmmodifybookstyle"_qs},
        {2, u"book_info_manage"_qs, u"图书信息管理"_qs, {}},
        {3, u"add_book_info"_qs, u"添加图书信息"_qs, u"frmaddbookinfo"_qs},
        {3, u"modify_book_info"_qs, u"修改图书信息"_qs, u"frmmodifybookinfo"_qs},
        {3, u"del_book_info"_qs, u"删除图书信息"_qs, u"frmmodifybookinfo"_qs},
        {3, u"find_book_info"_qs, u"查询图书信息"_qs, u"frmfindbook"_qs},
        {1, u"reader_manage"_qs, u"读者管理"_qs, {}},
        {2, u"reader_style_manage"_qs, u"读者类别管理"_qs, {}},
        {3, u"add_reader_style"_qs, u"添加读者类别"_qs, u"frmaddreaderstyle"_qs},
        {3, u"modify_reader_style"_qs, u"修改读者类别"_qs, u"frmmodifyreaderstyle"_qs},
        {3, u"del_reader_style"_qs, u"删除读者类别"_qs, u"frmmodifyreaderstyle"_qs},
        {2, u"reader_info_manage"_qs, u"读者信息管理"_qs, {}},
        {3, u"add_reader_info"_qs, u"添加读者信息"_qs, u"frmaddreaderinfo"_qs},
        {3, u"modify_reader_info"_qs, u"修改读者信息"_qs, u"frmreaderinfo"_qs},
        {3, u"del_reader_info"_qs, u"删除读者信息"_qs, u"frmreaderinfo"_qs},
        {3, u"find_reader_info"_qs, u"查询读者信息"_qs, u"frmfindreader"_qs},
        {1, u"book_lend"_qs, u"图书借阅管理"_qs, {}},
        {2, u"lend_book_manage"_qs, u"借书管理"_qs, {}},
        {3, u"add_lend_book"_qs, u"添加借书信息"_qs, u"frmfindbook"_qs},
        {3, u"find_lend_book"_qs, u"查询借书信息"_qs, u"frmfindborrowinfo"_qs},
        {2, u"back_book_manage"_qs, u"还书管理"_qs, {}},
        {3, u"add_back_book"_qs, u"添加还书信息"_qs, u"frmbackbookinfo"_qs},
        {1, u"sys_manage"_qs, u"系统管理"_qs, {}},
        {3, u"add_admin"_qs, u"添加管理员"_qs, u"frmadduser"_qs},
        {3, u"change_pwd"_qs, u"修改密码"_qs, u"frmchangepwd"_qs},
        {3, u"exit_sys"_qs, u"退出系统"_qs, {}},
        // Beyond the four menus above: the tools, each a screen of its own.
        {1, u"tools_manage"_qs, u"工具"_qs, {}},
        {3, u"desk"_qs, u"借还台"_qs, u"frmdesk"_qs},
        {3, u"overdue"_qs, u"逾期未还"_qs, u"frmoverdue"_qs},
        {3, u"holds"_qs, u"预约"_qs, u"frmholds"_qs},
        {3, u"export_data"_qs, u"导出…"_qs, u"frmexport"_qs},
        {3, u"import_data"_qs, u"导入…"_qs, u"frmimport"_qs, rights::Action::ImportData},
        {3, u"loan_history"_qs, u"借阅历史"_qs, u"frmhistory"_qs},
        {3, u"library_settings"_qs, u"系统设置"_qs, u"frmsettings"_qs},
        {3, u"print_labels"_qs, u"打印标签"_qs, u"frmlabels"_qs},
        {3, u"statistics"_qs, u"统计"_qs, u"frmstats"_qs},
        {3, u"stocktake"_qs, u"盘点"_qs, u"frmstocktake"_qs},
        {3, u"withdraw_book"_qs, u"注销图书"_qs, u"frmwithdrawbook"_qs},
        {3, u"new_school_year"_qs, u"新学年"_qs, u"frmnewyear"_qs, rights::Action::UpdateRoster},
        {3, u"copy_catalogue"_qs, u"编目"_qs, u"frmcatalogue"_qs, rights::Action::Catalogue},
        {3, u"import_marc"_qs, u"导入 MARC"_qs, u"frmimportmarc"_qs, rights::Action::ImportMarc},
        {3, u"merge_titles"_qs, u"合并书目"_qs, u"frmmergetitles"_qs, rights::Action::MergeTitles},
    };
    return table;
}

Form1::Form1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"Form1"_qs);
    setWindowTitle(u"图书管理系统"_qs);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    resize(10830 / 15, 8535 / 15);

    auto* central = new QWidget;
    central->setObjectName(u"centralwidget"_qs);
    Label1 = new QLabel(u"图书管理系统"_qs, central);
    Label1->setObjectName(u"Label1"_qs);
    QFont f;
    // 隶书 where it is installed; otherwise a CJK face that is.
    f.setFamilies({u"隶书"_qs, u"LiSu"_qs, u"STLiti"_qs, u"AR PL UKai CN"_qs, u"WenQuanYi Micro Hei"_qs,
                   u"Noto Serif CJK SC"_qs, u"Noto Sans CJK SC"_qs});
    f.setPointSize(72);
    Label1->setFont(f);
    // Fixed place and size, whatever the window's size.
    Label1->setGeometry(Screen::twips(600), Screen::twips(2520), Screen::twips(9615), Screen::twips(1575));
    setCentralWidget(central);

    QMenu* level1 = nullptr;
    QMenu* level2 = nullptr;
    for (const Entry& e : menuTable()) {
        if (e.level == 1) {
            level1 = menuBar()->addMenu(e.caption);
            level1->setObjectName(e.objectName);
            level1->menuAction()->setObjectName(e.objectName);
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
        if (e.screen.isEmpty()) {
            connect(a, &QAction::triggered, this, [this] { exitProgram(); });
        } else {
            // An item whose screen is not built into this program stays
            // disabled, and so does one that the right may not do.
            a->setEnabled(screens::isRegistered(e.screen) && (!e.needs || Module1::may(*e.needs)));
            const QString name = e.screen;
            connect(a, &QAction::triggered, this, [name] { guarded([&] { screens::open(name); }); });
        }
    }
    // F10 opens the menu from the keyboard on every style.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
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
        if (s->hasUnsavedChanges()) {
            if (!msg::question(u"有尚未保存的修改，仍要退出系统吗？"_qs)) return;
            break;
        }
    }
    screens::exitProgram();
}
