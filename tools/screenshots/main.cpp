// lendra-screenshots: runs the program's own screens on the library in the
// working directory, logs in, walks through the windows a librarian uses
// and saves a picture of each. Meant for an X display with a window
// manager (scripts/screenshots starts Xvfb and one); messages go to
// standard error so that no box can stop the walk.
//
//   lendra-screenshots OUTDIR USER < password
#include "all_screens.h"
#include "application.h"
#include "connection.h"
#include "dberror.h"
#include "form1.h"
#include "filechooser.h"
#include "frmlabels.h"
#include "frmoverdue.h"
#include "frmstats.h"
#include "holds.h"
#include "values.h"
#include "login.h"
#include "module1.h"
#include "recordgrid.h"
#include "screens.h"
#include "stocktake.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString outDir;
int failures = 0;

void say(const QString& s) { std::fprintf(stderr, "%s\n", s.toUtf8().constData()); }

void settle(int ms = 400)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
}

template <class T>
T* child(QWidget* w, const QString& name)
{
    T* c = w ? w->findChild<T*>(name) : nullptr;
    if (!c) throw std::runtime_error(("no control " + name).toStdString());
    return c;
}

// The window with its frame, as the screen shows it, together with any
// popups (menus) that stand over or beside it.
void shoot(QWidget* window, const QString& file, const QList<QWidget*>& popups = {})
{
    settle();
    QRect r = window->frameGeometry();
    for (QWidget* p : popups)
        if (p && p->isVisible()) r |= p->frameGeometry();
    QScreen* screen = window->screen();
    r &= screen->geometry();
    const QPixmap shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    const QString path = QDir(outDir).filePath(file);
    if (shot.isNull() || !shot.save(path)) {
        say(u"无法保存 %1"_s.arg(path));
        ++failures;
        return;
    }
    say(u"已保存 %1（%2×%3）"_s.arg(path).arg(shot.width()).arg(shot.height()));
}

Screen* openScreen(const QString& name)
{
    if (!screens::isRegistered(name)) throw std::runtime_error(("screen not built yet: " + name).toStdString());
    screens::open(name);
    settle();
    auto* s = qobject_cast<Screen*>(screens::find(name));
    if (!s) throw std::runtime_error(("screen did not open: " + name).toStdString());
    s->raise();
    s->activateWindow();
    return s;
}

void step(const QString& what, const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& e) {
        say(u"跳过 %1：%2"_s.arg(what, QString::fromUtf8(e.what())));
        ++failures;
    }
}

// As a user's choice in the list: the paired list follows it.
void pick(QComboBox* list, int index)
{
    list->setCurrentIndex(index);
    emit list->activated(index);
}

Form1* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form1*>(w); f && f->isVisible()) return f;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    LendraApplication app(argc, argv);
    app.loadChinese();
    installStderrMessages();
    register_all_screens();
    if (argc != 3) {
        say(u"用法：lendra-screenshots 输出目录 用户名 < 密码"_s);
        return 64;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    const QString user = QString::fromLocal8Bit(argv[2]);
    QTextStream in(stdin);
    const QString password = in.readLine();
    QDir().mkpath(outDir);

    auto* lg = new login;
    try {
        lg->opening();
    } catch (const DbError& e) {
        say(e.description());
        return 2;
    }
    lg->present();
    settle(800);
    QTest::keyClicks(child<QLineEdit>(lg, u"txtuser"_s), user);
    QTest::keyClicks(child<QLineEdit>(lg, u"txtpwd"_s), password);
    shoot(lg, u"login.png"_s);
    child<QPushButton>(lg, u"Command1"_s)->click();
    settle(1000);
    Form1* main = mainWindow();
    if (!main) {
        say(u"登录没有成功"_s);
        return 1;
    }

    step(u"菜单"_s, [&] {
        QMenuBar* bar = main->menuBar();
        QMenu* lend = main->findChild<QMenu*>(u"book_lend"_s);
        if (!lend) {
            for (QAction* a : bar->actions())
                if (a->objectName() == u"book_lend"_s) lend = a->menu();
        }
        if (!lend) throw std::runtime_error("no menu book_lend");
        bar->setActiveAction(lend->menuAction());
        settle(500);
        // Open the first group of the menu, as a pointer resting on it would.
        QMenu* sub = nullptr;
        for (QAction* a : lend->actions())
            if (a->menu()) {
                sub = a->menu();
                lend->setActiveAction(a);
                const QRect g = lend->actionGeometry(a);
                sub->popup(lend->mapToGlobal(QPoint(g.right(), g.top())));
                break;
            }
        if (sub && !sub->actions().isEmpty()) sub->setActiveAction(sub->actions().first());
        shoot(main, u"main-menu.png"_s, {lend, sub});
        if (sub) sub->hide();
        lend->hide();
        bar->setActiveAction(nullptr);
        settle(300);
    });

    step(u"查询图书"_s, [&] {
        Screen* s = openScreen(u"frmfindbook"_s);
        child<QCheckBox>(s, u"Check2"_s)->setChecked(true);
        auto* combo = child<QComboBox>(s, u"Combo1"_s);
        const int at = combo->findText(u"文学"_s);
        if (at >= 0) combo->setCurrentIndex(at);
        child<QPushButton>(s, u"Command1"_s)->click();
        settle();
        // The first book on the shelf is the one to lend.
        auto* grid = child<RecordGrid>(s, u"DataGrid1"_s);
        QAbstractItemModel* m = grid->model();
        for (int row = 0; m && row < m->rowCount(); ++row)
            if (m->index(row, 7).data().toString() == u"否"_s) {
                grid->setCurrentIndex(m->index(row, 1));
                break;
            }
        grid->setFocus();
        shoot(s, u"book-search.png"_s);

        child<QPushButton>(s, u"Command3"_s)->click();
        settle();
        Screen* b = qobject_cast<Screen*>(screens::find(u"frmborrowbook"_s));
        if (!b) throw std::runtime_error("the borrow screen did not open");
        auto* readers = child<QComboBox>(b, u"Combo2"_s);
        const int r = readers->findText(u"刘洋"_s);
        pick(readers, r >= 0 ? r : 0);
        b->raise();
        b->activateWindow();
        shoot(b, u"borrow.png"_s);
        b->close();
        s->close();
    });

    step(u"还书"_s, [&] {
        Screen* s = openScreen(u"frmbackbookinfo"_s);
        auto* names = child<QComboBox>(s, u"Combo2"_s);
        // A reader who has books out.
        const QString who = Module1::db_conn.scalar(u"select 读者姓名 from 借阅信息 order by 借阅编号 limit 1"_s).toString();
        const int at = names->findText(who);
        pick(names, at >= 0 ? at : 0);
        child<QPushButton>(s, u"Command1"_s)->click();
        settle();
        shoot(s, u"return.png"_s);
        s->close();
    });

    step(u"修改图书信息"_s, [&] {
        Screen* s = openScreen(u"frmmodifybookinfo"_s);
        settle();
        shoot(s, u"maintenance-grid.png"_s);
        s->close();
    });

    step(u"逾期未还"_s, [&] {
        // The demo lends today; two loans are moved back so that some are late.
        Module1::db_conn.exec(u"update 借阅信息 set 借书日期 = ?, 应还日期 = ? where 借阅编号 in "
                              "(select 借阅编号 from 借阅信息 order by 借阅编号 limit 3)"_s,
                              {QDate::currentDate().addDays(-45).toString(u"yyyy-MM-dd"_s),
                               QDate::currentDate().addDays(-17).toString(u"yyyy-MM-dd"_s)});
        Screen* s = openScreen(u"frmoverdue"_s);
        shoot(s, u"overdue.png"_s);
        // The notices go to a PDF file in the working directory, which
        // scripts/screenshots turns into a picture of the first page.
        QString pdf = u"notices.pdf"_s;
        frmoverdue::setPrinterSetup([&pdf](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir::current().filePath(pdf));
            return true;
        });
        child<QPushButton>(s, u"Command2"_s)->click();
        // And as 3 slips per page, grouped by 工作单位.
        pdf = u"notices-slips.pdf"_s;
        child<QComboBox>(s, u"Combo1"_s)->setCurrentIndex(1);
        child<QCheckBox>(s, u"Check1"_s)->setChecked(true);
        child<QPushButton>(s, u"Command2"_s)->click();
        s->close();
    });

    step(u"借还台"_s, [&] {
        // The reader of the oldest loan, which the step before made overdue;
        // one more book lent to the reader and scanned once more (refused),
        // then a part of a title looked up.
        const QString who = Module1::db_conn.scalar(u"select 读者编号 from 借阅信息 order by 借阅编号 limit 1"_s).toString();
        const QString free = Module1::db_conn
                                 .scalar(u"select 书籍编号 from 书籍信息 where 是否被借出 = '否' order by 书籍编号 limit 1"_s)
                                 .toString();
        Screen* s = openScreen(u"frmdesk"_s);
        auto* reader = child<QLineEdit>(s, u"txtreader"_s);
        QTest::keyClicks(reader, who);
        QTest::keyClick(reader, Qt::Key_Return);
        settle();
        auto* book = child<QLineEdit>(s, u"txtbook"_s);
        QTest::keyClicks(book, free);
        QTest::keyClick(book, Qt::Key_Return);
        settle();
        // The same book scanned again: the refusal, in red on the status line.
        QTest::keyClicks(book, free);
        QTest::keyClick(book, Qt::Key_Return);
        settle();
        child<QLineEdit>(s, u"txtfind"_s)->setText(u"三国"_s);
        settle(800);
        book->setFocus();
        shoot(s, u"desk.png"_s);
        s->close();
    });

    step(u"预约"_s, [&] {
        // Two pupils hold a title whose every copy is out (the first loan
        // that allows it); its copy comes back at the counter, which says
        // for whom to keep it. Then 工具 → 预约 with the queue and the shelf.
        std::vector<std::pair<QString, QString>> loans; // book, reader
        {
            Statement st(Module1::db_conn, u"select 书籍编号, 读者编号 from 借阅信息 order by 借阅编号 desc"_s);
            while (st.step()) loans.emplace_back(st.value(0).toString(), st.value(1).toString());
        }
        QStringList pupils;
        {
            Statement st(Module1::db_conn, u"select 读者编号 from 读者信息 where 读者类别 = '学生' order by 读者编号"_s);
            while (st.step()) pupils << st.value(0).toString();
        }
        QString book;
        const QDateTime at = QDateTime::currentDateTime().addSecs(-3600);
        for (const auto& [no, borrower] : loans) {
            int placed = 0;
            for (const QString& p : pupils) {
                if (p == borrower || placed == 2) continue;
                if (holds::place(Module1::db_conn, p, no, at.addSecs(60 * placed)).outcome == holds::PlaceOutcome::Placed)
                    ++placed;
            }
            if (placed > 0) {
                book = no;
                break;
            }
        }
        if (book.isEmpty()) throw std::runtime_error("no title to hold");
        // The counter of the step before is deleted once its close is through.
        QTest::qWaitFor([] { return !screens::find(u"frmdesk"_s); }, 5000);
        Screen* s = openScreen(u"frmdesk"_s);
        auto* box = child<QLineEdit>(s, u"txtbook"_s);
        QTest::keyClick(box, Qt::Key_F3);
        QTest::keyClicks(box, book);
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        shoot(s, u"hold-notice.png"_s);
        s->close();
        Screen* h = openScreen(u"frmholds"_s);
        shoot(h, u"holds.png"_s);
        // The list for the class teachers, which scripts/screenshots turns into a picture.
        filechooser::setHook([](filechooser::Mode, const QString&, const QString&) {
            return QDir::current().filePath(u"holds-list.pdf"_s);
        });
        child<QPushButton>(h, u"cmdprint"_s)->click();
        filechooser::setHook({});
        h->close();
    });

    step(u"统计"_s, [&] {
        // The demo has no history: this year's returns, as the desks would
        // have left them, spread over its books and readers.
        const QDate today = QDate::currentDate();
        Module1::db_conn.exec(
            u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 600), "
            "b as (select row_number() over (order by 书籍编号) - 1 k, 书籍编号, 书名 from 书籍信息), "
            "r as (select row_number() over (order by 读者编号) - 1 k, 读者编号, 读者姓名 from 读者信息), "
            "d as (select n.i, date(?, '+' || (n.i * n.i * 7 % ?) || ' days') lent from n) "
            "insert into 借阅历史 select 900000 + n.i, r.读者编号, r.读者姓名, b.书籍编号, b.书名, d.lent, "
            "date(d.lent, '+30 days'), min(date(d.lent, '+' || (n.i % 25) || ' days'), ?), 0, 'admin', 'admin' "
            "from n join d on d.i = n.i join b on b.k = (n.i * n.i) % (select count(*) from 书籍信息) "
            "join r on r.k = n.i * 7 % (select count(*) from 读者信息)"_s,
            {values::formatDate(QDate(today.year(), 1, 1)), today.dayOfYear(), values::formatDate(today)});
        auto* s = qobject_cast<frmstats*>(openScreen(u"frmstats"_s));
        if (!s || !QTest::qWaitFor([s] { return !s->busy(); }, 30000)) throw std::runtime_error("statistics did not finish");
        settle(300);
        shoot(s, u"statistics.png"_s);
        s->close();
    });

    step(u"藏书统计"_s, [&] {
        // The demo's books with the call numbers and prices a school library
        // would have given them (one without a price, the last five without
        // a call number); 学生 counted as pupils.
        const struct {
            QString no, callNumber, price;
        } given[] = {
            {u"WX001"_s, u"I242.4/1"_s, u"CNY59.70"_s},
            {u"WX002"_s, u"I242.4/2"_s, u"CNY47.20"_s},
            {u"WX003"_s, u"I242.4/3"_s, u"CNY42.00"_s},
            {u"WX004"_s, u"I242.4/4"_s, u"CNY39.50"_s},
            {u"WX005"_s, u"I210.6/1"_s, u"CNY12.00"_s},
            {u"WX006"_s, u"I210.6/2"_s, u"CNY13.00"_s},
            {u"WX007"_s, u"I246.5/1"_s, u"CNY18.00"_s},
            {u"WX008"_s, u"I234/1"_s, u"CNY9.80"_s},
            {u"WX009"_s, u"I246.5/2"_s, u"CNY25.00"_s},
            {u"WX010"_s, u"I246.5/3"_s, u"CNY26.00"_s},
            {u"WX011"_s, u"I246.5/4"_s, u"CNY29.00"_s},
            {u"WX012"_s, u"I246.5/5"_s, u"CNY22.00"_s},
            {u"WX013"_s, u"I234/2"_s, u"CNY10.50"_s},
            {u"WX014"_s, u"I247.5/1"_s, u"CNY108.00"_s},
            {u"LS001"_s, u"K204.2/1"_s, u"CNY125.00"_s},
            {u"LS002"_s, u"K204.3/1"_s, u"CNY360.00"_s},
            {u"LS003"_s, u"K234.1/1"_s, u"CNY98.00"_s},
            {u"LS004"_s, u"K234.2/1"_s, u"CNY86.00"_s},
            {u"LS005"_s, u"K236.04/1"_s, u"CNY76.00"_s},
            {u"LS006"_s, u"K248.3/1"_s, u"CNY36.00"_s},
            {u"LS007"_s, u"K20/1"_s, u"CNY68.00"_s},
            {u"LS008"_s, u"C912.82/1"_s, u"CNY39.80"_s},
            {u"KJ001"_s, u"Z429.441/1"_s, u"CNY32.00"_s},
            {u"KJ002"_s, u"N092/1"_s, u"CNY28.00"_s},
            {u"KJ003"_s, u"O112/1"_s, u"CNY35.00"_s},
            {u"KJ004"_s, u"R281.3/1"_s, u"CNY198.00"_s},
            {u"KJ005"_s, u"S-092/1"_s, u""_s},
            {u"KJ006"_s, u"O17/1"_s, u"CNY45.00"_s},
            {u"KJ007"_s, u"O4/1"_s, u"CNY56.00"_s},
            {u"KJ008"_s, u"TP311.1/1"_s, u"CNY33.00"_s}};
        for (const auto& g : given) {
            Module1::db_conn.exec(u"update 书目 set 索书号 = ? where 书目编号 = (select 书目编号 from 书目复本 where 书籍编号 = ?)"_s,
                                  {g.callNumber, g.no});
            Module1::db_conn.exec(u"delete from 复本详情 where 书籍编号 = ?"_s, {g.no});
            if (!g.price.isEmpty())
                Module1::db_conn.exec(u"insert into 复本详情 (书籍编号, 价格, 备注) values (?, ?, '')"_s, {g.no, g.price});
        }
        settle(); // the statistics window closed just before is gone
        auto* s = qobject_cast<frmstats*>(openScreen(u"frmstats"_s));
        if (!s || !QTest::qWaitFor([s] { return !s->busy(); }, 30000)) throw std::runtime_error("statistics did not finish");
        auto* tabs = child<QTabWidget>(s, u"Tab1"_s);
        tabs->setCurrentIndex(tabs->count() - 1);
        if (const auto found = child<QListWidget>(s, u"List1"_s)->findItems(u"学生"_s, Qt::MatchExactly); !found.isEmpty())
            found.first()->setCheckState(Qt::Checked);
        if (!QTest::qWaitFor([s] { return !s->busy(); }, 30000)) throw std::runtime_error("statistics did not finish");
        settle(300);
        shoot(s, u"statistics-bureau.png"_s);
        s->close();
    });

    step(u"编目"_s, [&] {
        // The library's own 围城 found by its title, two copies added by
        // 添加复本: the title's copies beside the form (no catalogue is set yet,
        // which the status line says).
        Screen* s = openScreen(u"frmcatalogue"_s);
        child<QLineEdit>(s, u"Text1"_s)->setText(u"围城"_s);
        child<QPushButton>(s, u"Command1"_s)->click();
        settle();
        child<QListWidget>(s, u"List2"_s)->setCurrentRow(0);
        for (int i = 0; i < 2; ++i) child<QPushButton>(s, u"Command6"_s)->click();
        // The title's own fields read again: the warning names its copies and offers 添加复本.
        emit child<QLineEdit>(s, u"Text2"_s)->editingFinished();
        settle();
        shoot(s, u"catalogue.png"_s);
        s->close();
    });

    step(u"盘点"_s, [&] {
        // A stocktake of the first book category: its shelf books scanned
        // but the last three, one scanned twice and a number that is no book;
        // an earlier one of half of them finished, in the list beside.
        const QString category = Module1::db_conn.scalar(u"select 类别名称 from 图书类别 order by 类别名称 limit 1"_s).toString();
        QStringList shelf;
        {
            Statement st(Module1::db_conn, u"select 书籍编号 from 书籍信息 where 类别 = ? and 是否被借出 = '否' order by 书籍编号"_s,
                         {category});
            while (st.step()) shelf << st.value(0).toString();
        }
        {
            const qint64 earlier = stocktake::start(Module1::db_conn, {category});
            stocktake::scan(Module1::db_conn, earlier, shelf.mid(0, shelf.size() / 2));
            stocktake::finish(Module1::db_conn, earlier, false);
        }
        Screen* s = openScreen(u"frmstocktake"_s);
        child<QRadioButton>(s, u"Option2"_s)->click();
        for (QListWidgetItem* item : child<QListWidget>(s, u"List1"_s)->findItems(category, Qt::MatchExactly))
            item->setCheckState(Qt::Checked);
        child<QPushButton>(s, u"Command1"_s)->click();
        auto* box = child<QLineEdit>(s, u"Text1"_s);
        QStringList scans = shelf.mid(0, std::max<qsizetype>(0, shelf.size() - 3));
        if (!scans.isEmpty()) scans.insert(1, scans.first());
        scans << u"X0001"_s;
        for (const QString& no : scans) {
            QTest::keyClicks(box, no);
            QTest::keyClick(box, Qt::Key_Return);
        }
        child<QPushButton>(s, u"Command2"_s)->click();
        settle();
        shoot(s, u"stocktake.png"_s);
        s->close();
    });

    step(u"系统设置"_s, [&] {
        // The demo's settings with two catalogues listed, the first chosen.
        Screen* s = openScreen(u"frmsettings"_s);
        auto* add = child<QLineEdit>(s, u"Text10"_s);
        for (const QString& t : {u"z3950.example.cn:210/books usmarc unimarc utf-8"_s, u"catalogue.example.org:7090/marc21 sru"_s}) {
            add->setText(t);
            child<QPushButton>(s, u"Command3"_s)->click();
        }
        child<QListWidget>(s, u"List1"_s)->setCurrentRow(0);
        child<QLineEdit>(s, u"Text1"_s)->setFocus();
        shoot(s, u"settings.png"_s);
        s->close();
    });

    step(u"注销图书"_s, [&] {
        // Two books withdrawn from the screen (a lent one as 遗失), then a
        // third scanned: the list, the last result and the book looked up.
        QStringList lent, shelf;
        {
            Statement st(Module1::db_conn, u"select 书籍编号, 是否被借出 from 书籍信息 order by 书籍编号 desc limit 40"_s);
            while (st.step()) (st.value(1).toString() == u"是"_s ? lent : shelf) << st.value(0).toString();
        }
        Screen* s = openScreen(u"frmwithdrawbook"_s);
        auto* box = child<QLineEdit>(s, u"Text1"_s);
        auto scanIn = [&](const QString& no) {
            QTest::keyClicks(box, no);
            QTest::keyClick(box, Qt::Key_Return);
        };
        if (!shelf.isEmpty()) {
            scanIn(shelf.takeFirst());
            child<QComboBox>(s, u"Combo1"_s)->setCurrentText(u"损坏"_s);
            child<QLineEdit>(s, u"Text2"_s)->setText(u"封面破损，书页水泡"_s);
            child<QPushButton>(s, u"Command1"_s)->click();
        }
        if (!lent.isEmpty()) {
            scanIn(lent.first());
            child<QLineEdit>(s, u"Text2"_s)->setText(u"读者丢失，已赔偿"_s);
            child<QPushButton>(s, u"Command1"_s)->click();
        }
        if (!shelf.isEmpty()) scanIn(shelf.first());
        shoot(s, u"withdraw.png"_s);
        s->close();
    });

    step(u"新学年"_s, [&] {
        // The school's new list: every pupil but two (one with a book out),
        // the first two moved up a class, two newcomers; previewed only.
        QByteArray csvText = "学号,姓名,班级,性别\n";
        QStringList students;
        {
            Statement st(Module1::db_conn, u"select 读者编号, 读者姓名, 工作单位, 性别 from 读者信息 where 读者类别 = '学生' order by 读者编号"_s);
            int i = 0;
            while (st.step()) {
                const QString no = st.value(0).toString();
                if (no == u"S002"_s || i == 5) {
                    ++i;
                    continue;
                }
                const QString klass = i < 2 ? u"初二（1）班"_s : st.value(2).toString();
                csvText += (QStringList{no, st.value(1).toString(), klass, st.value(3).toString()}.join(u',') + u'\n').toUtf8();
                ++i;
            }
        }
        csvText += "S901,林小雨,初一（2）班,女\nS902,赵子涵,初一（2）班,男\n";
        QFile f(u"花名册.csv"_s);
        if (!f.open(QIODevice::WriteOnly) || f.write(csvText) != csvText.size()) throw std::runtime_error("roster");
        f.close();
        Screen* s = openScreen(u"frmnewyear"_s);
        child<QLineEdit>(s, u"Text1"_s)->setText(QFileInfo(f).absoluteFilePath());
        child<QPushButton>(s, u"Command2"_s)->click();
        child<QTabWidget>(s, u"Tabs1"_s)->setCurrentIndex(1);
        shoot(s, u"newyear.png"_s);
        s->close();
    });

    step(u"打印标签"_s, [&] {
        // Books from cell 4 of a part-used a4-21 sheet; the same run saved as
        // labels.pdf, which scripts/screenshots turns into a picture.
        auto* s = qobject_cast<frmlabels*>(openScreen(u"frmlabels"_s));
        if (!s) throw std::runtime_error("frmlabels");
        auto* sheet = child<QComboBox>(s, u"sheet"_s);
        sheet->setCurrentIndex(sheet->findData(u"a4-21"_s));
        child<QSpinBox>(s, u"start"_s)->setValue(4);
        s->refreshPreview();
        shoot(s, u"labels.png"_s);
        filechooser::setHook([](filechooser::Mode, const QString&, const QString&) {
            return QDir::current().filePath(u"labels.pdf"_s);
        });
        child<QPushButton>(s, u"cmdPdf"_s)->click();
        filechooser::setHook({});
        s->close();
    });

    settle(200);
    say(failures ? u"有 %1 张没有拍成"_s.arg(failures) : u"全部完成"_s);
    // exit_sys ends without the screens' closing steps; nothing here is unsaved.
    return failures ? 1 : 0;
}
