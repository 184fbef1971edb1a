// The lending counter: scans of readers and books with what each says and
// writes, the forgiving book search, the keyboard queue and the menu.
#include "controls.h"
#include "accessibility.h"
#include "all_screens.h"
#include "bookdetails.h"
#include "books.h"
#include "form1.h"
#include "holds.h"
#include "lending.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "rowview.h"
#include "search.h"
#include "settings.h"
#include "statusline.h"
#include "testlibrary.h"
#include "values.h"
#include "withdrawals.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kTitle = u"[图书管理系统]"_s;

QString day(int plusDays) { return values::formatDate(QDate::currentDate().addDays(plusDays)); }

// Readers, books and loans that every scan of the table meets:
//   学生 quota 2, 2 weeks; 教师 quota 5, 4 weeks; 零期 quota 5, 0 weeks.
//   R1 张三 学生, nothing held; R2 李四 教师 holds B3 (due in 10 days)
//   and B7 (3 days overdue); R3 王五 学生 holds B4 and B5 (quota full);
//   R4 赵六 of a category that is gone; R5 孙七 零期 holds B6, due today.
//   On the shelf: B1 红楼梦, B2 水浒传, B8 围城.
void counterLibrary(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 2, 2);
    lib.addReaderCategory(u"教师"_s, 5, 4);
    lib.addReaderCategory(u"零期"_s, 5, 0);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"教师"_s, 2);
    lib.addReader(u"R3"_s, u"王五"_s, u"学生"_s, 2);
    lib.addReader(u"R4"_s, u"赵六"_s, u"已撤销"_s);
    lib.addReader(u"R5"_s, u"孙七"_s, u"零期"_s, 1);
    const struct {
        const char16_t *no, *title, *reader, *name;
        int lentDay, dueDay;
    } books[] = {
        {u"B1", u"红楼梦", nullptr, nullptr, 0, 0},   {u"B2", u"水浒传", nullptr, nullptr, 0, 0},
        {u"B7", u"西游记", u"R2", u"李四", -31, -3},   {u"B3", u"三国演义", u"R2", u"李四", -18, 10},
        {u"B4", u"围城一", u"R3", u"王五", -5, 9},     {u"B5", u"围城二", u"R3", u"王五", -5, 9},
        {u"B6", u"边城", u"R5", u"孙七", 0, 0},        {u"B8", u"围城", nullptr, nullptr, 0, 0},
    };
    for (const auto& b : books) {
        const QString no = QString::fromUtf16(b.no), title = QString::fromUtf16(b.title);
        lib.addBook(no, title, u"文学"_s, u"作者"_s, u"出版社"_s, b.reader ? u"是"_s : u"否"_s);
        if (b.reader)
            lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?)"_s,
                     {QString::fromUtf16(b.reader), QString::fromUtf16(b.name), no, title, day(b.lentDay), day(b.dueDay)});
    }
}

// Loans (reader, book, days from today to the due date), the lent books and the counts.
QString facts(TestLibrary& lib)
{
    // The server keeps dates as dates, whose difference is in days.
    const QString days = lib.conn().isServer() ? u"(应还日期 - cast(? as date))"_s
                                               : u"cast(julianday(应还日期) - julianday(?) as integer)"_s;
    return lib.dump(u"select 读者编号 || ' ' || 书籍编号 || ' ' || %1 from 借阅信息 order by 借阅编号"_s.arg(days), {day(0)})
               .replace(u'\n', u' ') +
           u" / "_s + lib.dump(u"select 书籍编号 from 书籍信息 where 是否被借出 = '是' order by 书籍编号"_s).replace(u'\n', u' ') +
           u" / "_s + lib.dump(u"select 读者编号 || ':' || 已借数量 from 读者信息 order by 读者编号"_s).replace(u'\n', u' ');
}

QVariant at(QTableView* t, int row, int col, int role = Qt::DisplayRole)
{
    return t->model()->index(row, col).data(role);
}

// The loans grid as "book:days overdue", top to bottom.
QString grid(QWidget* s)
{
    auto* g = child<QTableView>(s, "gridloans");
    QStringList rows;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        rows << at(g, r, 1).toString() + u":"_s + at(g, r, 5).toString();
    return rows.join(u' ');
}

void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

// Types into a box and presses Enter there, as a scanner does.
void scan(QWidget* s, const char* box, const QString& text)
{
    auto* e = child<QLineEdit>(s, box);
    e->clear();
    type(e, text);
    enter(e);
}

Screen* openDesk()
{
    Screen* s = screens::open(u"frmdesk"_s);
    if (!s) qFatal("the counter did not open");
    s->activateWindow();
    if (!QTest::qWaitForWindowActive(s)) qFatal("the counter is not active");
    return s;
}
} // namespace

class TestDesk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void scans_data();
    void scans();
    void containing_data();
    void containing();
    void searchOnScreen();
    void keyboardQueue();
    void holds_data();
    void holds();
    void holdAfterRefusal();
    void keptForTheReader();
    void keptCopyRefusedToAnother();
    void bookDetails();
    void scannerSpeed();
    void guestFromTheMenu();
};

void TestDesk::scans_data()
{
    QTest::addColumn<QString>("reader");    // scanned first; empty: none
    QTest::addColumn<QString>("action");    // lend, return, renew, or nothing
    QTest::addColumn<QString>("book");      // scanned, or the grid row to renew
    QTest::addColumn<QString>("meanwhile"); // run on the file before the action
    QTest::addColumn<QString>("box");       // a failure said on the line ("P[图书管理系统] description"), or empty
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("alert");        // said in red with the bell
    QTest::addColumn<QString>("focus");     // the box the next scan goes to
    QTest::addColumn<QString>("grid");      // the loans shown afterwards
    QTest::addColumn<QString>("after");     // the facts afterwards; empty: unchanged

    const QString counts = u"R1:0 R2:2 R3:2 R4:0 R5:1"_s;
    const QString book = u"txtbook"_s, readerBox = u"txtreader"_s;
    const QString noBook = u"没有这个图书编号的图书！（“B99”）请核对编号，或在“查找图书”中按书名查找"_s;
    const QString li = u"读者：李四（有 1 本逾期）"_s;

    QTest::newRow("known reader, told of the overdue book")
        << u"R2"_s << QString() << QString() << QString() << QString() << li << true << book << u"B7:3 B3:0"_s << QString();
    QTest::newRow("reader with nothing overdue")
        << u"R5"_s << QString() << QString() << QString() << QString() << u"读者：孙七"_s << false << book << u"B6:0"_s
        << QString();
    QTest::newRow("unknown reader") << u"R9"_s << QString() << QString() << QString() << QString()
                                    << u"没有这个读者编号的读者！（“R9”）请核对读者证后重新扫描"_s << true << readerBox
                                    << QString() << QString();
    QTest::newRow("lend") << u"R1"_s << u"lend"_s << u"B1"_s << QString() << QString()
                          << u"已借出《红楼梦》，应还日期 "_s + day(14) << false << book << u"B1:0"_s
                          << u"R2 B7 -3 R2 B3 10 R3 B4 9 R3 B5 9 R5 B6 0 R1 B1 14 / B1 B3 B4 B5 B6 B7 / "
                             "R1:1 R2:2 R3:2 R4:0 R5:1"_s;
    QTest::newRow("scanned with spaces") << u" R1 "_s << u"lend"_s << u" B2 "_s << QString() << QString()
                                         << u"已借出《水浒传》，应还日期 "_s + day(14) << false << book << u"B2:0"_s
                                         << u"R2 B7 -3 R2 B3 10 R3 B4 9 R3 B5 9 R5 B6 0 R1 B2 14 / B2 B3 B4 B5 B6 B7 / "
                                            "R1:1 R2:2 R3:2 R4:0 R5:1"_s;
    QTest::newRow("lent elsewhere, says to whom and what to do")
        << u"R1"_s << u"lend"_s << u"B3"_s << QString() << QString()
        << u"此书已被借出！（读者：李四，应还日期 "_s + day(10) + u"）按 F3 还书"_s << true << book << QString() << QString();
    QTest::newRow("quota full, with the counts")
        << u"R3"_s << u"lend"_s << u"B1"_s << QString() << QString() << u"该读者借书数额已满！（已借 2 / 可借 2）"_s << true
        << book << u"B4:0 B5:0"_s << QString();
    QTest::newRow("category gone") << u"R4"_s << u"lend"_s << u"B1"_s << QString() << QString()
                                   << u"该读者的读者类别不存在，无法借书！请先在读者信息中改正该读者的读者类别"_s << true
                                   << book << QString() << QString();
    QTest::newRow("unknown book") << u"R1"_s << u"lend"_s << u"B99"_s << QString() << QString() << noBook << true
                                  << book << QString() << QString();
    QTest::newRow("the next reader's card where a book was expected")
        << u"R1"_s << u"lend"_s << u"R2"_s << QString() << QString() << li << true << book << u"B7:3 B3:0"_s << QString();
    QTest::newRow("a card in the book box with no reader shown")
        << QString() << u"lend"_s << u"R5"_s << QString() << QString() << u"读者：孙七"_s << false << book << u"B6:0"_s
        << QString();
    const QString forbid = u"insert into 系统设置 (名称, 值) values ('逾期时禁止借书', '是')"_s;
    QTest::newRow("overdue reader lends while the library allows it")
        << u"R2"_s << u"lend"_s << u"B1"_s << QString() << QString() << u"已借出《红楼梦》，应还日期 "_s + day(28) << false
        << book << u"B7:3 B3:0 B1:0"_s
        << u"R2 B7 -3 R2 B3 10 R3 B4 9 R3 B5 9 R5 B6 0 R2 B1 28 / B1 B3 B4 B5 B6 B7 / R1:0 R2:3 R3:2 R4:0 R5:1"_s;
    QTest::newRow("overdue reader refused when the library forbids it")
        << u"R2"_s << u"lend"_s << u"B1"_s << forbid << QString()
        << u"该读者有逾期未还的图书，请先还书！（有 1 本逾期，逾期时禁止借书）按 F3 还书"_s << true << book << u"B7:3 B3:0"_s
        << QString();
    QTest::newRow("the next reader's card at a reader refused as overdue")
        << u"R2"_s << u"lend"_s << u"R5"_s << forbid << QString() << u"读者：孙七"_s << false << book << u"B6:0"_s
        << QString();
    QTest::newRow("no reader shown") << QString() << u"lend"_s << u"B1"_s << QString() << QString()
                                     << u"请先输入读者编号！扫描读者证，再扫描这本书"_s << true << book << QString() << QString();
    QTest::newRow("reader deleted meanwhile")
        << u"R1"_s << u"lend"_s << u"B1"_s << u"delete from 读者信息 where 读者编号 = 'R1'"_s << QString()
        << u"没有这个读者编号的读者！该读者已被删除，请重新扫描读者证"_s << true << book << QString() << QString();
    QTest::newRow("return of someone else's loan switches to its reader")
        << u"R1"_s << u"return"_s << u"B3"_s << QString() << QString() << u"已归还《三国演义》（读者：李四）"_s << false
        << book << u"B7:3"_s << u"R2 B7 -3 R3 B4 9 R3 B5 9 R5 B6 0 / B4 B5 B6 B7 / R1:0 R2:1 R3:2 R4:0 R5:1"_s;
    // The card and the loans are read together; a card without its category keeps its loans.
    QTest::newRow("return by a reader whose category is gone")
        << u"R2"_s << u"return"_s << u"B3"_s << u"update 读者信息 set 读者类别 = '已撤销' where 读者编号 = 'R2'"_s << QString()
        << u"已归还《三国演义》（读者：李四）"_s << false << book << u"B7:3"_s
        << u"R2 B7 -3 R3 B4 9 R3 B5 9 R5 B6 0 / B4 B5 B6 B7 / R1:0 R2:1 R3:2 R4:0 R5:1"_s;
    QTest::newRow("overdue return shows its reader")
        << QString() << u"return"_s << u"B7"_s << QString() << QString() << u"已归还《西游记》（读者：李四），逾期 3 天"_s
        << false << book << u"B3:0"_s << u"R2 B3 10 R3 B4 9 R3 B5 9 R5 B6 0 / B3 B4 B5 B6 / R1:0 R2:1 R3:2 R4:0 R5:1"_s;
    QTest::newRow("lend that fails midway")
        << u"R1"_s << u"lend"_s << u"B1"_s
        << u"create temp trigger refuse before insert on 借阅信息 begin select raise(abort, 'refused'); end"_s
        << u"P"_s + kTitle << QString() << false << book << QString() << QString();
    QTest::newRow("return of a book gone from the catalogue")
        << QString() << u"return"_s << u"B3"_s << u"delete from 书籍信息 where 书籍编号 = 'B3'"_s
        << QString()
        << u"已归还《三国演义》（读者：李四）。图书“B3”已不在书籍信息中，它的“是否被借出”未能改回“否”。"
           "用 lendra-admin check 可以查看其余不一致的地方。"_s
        << true << book << u"B7:3"_s
        << u"R2 B7 -3 R3 B4 9 R3 B5 9 R5 B6 0 / B4 B5 B6 B7 / R1:0 R2:1 R3:2 R4:0 R5:1"_s;
    QTest::newRow("return with no loan") << QString() << u"return"_s << u"B8"_s << QString() << QString()
                                         << u"此书未被借出！按 F2 借书"_s << true << book << QString() << QString();
    QTest::newRow("return of an unknown book") << QString() << u"return"_s << u"B99"_s << QString() << QString() << noBook
                                               << true << book << QString() << QString();
    QTest::newRow("renew on time") << u"R2"_s << u"renew"_s << u"B3"_s << QString() << QString()
                                   << u"已续借《三国演义》，新的应还日期 "_s + day(28) << false << book << u"B7:3 B3:0"_s
                                   << u"R2 B7 -3 R2 B3 28 R3 B4 9 R3 B5 9 R5 B6 0 / B3 B4 B5 B6 B7 / "_s + counts;
    QTest::newRow("renew overdue") << u"R2"_s << u"renew"_s << u"B7"_s << QString() << QString()
                                   << u"此书已逾期，请先还书！按 F3 还书"_s << true << book << u"B7:3 B3:0"_s << QString();
    QTest::newRow("renew with nothing to gain")
        << u"R5"_s << u"renew"_s << u"B6"_s << QString() << QString()
        << u"《边城》的应还日期已是 "_s + day(0) + u"，无需续借"_s << false << book << u"B6:0"_s << QString();
    QTest::newRow("renew with nothing chosen")
        << u"R1"_s << u"renew"_s << QString() << QString() << QString() << u"请先在借阅列表中选中要续借的书！"_s << true
        << book << QString() << QString();
    QTest::newRow("renew a loan gone meanwhile")
        << u"R2"_s << u"renew"_s << u"B3"_s << u"delete from 借阅信息 where 书籍编号 = 'B3'"_s
        << u"P"_s + kTitle + u" 这条借阅记录已不存在，无法续借"_s << QString() << false << book << u"B7:3"_s << QString();
    QTest::newRow("renew that fails midway")
        << u"R2"_s << u"renew"_s << u"B3"_s
        << u"create temp trigger refuse before update of 应还日期 on 借阅信息 begin select raise(abort, 'refused'); end"_s
        << u"P"_s + kTitle << QString() << false << book << u"B7:3 B3:0"_s << QString();
}

void TestDesk::scans()
{
    QFETCH(QString, reader);
    QFETCH(QString, action);
    QFETCH(QString, book);
    QFETCH(QString, meanwhile);
    QFETCH(QString, box);
    QFETCH(QString, status);
    QFETCH(bool, alert);
    QFETCH(QString, focus);
    QFETCH(QString, grid);
    QFETCH(QString, after);
    TestLibrary lib;
    // A failing write is injected with a file's temporary trigger.
    if (lib.conn().isServer() && meanwhile.contains(u"temp trigger"_s)) QSKIP("injected on the file only");
    MessageRecorder rec;
    counterLibrary(lib);
    Screen* s = openDesk();
    if (!reader.isEmpty()) scan(s, "txtreader", reader);
    if (!meanwhile.isEmpty()) lib.exec(meanwhile);
    const QString before = facts(lib);
    auto* line = child<StatusLine>(s, "lblstatus");
    const QString li = u"读者：李四（有 1 本逾期）"_s, readerBox = u"txtreader"_s;
    AccessibilityRecorder heard;
    QSignalSpy bells(line, &StatusLine::alerted);

    if (action == u"lend"_s || action == u"return"_s) {
        child<QRadioButton>(s, action == u"lend"_s ? "optborrow" : "optback")->setChecked(true);
        scan(s, "txtbook", book);
    } else if (action == u"renew"_s) {
        auto* g = child<RowView>(s, "gridloans");
        g->chooseRow(-1);
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (at(g, r, 1).toString() == book) g->chooseRow(r);
        child<QPushButton>(s, "cmdrenew")->click();
    }

    // Nothing is asked in a box the next scan's Enter would close: a failure
    // of the database is said on the line, as its own description.
    QCOMPARE(boxes(rec), QStringList());
    const bool failed = box.startsWith(u"P"_s + kTitle);
    if (failed) {
        const QString start = box.mid(kTitle.size() + 2);
        QVERIFY2(line->text().startsWith(start) && !line->text().isEmpty(), qPrintable(line->text()));
        status = line->text();
        alert = true;
    } else {
        QCOMPARE(line->text(), status);
    }
    // What a screen reader hears: the line's name is its text, announced once.
    const QStringList names = heard.namesOf(line);
    if (!action.isEmpty()) QCOMPARE(names, QStringList{status.isEmpty() ? u"状态"_s : status});
    QCOMPARE(line->tone() == StatusLine::Tone::Refusal, alert);
    QCOMPARE(bells.count(), action.isEmpty() ? 0 : int(alert));
    QCOMPARE(::grid(s), grid);
    QCOMPARE(facts(lib), after.isEmpty() ? before : after);

    // The next scan is never lost: it goes into the box that has the focus,
    // which holds nothing, or the refused text selected to be typed over;
    // and that box is the only thing assistive technology sees focused.
    auto* next = child<QLineEdit>(s, qPrintable(focus));
    QCOMPARE(s->focusWidget(), next);
    QCOMPARE(next->selectedText(), next->text());
    if (!alert && !failed && !action.isEmpty() && action != u"renew"_s) QVERIFY(next->text().isEmpty());
    QCOMPARE(focusedAccessibles(s), QStringList{focus});

    if (action == u"return"_s && box.isEmpty() && !alert) {
        QCOMPARE(child<QLabel>(s, "lblname")->text(), u"李四"_s);
        QCOMPARE(child<QLineEdit>(s, "txtreader")->text(), u"R2"_s);
    }
    if (meanwhile.contains(u"已撤销"_s)) QCOMPARE(child<QLabel>(s, "lblcount")->text(), u"已借 1 / 可借 —（类别不存在）"_s);
    if (status == li) {
        QCOMPARE(child<QLabel>(s, "lblname")->text(), u"李四"_s);
        QCOMPARE(child<QLabel>(s, "lblcategory")->text(), u"教师"_s);
        QCOMPARE(child<QLabel>(s, "lblcount")->text(), u"已借 2 / 可借 5"_s);
        QCOMPARE(child<QLineEdit>(s, "txtreader")->text(), u"R2"_s);
        // The overdue row stands out.
        auto* g = child<QTableView>(s, "gridloans");
        QVERIFY(at(g, 0, 2, Qt::BackgroundRole).isValid());
        QVERIFY(!at(g, 1, 2, Qt::BackgroundRole).isValid());
    }
    if (focus == readerBox) QVERIFY(child<QLabel>(s, "lblname")->text().isEmpty());
}

void TestDesk::containing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("part of a Chinese title") << u"时间"_s << QStringList{u"S1"_s};
    QTest::newRow("author") << u"霍金"_s << QStringList{u"S1"_s};
    QTest::newRow("trimmed") << u"  简史 "_s << QStringList{u"S1"_s};
    QTest::newRow("percent is literal") << u"%"_s << QStringList{u"S2"_s};
    QTest::newRow("underscore is literal") << u"a_b"_s << QStringList{u"S3"_s};
    QTest::newRow("quote") << u"o'reilly"_s << QStringList{u"S5"_s};
    QTest::newRow("double quote") << u"\"引号\""_s << QStringList{u"S6"_s};
    QTest::newRow("backslash") << u"c:\\"_s << QStringList{u"S6"_s};
    QTest::newRow("Latin letters in either case") << u"QT PRO"_s << QStringList{u"S7"_s};
    QTest::newRow("number, either case") << u"s7"_s << QStringList{u"S7"_s};
    QTest::newRow("nothing") << u"   "_s << QStringList{};
    QTest::newRow("no match") << u"不存在"_s << QStringList{};
}

void TestDesk::containing()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    TestLibrary lib;
    lib.addBook(u"S1"_s, u"时间简史"_s, u"科普"_s, u"霍金"_s);
    lib.addBook(u"S2"_s, u"100% 纯棉"_s);
    lib.addBook(u"S3"_s, u"a_b 手册"_s);
    lib.addBook(u"S4"_s, u"aXb 手册"_s);
    lib.addBook(u"S5"_s, u"编程之书"_s, u"文学"_s, u"Tim O'Reilly"_s);
    lib.addBook(u"S6"_s, u"C:\\路径 \"引号\""_s);
    lib.addBook(u"S7"_s, u"Qt Programming"_s, u"文学"_s, u"Blanchette"_s);
    QStringList got;
    for (const search::BookHit& h : search::booksContaining(lib.conn(), text)) got << h.no;
    QCOMPARE(got, found);
}

// As the user types the list follows; at most 50, by number; Enter lends the chosen hit.
void TestDesk::searchOnScreen()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"学生"_s, 5, 1);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    for (int i = 60; i > 0; --i) lib.addBook(u"P%1"_s.arg(i, 2, 10, QChar(u'0')), u"批量之书 %1"_s.arg(i));
    lib.addBook(u"Q1"_s, u"<b>粗体</b>"_s, u"文学"_s, u"<i>某人</i>"_s, u"出版社"_s, u"是"_s);
    withdrawals::withdraw(lib.conn(), u"P02"_s, u"损坏"_s, {});
    Screen* s = openDesk();
    auto* list = child<QTableView>(s, "lstfind");

    type(child<QLineEdit>(s, "txtfind"), u"批量"_s);
    QCOMPARE(list->model()->rowCount(), 0); // not yet: it waits for a pause in typing
    QTRY_COMPARE(list->model()->rowCount(), 50);
    QCOMPARE(at(list, 0, 0).toString(), u"P01"_s);
    QCOMPARE(at(list, 49, 0).toString(), u"P50"_s);
    QCOMPARE(at(list, 0, 3).toString(), u"在架"_s);
    QCOMPARE(at(list, 1, 3).toString(), u"已注销"_s);

    scan(s, "txtreader", u"R1"_s);
    auto* find = child<QLineEdit>(s, "txtfind");
    find->clear();
    type(find, u"粗体"_s);
    enter(find); // at once, without the pause
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(at(list, 0, 1).toString(), u"<b>粗体</b>"_s);
    QCOMPARE(at(list, 0, 3).toString(), u"已借出"_s);
    QCOMPARE(child<QLineEdit>(s, "txtbook")->text(), u"Q1"_s);
    // Flagged as lent with no loan behind it: nobody to name.
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(child<QLabel>(s, "lblstatus")->text(), u"此书已被借出！按 F3 还书"_s);

    // Enter on a chosen hit lends it.
    rec.clear();
    find->clear();
    find->setFocus();
    AccessibilityRecorder heard;
    type(find, u"批量之书 5"_s); // 5 and 50 to 59
    QTRY_COMPARE(list->model()->rowCount(), 11);
    // The first hit is chosen, but the typing stays in the box, and so does
    // what assistive technology is told has the focus.
    QCOMPARE(focusedAccessibles(s), QStringList{u"txtfind"_s});
    QCOMPARE(heard.lastFocus(), nullptr);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    enter(list);
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(child<QLabel>(s, "lblstatus")->text(), u"已借出《批量之书 50》，应还日期 "_s + day(7));
    QCOMPARE(at(list, 1, 3).toString(), u"已借出"_s);
    QCOMPARE(lib.dump(u"select 读者编号, 书籍编号 from 借阅信息"_s), u"R1|P50"_s);
}

// A queue as a scanner types it (8 ms a key, then Enter), every key into
// whatever has the focus: refusals never eat the next scan, a reader's card
// scanned into 图书编号 switches the reader, a return shows whose book it
// was, and after 续借 the next scan lands in 图书编号. After each step the
// box the next scan goes to is the only focused accessible, and the status
// line has been announced with its new text.
void TestDesk::scannerSpeed()
{
    TestLibrary lib;
    MessageRecorder rec;
    counterLibrary(lib);
    Screen* s = openDesk();
    auto* line = child<StatusLine>(s, "lblstatus");
    AccessibilityRecorder heard;
    const struct {
        const char* keys; // a scan, or F2, F3, Tab, Enter
        QString status;   // the status afterwards
        const char* reader;
    } steps[] = {
        {"R3", u"读者：王五"_s, "R3"},
        {"B1", u"该读者借书数额已满！（已借 2 / 可借 2）"_s, "R3"},
        {"R1", u"读者：张三"_s, "R1"},
        {"B3", u"此书已被借出！（读者：李四，应还日期 "_s + day(10) + u"）按 F3 还书"_s, "R1"},
        {"B1", u"已借出《红楼梦》，应还日期 "_s + day(14), "R1"},
        {"F3", u"已借出《红楼梦》，应还日期 "_s + day(14), "R1"},
        {"B4", u"已归还《围城一》（读者：王五）"_s, "R3"},
        {"F2", u"已归还《围城一》（读者：王五）"_s, "R3"},
        {"B8", u"已借出《围城》，应还日期 "_s + day(14), "R3"},
        {"Tab", u"已借出《围城》，应还日期 "_s + day(14), "R3"}, // into the loans
        {"Tab", u"已借出《围城》，应还日期 "_s + day(14), "R3"}, // onto 续借
        {"Enter", u"已续借《围城二》，新的应还日期 "_s + day(14), "R3"},
        {"B2", u"该读者借书数额已满！（已借 2 / 可借 2）"_s, "R3"},
    };
    const QMap<QString, Qt::Key> keys{{u"F2"_s, Qt::Key_F2}, {u"F3"_s, Qt::Key_F3}, {u"Tab"_s, Qt::Key_Tab},
                                     {u"Enter"_s, Qt::Key_Return}};
    for (const auto& step : steps) {
        const QString k = QString::fromLatin1(step.keys);
        heard.clear();
        if (keys.contains(k)) {
            QTest::keyClick(QApplication::focusWidget(), keys[k]);
        } else {
            QTest::keyClicks(QApplication::focusWidget(), k, Qt::NoModifier, 8);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(line->text(), step.status);
        QCOMPARE(child<QLineEdit>(s, "txtreader")->text(), QString::fromLatin1(step.reader));
        if (k == u"Tab"_s) continue; // the focus is where Tab took it
        QCOMPARE(focusedAccessibles(s), QStringList{u"txtbook"_s});
        if (!keys.contains(k) || k == u"Enter"_s) QCOMPARE(heard.namesOf(line), QStringList{step.status});
    }
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(facts(lib), u"R2 B7 -3 R2 B3 10 R3 B5 14 R5 B6 0 R1 B1 14 R3 B8 14 / B1 B3 B5 B6 B7 B8 / "
                         "R1:1 R2:2 R3:2 R4:0 R5:1"_s);
}

// Reader, three books, a return and a renewal, by keyboard alone; Esc closes.
void TestDesk::keyboardQueue()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    for (const char* no : {"B1", "B2", "B3"}) lib.addBook(QString::fromLatin1(no), u"书"_s + QString::fromLatin1(no));
    Screen* s = openDesk();
    const auto typeHere = [&](const QString& text) {
        QWidget* w = QApplication::focusWidget();
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    };
    QCOMPARE(QApplication::focusWidget()->objectName(), u"txtreader"_s);
    typeHere(u"R1"_s);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"txtbook"_s);
    for (const char* no : {"B1", "B2", "B3"}) typeHere(QString::fromLatin1(no));
    QCOMPARE(lib.dump(u"select 书籍编号 from 借阅信息 order by 借阅编号"_s), u"B1\nB2\nB3"_s);
    QCOMPARE(child<QLabel>(s, "lblcount")->text(), u"已借 3 / 可借 5"_s);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QVERIFY(child<QRadioButton>(s, "optback")->isChecked());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"txtbook"_s);
    typeHere(u"B2"_s);
    QCOMPARE(child<QLabel>(s, "lblstatus")->text(), u"已归还《书B2》（读者：张三）"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QVERIFY(child<QRadioButton>(s, "optborrow")->isChecked());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"txtbook"_s);

    // Tab into the loans, down to the second, Tab to 续借, Enter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"gridloans"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"cmdrenew"_s);
    lib.exec(u"update 借阅信息 set 应还日期 = ? where 书籍编号 = 'B3'"_s, {day(3)});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(child<QLabel>(s, "lblstatus")->text(), u"已续借《书B3》，新的应还日期 "_s + day(14));
    QCOMPARE(lib.dump(u"select 书籍编号, 应还日期 from 借阅信息 order by 借阅编号"_s),
             u"B1|"_s + day(14) + u"\nB3|"_s + day(14));

    QCOMPARE(tabOrder(child<QLineEdit>(s, "txtreader"), 11),
             (QStringList{u"txtreader"_s, u"optborrow"_s, u"optback"_s, u"opthold"_s, u"txtbook"_s, u"gridloans"_s,
                          u"cmdrenew"_s, u"txtfind"_s, u"lstfind"_s, u"cmdhold"_s, u"cmdclose"_s}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!screens::find(u"frmdesk"_s));
}

void TestDesk::holds_data()
{
    QTest::addColumn<QString>("reader");  // scanned first; empty: none
    QTest::addColumn<QString>("held");    // holds placed before, "reader book" each
    QTest::addColumn<QString>("book");    // scanned in 预约; "find:text" picks the first result of a search and presses 预约
    QTest::addColumn<QString>("status");  // the line afterwards (its start)
    QTest::addColumn<bool>("alert");      // said in red with the bell
    QTest::addColumn<QString>("holds");   // the holds afterwards, "reader book's title state"
    const QString none;
    const QString noBook = u"没有这个图书编号的图书！（“B99”）请核对编号，或在“查找图书”中按书名查找"_s;
    QTest::newRow("on a lent book") << u"R1"_s << none << u"B3"_s << u"已为 R1 张三 预约《三国演义》"_s << false
                                    << u"R1 三国演义 等待"_s;
    QTest::newRow("on a title found by the search")
        << u"R1"_s << none << u"find:三国"_s << u"已为 R1 张三 预约《三国演义》"_s << false << u"R1 三国演义 等待"_s;
    QTest::newRow("second in the queue") << u"R1"_s << u"R5 B3"_s << u"B3"_s << u"已为 R1 张三 预约《三国演义》"_s
                                         << false << u"R5 三国演义 等待,R1 三国演义 等待"_s;
    QTest::newRow("a copy on the shelf") << u"R1"_s << none << u"B1"_s << u"《红楼梦》在架上有 1 册，可以直接借，按 F2 借书"_s << true << none;
    QTest::newRow("the reader's own loan") << u"R2"_s << none << u"B3"_s << u"R2 李四 借着《三国演义》，不能再预约"_s << true << none;
    QTest::newRow("held already") << u"R1"_s << u"R1 B3"_s << u"B3"_s << u"R1 张三 已经预约了《三国演义》"_s << true << u"R1 三国演义 等待"_s;
    QTest::newRow("at the most holds") << u"R1"_s << u"R1 B7,R1 B4,R1 B5"_s << u"B3"_s << u"R1 张三 已有 3 个预约，达到最多预约数"_s << true
                                       << u"R1 西游记 等待,R1 围城一 等待,R1 围城二 等待"_s;
    QTest::newRow("category gone") << u"R4"_s << none << u"B3"_s << u"R4 赵六 的读者类别“已撤销”不能借书，不能预约"_s << true
                                   << none;
    QTest::newRow("unknown book") << u"R1"_s << none << u"B99"_s << noBook << true << none;
    QTest::newRow("no reader shown") << none << none << u"B3"_s << u"请先输入读者编号！扫描读者证，再扫描要预约的书"_s << true
                                     << none;
    QTest::newRow("the next reader's card") << u"R1"_s << none << u"R5"_s << u"读者：孙七"_s << false << none;
}

// 预约 at the counter: placed or refused on the status line, never in a
// box, the box ready for the next scan; a refusal writes nothing.
void TestDesk::holds()
{
    QFETCH(QString, reader);
    QFETCH(QString, held);
    QFETCH(QString, book);
    QFETCH(QString, status);
    QFETCH(bool, alert);
    QFETCH(QString, holds);
    TestLibrary lib;
    MessageRecorder rec;
    counterLibrary(lib);
    QDateTime at = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& h : held.split(u',', Qt::SkipEmptyParts)) {
        const QStringList p = h.split(u' ');
        at = at.addSecs(60);
        QCOMPARE(holds::place(lib.conn(), p[0], p[1], at).outcome, holds::PlaceOutcome::Placed);
    }
    Screen* s = openDesk();
    if (!reader.isEmpty()) scan(s, "txtreader", reader);
    auto* line = child<StatusLine>(s, "lblstatus");
    QSignalSpy bells(line, &StatusLine::alerted);
    if (book.startsWith(u"find:"_s)) {
        type(child<QLineEdit>(s, "txtfind"), book.mid(5));
        QTRY_VERIFY(child<RowView>(s, "lstfind")->model()->rowCount() > 0);
        child<QPushButton>(s, "cmdhold")->click();
    } else {
        QTest::keyClick(child<QLineEdit>(s, "txtbook"), Qt::Key_F4);
        QVERIFY(child<QRadioButton>(s, "opthold")->isChecked());
        scan(s, "txtbook", book);
    }
    QCOMPARE(boxes(rec), QStringList());
    QVERIFY2(line->text().startsWith(status) && !line->text().isEmpty(), qPrintable(line->text()));
    QCOMPARE(line->tone() == StatusLine::Tone::Refusal, alert);
    QCOMPARE(bells.count(), int(alert));
    QCOMPARE(lib.dump(u"select p.读者编号 || ' ' || t.书名 || ' ' || p.状态 from 预约 p join 书目 t on t.书目编号 = p.书目编号 "
                      "order by p.预约日期, p.预约编号"_s)
                 .replace(u'\n', u','),
             holds);
    // The next scan goes into the book box, over the refused number.
    auto* box = child<QLineEdit>(s, "txtbook");
    QCOMPARE(s->focusWidget(), box);
    QCOMPARE(box->selectedText(), box->text());
    if (!alert) QVERIFY(box->text().isEmpty());
    // A scanner's next number at 8 ms a key, over whatever is selected: taken, no box.
    QTest::keyClicks(box, u"B99"_s, Qt::NoModifier, 8);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), u"B99"_s);
    QVERIFY2(line->text().startsWith(u"没有这个图书编号的图书！（“B99”）"_s), qPrintable(line->text()));
    QCOMPARE(boxes(rec), QStringList());
}

// A refused 预约 swallows nothing: the next number scanned over it is
// taken, and the details line says how many wait for the title.
void TestDesk::holdAfterRefusal()
{
    TestLibrary lib;
    MessageRecorder rec;
    counterLibrary(lib);
    Screen* s = openDesk();
    scan(s, "txtreader", u"R1"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    scan(s, "txtbook", u"B1"_s);
    auto* line = child<StatusLine>(s, "lblstatus");
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);
    // The scanner types over the selected number, without anything cleared first.
    QWidget* w = QApplication::focusWidget();
    QCOMPARE(w->objectName(), u"txtbook"_s);
    QTest::keyClicks(w, u"B3"_s, Qt::NoModifier, 8);
    QTest::keyClick(w, Qt::Key_Return);
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(line->tone(), StatusLine::Tone::Normal);
    QVERIFY2(line->text().startsWith(u"已为 R1 张三 预约《三国演义》"_s), qPrintable(line->text()));
    QCOMPARE(lib.count(u"预约"_s), 1);
    QVERIFY(child<QLineEdit>(s, "txtbook")->text().isEmpty());
    QCOMPARE(child<QLabel>(s, "lbldetails")->text(), u"同书共 1 册，在架 0 册　预约 1 人"_s);
    // The copy back is kept for R1: on the shelf, but not to be lent.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    scan(s, "txtbook", u"B3"_s);
    QVERIFY2(line->text().contains(u"预约：《三国演义》为 R1 张三 保留至"_s), qPrintable(line->text()));
    QCOMPARE(child<QLabel>(s, "lbldetails")->text(), u"同书共 1 册，在架 1 册（其中 1 册为预约保留）"_s);
    // The notice answers nothing: the next scan, at 8 ms a key, is a return of its own.
    QWidget* next = QApplication::focusWidget();
    QTest::keyClicks(next, u"B99"_s, Qt::NoModifier, 8);
    QTest::keyClick(next, Qt::Key_Return);
    QVERIFY2(line->text().startsWith(u"没有这个图书编号的图书！（“B99”）"_s), qPrintable(line->text()));
    QCOMPARE(boxes(rec), QStringList());
}

// A reader whose held book came back is told so at the scan of the card,
// and borrows it.
void TestDesk::keptForTheReader()
{
    TestLibrary lib;
    MessageRecorder rec;
    counterLibrary(lib);
    QCOMPARE(holds::place(lib.conn(), u"R1"_s, u"B3"_s).outcome, holds::PlaceOutcome::Placed);
    QCOMPARE(holds::place(lib.conn(), u"R2"_s, u"B6"_s).outcome, holds::PlaceOutcome::Placed);
    for (const QString& b : {u"B3"_s, u"B6"_s}) QVERIFY(lending::returnBook(lib.conn(), b));
    Screen* s = openDesk();
    scan(s, "txtreader", u"R1"_s);
    auto* line = child<StatusLine>(s, "lblstatus");
    QCOMPARE(line->text(), u"读者：张三（预约的书已到：《三国演义》B3，在预约架上）"_s);
    QCOMPARE(line->tone(), StatusLine::Tone::Normal);
    scan(s, "txtbook", u"B3"_s);
    QVERIFY2(line->text().startsWith(u"已借出《三国演义》"_s), qPrintable(line->text()));
    scan(s, "txtreader", u"R1"_s);
    QCOMPARE(line->text(), u"读者：张三"_s);
    // An overdue reader hears both, in red.
    scan(s, "txtreader", u"R2"_s);
    QCOMPARE(line->text(), u"读者：李四（有 1 本逾期）（预约的书已到：《边城》B6，在预约架上）"_s);
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);
    QCOMPARE(boxes(rec), QStringList());
}

// A kept copy scanned for anyone but its holder: refused in red on the
// line, nothing written, the box ready for the next scan.
void TestDesk::keptCopyRefusedToAnother()
{
    TestLibrary lib;
    MessageRecorder rec;
    counterLibrary(lib);
    QCOMPARE(holds::place(lib.conn(), u"R1"_s, u"B3"_s).outcome, holds::PlaceOutcome::Placed);
    QVERIFY(lending::returnBook(lib.conn(), u"B3"_s));
    const QString loans = lib.dump(u"select * from 借阅信息"_s);
    Screen* s = openDesk();
    scan(s, "txtreader", u"R5"_s);
    scan(s, "txtbook", u"B3"_s);
    auto* line = child<StatusLine>(s, "lblstatus");
    QCOMPARE(line->text(), u"该书已为 R1 张三 预约保留"_s);
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);
    QCOMPARE(lib.dump(u"select * from 借阅信息"_s), loans);
    QCOMPARE(lib.dump(u"select 状态 from 预约"_s), u"到书"_s);
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(s, "txtbook"));
    // The next scan at 8 ms a key types over the refused number and is taken.
    QTest::keyClicks(QApplication::focusWidget(), u"B99"_s, Qt::NoModifier, 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY2(line->text().startsWith(u"没有这个图书编号的图书！（“B99”）"_s), qPrintable(line->text()));
    QCOMPARE(boxes(rec), QStringList());
}

// The panel shows the scanned book's details and its title's copies, and
// nothing after a refused scan.
void TestDesk::bookDetails()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    for (const char* no : {"B1", "B2"}) lib.addBook(QString::fromLatin1(no), u"书"_s + QString::fromLatin1(no));
    books::setDetails(lib.conn(), u"B1"_s, {u"9787111123453"_s, u"I242/C1"_s, u"CNY45.00"_s, 320, {}});
    Screen* s = openDesk();
    auto* details = child<QLabel>(s, "lbldetails");
    const QString b1 = u"ISBN 9787111123453　索书号 I242/C1　价格 CNY45.00　320 页"_s;

    scan(s, "txtreader", u"R1"_s);
    scan(s, "txtbook", u"B1"_s);
    QCOMPARE(details->text(), b1 + u"　同书共 1 册，在架 0 册"_s);
    scan(s, "txtbook", u"B2"_s);
    QCOMPARE(details->text(), u"同书共 1 册，在架 0 册"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    scan(s, "txtbook", u"B1"_s);
    QCOMPARE(details->text(), b1 + u"　同书共 1 册，在架 1 册"_s);
    scan(s, "txtbook", u"B1"_s); // no longer lent: refused
    QCOMPARE(child<QLabel>(s, "lblstatus")->text(), u"此书未被借出！按 F2 借书"_s);
    QCOMPARE(details->text(), QString());
    QCOMPARE(boxes(rec), QStringList());
}

// The fifth menu's item opens the counter for a guest too; one instance;
// stored texts show as they are, never as markup.
void TestDesk::guestFromTheMenu()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"<u>类</u>"_s, 5, 1);
    lib.addReader(u"R1"_s, u"<i>某人</i>"_s, u"<u>类</u>"_s);
    lib.addBook(u"B1"_s, u"<b>x</b>"_s);
    Module1::login_right = u"guest"_s;
    auto* main = new Form1;
    main->show();
    QAction* desk = main->findChild<QAction*>(u"desk"_s);
    QVERIFY(desk && desk->isEnabled());
    desk->trigger();
    Screen* s = screens::find(u"frmdesk"_s);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"借还台"_s);
    desk->trigger();
    QCOMPARE(screens::find(u"frmdesk"_s), s);

    scan(s, "txtreader", u"R1"_s);
    scan(s, "txtbook", u"B1"_s);
    QCOMPARE(boxes(rec), QStringList());
    QCOMPARE(lib.count(u"借阅信息"_s), 1);
    for (const char* name : {"lblname", "lblcategory", "lblstatus"})
        QCOMPARE(child<QLabel>(s, name)->textFormat(), Qt::PlainText);
    QCOMPARE(child<QLabel>(s, "lblname")->text(), u"<i>某人</i>"_s);
    QCOMPARE(child<QLabel>(s, "lblstatus")->text(), u"已借出《<b>x</b>》，应还日期 "_s + day(7));
    // Every input is named by its label.
    for (const char* name : {"txtreader", "txtbook", "txtfind"}) {
        QWidget* input = child<QWidget>(s, name);
        bool named = false;
        for (QLabel* l : s->findChildren<QLabel*>()) named = named || l->buddy() == input;
        QVERIFY2(named, name);
    }
}

QTEST_MAIN(TestDesk)
#include "test_desk.moc"
