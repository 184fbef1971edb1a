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
        say(u"无法保存 %1"_qs.arg(path));
        ++failures;
        return;
    }
    say(u"已保存 %1（%2×%3）"_qs.arg(path).arg(shot.width()).arg(shot.height()));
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
        say(u"跳过 %1：%2"_qs.arg(what, QString::fromUtf8(e.what())));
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
        say(u"用法：lendra-screenshots 输出目录 用户名 < 密码"_qs);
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
    QTest::keyClicks(child<QLineEdit>(lg, u"txtuser"_qs), user);
    QTest::keyClicks(child<QLineEdit>(lg, u"txtpwd"_qs), password);
    shoot(lg, u"login.png"_qs);
    child<QPushButton>(lg, u"Command1"_qs)->click();
    settle(1000);
    Form1* main = mainWindow();
    if (!main) {
        say(u"登录没有成功"_qs);
        return 1;
    }

    step(u"菜单"_qs, [&] {
        QMenuBar* bar = main->menuBar();
        QMenu* lend = main->findChild<QMenu*>(u"book_lend"_qs);
        if (!lend) {
            for (QAction* a : bar->actions())
                if (a->objectName() == u"book_lend"_qs) lend = a->menu();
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
        shoot(main, u"main-menu.png"_qs, {lend, sub});
        if (sub) sub->hide();
        lend->hide();
        bar->setActiveAction(nullptr);
        settle(300);
    });

    step(u"查询图书"_qs, [&] {
        Screen* s = openScreen(u"frmfindbook"_qs);
        child<QCheckBox>(s, u"Check2"_qs)->setChecked(true);
        auto* combo = child<QComboBox>(s, u"Combo1"_qs);
        const int at = combo->findText(u"文学"_qs);
        if (at >= 0) combo->setCurrentIndex(at);
        child<QPushButton>(s, u"Command1"_qs)->click();
        settle();
        // The first book on the shelf is the one to lend.
        auto* grid = child<RecordGrid>(s, u"DataGrid1"_qs);
        QAbstractItemModel* m = grid->model();
        for (int row = 0; m && row < m->rowCount(); ++row)
            if (m->index(row, 7).data().toString() == u"否"_qs) {
                grid->setCurrentIndex(m->index(row, 1));
                break;
            }
        grid->setFocus();
        shoot(s, u"book-search.png"_qs);

        child<QPushButton>(s, u"Command3"_qs)->click();
        settle();
        Screen* b = qobject_cast<Screen*>(screens::find(u"frmborrowbook"_qs));
        if (!b) throw std::runtime_error("the borrow screen did not open");
        auto* readers = child<QComboBox>(b, u"Combo2"_qs);
        const int r = readers->findText(u"刘洋"_qs);
        pick(readers, r >= 0 ? r : 0);
        b->raise();
        b->activateWindow();
        shoot(b, u"borrow.png"_qs);
        b->close();
        s->close();
    });

    step(u"还书"_qs, [&] {
        Screen* s = openScreen(u"frmbackbookinfo"_qs);
        auto* names = child<QComboBox>(s, u"Combo2"_qs);
        // A reader who has books out.
        const QString who = Module1::db_conn.scalar(u"select 读者姓名 from 借阅信息 order by 借阅编号 limit 1"_qs).toString();
        const int at = names->findText(who);
        pick(names, at >= 0 ? at : 0);
        child<QPushButton>(s, u"Command1"_qs)->click();
        settle();
        shoot(s, u"return.png"_qs);
        s->close();
    });

    step(u"修改图书信息"_qs, [&] {
        Screen* s = openScreen(u"frmmodifybookinfo"_qs);
        settle();
        shoot(s, u"maintenance-grid.png"_qs);
        s->close();
    });

    step(u"逾期未还"_qs, [&] {
        // The demo lends today; two loans are moved back so that some are late.
        Module1::db_conn.exec(u"update 借阅信息 set 借书日期 = ?, 应还日期 = ? where 借阅编号 in "
                              "(select 借阅编号 from 借阅信息 order by 借阅编号 limit 3)"_qs,
                              {QDate::currentDate().addDays(-45).toString(u"yyyy-MM-dd"_qs),
                               QDate::currentDate().addDays(-17).toString(u"yyyy-MM-dd"_qs)});
        Screen* s = openScreen(u"frmoverdue"_qs);
        shoot(s, u"overdue.png"_qs);
        // The notices go to a PDF file in the working directory, which
        // scripts/screenshots turns into a picture of the first page.
        QString pdf = u"notices.pdf"_qs;
        frmoverdue::setPrinterSetup([&pdf](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir::current().filePath(pdf));
            return true;
        });
        child<QPushButton>(s, u"Command2"_qs)->click();
        // And as 3 slips per page, grouped by 工作单位.
        pdf = u"notices-slips.pdf"_qs;
        child<QComboBox>(s, u"Combo1"_qs)->setCurrentIndex(1);
        child<QCheckBox>(s, u"Check1"_qs)->setChecked(true);
        child<QPushButton>(s, u"Command2"_qs)->click();
        s->close();
    });

    step(u"借还台"_qs, [&] {
        // The reader of the oldest loan, which the step before made overdue;
        // one more book lent to the reader and scanned once more (refused),
        // then a part of a title looked up.
        const QString who = Module1::db_conn.scalar(u"select 读者编号 from 借阅信息 order by 借阅编号 limit 1"_qs).toString();
        const QString free = Module1::db_conn
                                 .scalar(u"select 书籍编号 from 书籍信息 where 是否被借出 = '否' order by 书籍编号 limit 1"_qs)
                                 .toString();
        Screen* s = openScreen(u"frmdesk"_qs);
        auto* reader = child<QLineEdit>(s, u"txtreader"_qs);
        QTest::keyClicks(reader, who);
        QTest::keyClick(reader, Qt::Key_Return);
        settle();
        auto* book = child<QLineEdit>(s, u"txtbook"_qs);
        QTest::keyClicks(book, free);
        QTest::keyClick(book, Qt::Key_Return);
        settle();
        // The same book scanned again: the refusal, in red on the status line.
        QTest::keyClicks(book, free);
        QTest::keyClick(book, Qt::Key_Return);
        settle();
        child<QLineEdit>(s, u"txtfind"_qs)->setText(u"三国"_qs);
        settle(800);
        book->setFocus();
        shoot(s, u"desk.png"_qs);
        s->close();
    });

    step(u"预约"_qs, [&] {
        // Two pupils hold a title whose every copy is out (the first loan
        // that allows it); its copy comes back at the counter, which says
        // for whom to keep it. Then 工具 → 预约 with the queue and the shelf.
        std::vector<std::pair<QString, QString>> loans; // book, reader
        {
            Statement st(Module1::db_conn, u"select 书籍编号, 读者编号 from 借阅信息 order by 借阅编号 desc"_qs);
            while (st.step()) loans.emplace_back(st.value(0).toString(), st.value(1).toString());
        }
        QStringList pupils;
        {
            Statement st(Module1::db_conn, u"select 读者编号 from 读者信息 where 读者类别 = '学生' order by 读者编号"_qs);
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
        QTest::qWaitFor([] { return !screens::find(u"frmdesk"_qs); }, 5000);
        Screen* s = openScreen(u"frmdesk"_qs);
        auto* box = child<QLineEdit>(s, u"txtbook"_qs);
        QTest::keyClick(box, Qt::Key_F3);
        QTest::keyClicks(box, book);
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        shoot(s, u"hold-notice.png"_qs);
        s->close();
        Screen* h = openScreen(u"frmholds"_qs);
        shoot(h, u"holds.png"_qs);
        // The list for the class teachers, which scripts/screenshots turns into a picture.
        filechooser::setHook([](filechooser::Mode, const QString&, const QString&) {
            return QDir::current().filePath(u"holds-list.pdf"_qs);
        });
        child<QPushButton>(h, u"cmdprint"_qs)->click();
        filechooser::setHook({});
        h->close();
    });

    step(u"统计"_qs, [&] {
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
            "join r on r.k = n.i * 7 % (select count(*) from 读者信息)"_qs,
            {values::formatDate(QDate(today.year(), 1, 1)), today.dayOfYear(), values::formatDate(today)});
        auto* s = qobject_cast<frmstats*>(openScreen(u"frmstats"_qs));
        if (!s || !QTest::qWaitFor([s] { return !s->busy(); }, 30000)) throw std::runtime_error("statistics did not finish");
        settle(300);
        shoot(s, u"statistics.png"_qs);
        s->close();
    });

    step(u"藏书统计"_qs, [&] {
        // The demo's books with the call numbers and prices a school library
        // would have given them (one without a price, the last five without
        // a call number); 学生 counted as pupils.
        const struct {
            QString no, callNumber, price;
        } given[] = {
            {u"WX001"_qs, u"I242.4/1"_qs, u"CNY59.70"_qs},
            {u"WX002"_qs, u"I242.4/2"_qs, u"CNY47.20"_qs},
            {u"WX003"_qs, u"I242.4/3"_qs, u"CNY42.00"_qs},
            {u"WX004"_qs, u"I242.4/4"_qs, u"CNY39.50"_qs},
            {u"WX005"_qs, u"I210.6/1"_qs, u"CNY12.00"_qs},
            {u"WX006"_qs, u"I210.6/2"_qs, u"CNY13.00"_qs},
            {u"WX007"_qs, u"I246.5/1"_qs, u"CNY18.00"_qs},
            {u"WX008"_qs, u"I234/1"_qs, u"CNY9.80"_qs},
            {u"WX009"_qs, u"I246.5/2"_qs, u"CNY25.00"_qs},
            {u"WX010"_qs, u"I246.5/3"_qs, u"CNY26.00"_qs},
            {u"WX011"_qs, u"I246.5/4"_qs, u"CNY29.00"_qs},
            {u"WX012"_qs, u"I246.5/5"_qs, u"CNY22.00"_qs},
            {u"WX013"_qs, u"I234/2"_qs, u"CNY10.50"_qs},
            {u"WX014"_qs, u"I247.5/1"_qs, u"CNY108.00"_qs},
            {u"LS001"_qs, u"K204.2/1"_qs, u"CNY125.00"_qs},
            {u"LS002"_qs, u"K204.3/1"_qs, u"CNY360.00"_qs},
            {u"LS003"_qs, u"K234.1/1"_qs, u"CNY98.00"_qs},
            {u"LS004"_qs, u"K234.2/1"_qs, u"CNY86.00"_qs},
            {u"LS005"_qs, u"K236.04/1"_qs, u"CNY76.00"_qs},
            {u"LS006"_qs, u"K248.3/1"_qs, u"CNY36.00"_qs},
            {u"LS007"_qs, u"K20/1"_qs, u"CNY68.00"_qs},
            {u"LS008"_qs, u"C912.82/1"_qs, u"CNY39.80"_qs},
            {u"KJ001"_qs, u"Z429.441/1"_qs, u"CNY32.00"_qs},
            {u"KJ002"_qs, u"N092/1"_qs, u"CNY28.00"_qs},
            {u"KJ003"_qs, u"O112/1"_qs, u"CNY35.00"_qs},
            {u"KJ004"_qs, u"R281.3/1"_qs, u"CNY198.00"_qs},
            {u"KJ005"_qs, u"S-092/1"_qs, u""_qs},
            {u"KJ006"_qs, u"O17/1"_qs, u"CNY45.00"_qs},
            {u"KJ007"_qs, u"O4/1"_qs, u"CNY56.00"_qs},
            {u"KJ008"_qs, u"TP311.1/1"_qs, u"CNY33.00"_qs}};
        for (const auto& g : given) {
            Module1::db_conn.exec(u"update 书目 set 索书号 = ? where 书目编号 = (select 书目编号 from 书目复本 where 书籍编号 = ?)"_qs,
                                  {g.callNumber, g.no});
            Module1::db_conn.exec(u"delete from 复本详情 where 书籍编号 = ?"_qs, {g.no});
            if (!g.price.isEmpty())
                Module1::db_conn.exec(u"insert into 复本详情 (书籍编号, 价格, 备注) values (?, ?, '')"_qs, {g.no, g.price});
        }
        settle(); // the statistics window closed just before is gone
        auto* s = qobject_cast<frmstats*>(openScreen(u"frmstats"_qs));
        if (!s || !QTest::qWaitFor([s] { return !s->busy(); }, 30000)) throw std::runtime_error("statistics did not finish");
        auto* tabs = child<QTabWidget>(s, u"Tab1"_qs);
        tabs->setCurrentIndex(tabs->count() - 1);
        if (const auto found = child<QListWidget>(s, u"List1"_qs)->findItems(u"学生"_qs, Qt::MatchExactly); !found.isEmpty())
            found.first()->setCheckState(Qt::Checked);
        if (!QTest::qWaitFor([s] { return !s->busy(); }, 30000)) throw std::runtime_error("statistics did not finish");
        settle(300);
        shoot(s, u"statistics-bureau.png"_qs);
        s->close();
    });

    step(u"编目"_qs, [&] {
        // The library's own 围城 found by its title, two copies added by
        // 添加复本: the title's copies beside the form (no catalogue is set yet,
        // which the status line says).
        Screen* s = openScreen(u"frmcatalogue"_qs);
        child<QLineEdit>(s, u"Text1"_qs)->setText(u"围城"_qs);
        child<QPushButton>(s, u"Command1"_qs)->click();
        settle();
        child<QListWidget>(s, u"List2"_qs)->setCurrentRow(0);
        for (int i = 0; i < 2; ++i) child<QPushButton>(s, u"Command6"_qs)->click();
        // The title's own fields read again: the warning names its copies and offers 添加复本.
        emit child<QLineEdit>(s, u"Text2"_qs)->editingFinished();
        settle();
        shoot(s, u"catalogue.png"_qs);
        s->close();
    });

    step(u"盘点"_qs, [&] {
        // A stocktake of the first book category: its shelf books scanned
        // but the last three, one scanned twice and a number that is no book;
        // an earlier one of half of them finished, in the list beside.
        const QString category = Module1::db_conn.scalar(u"select 类别名称 from 图书类别 order by 类别名称 limit 1"_qs).toString();
        QStringList shelf;
        {
            Statement st(Module1::db_conn, u"select 书籍编号 from 书籍信息 where 类别 = ? and 是否被借出 = '否' order by 书籍编号"_qs,
                         {category});
            while (st.step()) shelf << st.value(0).toString();
        }
        {
            const qint64 earlier = stocktake::start(Module1::db_conn, {category});
            stocktake::scan(Module1::db_conn, earlier, shelf.mid(0, shelf.size() / 2));
            stocktake::finish(Module1::db_conn, earlier, false);
        }
        Screen* s = openScreen(u"frmstocktake"_qs);
        child<QRadioButton>(s, u"Option2"_qs)->click();
        for (QListWidgetItem* item : child<QListWidget>(s, u"List1"_qs)->findItems(category, Qt::MatchExactly))
            item->setCheckState(Qt::Checked);
        child<QPushButton>(s, u"Command1"_qs)->click();
        auto* box = child<QLineEdit>(s, u"Text1"_qs);
        QStringList scans = shelf.mid(0, std::max<qsizetype>(0, shelf.size() - 3));
        if (!scans.isEmpty()) scans.insert(1, scans.first());
        scans << u"X0001"_qs;
        for (const QString& no : scans) {
            QTest::keyClicks(box, no);
            QTest::keyClick(box, Qt::Key_Return);
        }
        child<QPushButton>(s, u"Command2"_qs)->click();
        settle();
        shoot(s, u"stocktake.png"_qs);
        s->close();
    });

    step(u"系统设置"_qs, [&] {
        // The demo's settings with two catalogues listed, the first chosen.
        Screen* s = openScreen(u"frmsettings"_qs);
        auto* add = child<QLineEdit>(s, u"Text10"_qs);
        for (const QString& t : {u"z3950.example.cn:210/books usmarc unimarc utf-8"_qs, u"catalogue.example.org:7090/marc21 sru"_qs}) {
            add->setText(t);
            child<QPushButton>(s, u"Command3"_qs)->click();
        }
        child<QListWidget>(s, u"List1"_qs)->setCurrentRow(0);
        child<QLineEdit>(s, u"Text1"_qs)->setFocus();
        shoot(s, u"settings.png"_qs);
        s->close();
    });

    step(u"注销图书"_qs, [&] {
        // Two books withdrawn from the screen (a lent one as 遗失), then a
        // third scanned: the list, the last result and the book looked up.
        QStringList lent, shelf;
        {
            Statement st(Module1::db_conn, u"select 书籍编号, 是否被借出 from 书籍信息 order by 书籍编号 desc limit 40"_qs);
            while (st.step()) (st.value(1).toString() == u"是"_qs ? lent : shelf) << st.value(0).toString();
        }
        Screen* s = openScreen(u"frmwithdrawbook"_qs);
        auto* box = child<QLineEdit>(s, u"Text1"_qs);
        auto scanIn = [&](const QString& no) {
            QTest::keyClicks(box, no);
            QTest::keyClick(box, Qt::Key_Return);
        };
        if (!shelf.isEmpty()) {
            scanIn(shelf.takeFirst());
            child<QComboBox>(s, u"Combo1"_qs)->setCurrentText(u"损坏"_qs);
            child<QLineEdit>(s, u"Text2"_qs)->setText(u"封面破损，书页水泡"_qs);
            child<QPushButton>(s, u"Command1"_qs)->click();
        }
        if (!lent.isEmpty()) {
            scanIn(lent.first());
            child<QLineEdit>(s, u"Text2"_qs)->setText(u"读者丢失，已赔偿"_qs);
            child<QPushButton>(s, u"Command1"_qs)->click();
        }
        if (!shelf.isEmpty()) scanIn(shelf.first());
        shoot(s, u"withdraw.png"_qs);
        s->close();
    });

    step(u"新学年"_qs, [&] {
        // The school's new list: every pupil but two (one with a book out),
        // the first two moved up a class, two newcomers; previewed only.
        QByteArray csvText = "学号,姓名,班级,性别\n";
        QStringList students;
        {
            Statement st(Module1::db_conn, u"select 读者编号, 读者姓名, 工作单位, 性别 from 读者信息 where 读者类别 = '学生' order by 读者编号"_qs);
            int i = 0;
            while (st.step()) {
                const QString no = st.value(0).toString();
                if (no == u"S002"_qs || i == 5) {
                    ++i;
                    continue;
                }
                const QString klass = i < 2 ? u"初二（1）班"_qs : st.value(2).toString();
                csvText += (QStringList{no, st.value(1).toString(), klass, st.value(3).toString()}.join(u',') + u'\n').toUtf8();
                ++i;
            }
        }
        csvText += "S901,林小雨,初一（2）班,女\nS902,赵子涵,初一（2）班,男\n";
        QFile f(u"花名册.csv"_qs);
        if (!f.open(QIODevice::WriteOnly) || f.write(csvText) != csvText.size()) throw std::runtime_error("roster");
        f.close();
        Screen* s = openScreen(u"frmnewyear"_qs);
        child<QLineEdit>(s, u"Text1"_qs)->setText(QFileInfo(f).absoluteFilePath());
        child<QPushButton>(s, u"Command2"_qs)->click();
        child<QTabWidget>(s, u"Tabs1"_qs)->setCurrentIndex(1);
        shoot(s, u"newyear.png"_qs);
        s->close();
    });

    step(u"打印标签"_qs, [&] {
        // Books from cell 4 of a part-used a4-21 sheet; the same run saved as
        // labels.pdf, which scripts/screenshots turns into a picture.
        auto* s = qobject_cast<frmlabels*>(openScreen(u"frmlabels"_qs));
        if (!s) throw std::runtime_error("frmlabels");
        auto* sheet = child<QComboBox>(s, u"sheet"_qs);
        sheet->setCurrentIndex(sheet->findData(u"a4-21"_qs));
        child<QSpinBox>(s, u"start"_qs)->setValue(4);
        s->refreshPreview();
        shoot(s, u"labels.png"_qs);
        filechooser::setHook([](filechooser::Mode, const QString&, const QString&) {
            return QDir::current().filePath(u"labels.pdf"_qs);
        });
        child<QPushButton>(s, u"cmdPdf"_qs)->click();
        filechooser::setHook({});
        s->close();
    });

    settle(200);
    say(failures ? u"有 %1 张没有拍成"_qs.arg(failures) : u"全部完成"_qs);
    // exit_sys ends without the screens' closing steps; nothing here is unsaved.
    return failures ? 1 : 0;
}
