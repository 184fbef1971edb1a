// 预约 at the desk: the titles with a queue, each queue in order, the
// 预约架, cancelling (asked first, No by default; not for a guest) and the
// list of kept copies by class for the class teachers.
#include "controls.h"
#include "all_screens.h"
#include "filechooser.h"
#include "holds.h"
#include "holdslist.h"
#include "lending.h"
#include "module1.h"
#include "rowview.h"
#include "screen.h"
#include "screens.h"
#include "statusline.h"
#include "testlibrary.h"
#include "values.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kTitle = u"[图书管理系统]"_s;

// R9 has every copy out: B1 and B2 (红楼梦, one title) and B3 (西游记).
// 红楼梦 is held by R1 (一班), R2 (二班), R3 (一班) and R5 (一班) in that
// order, 西游记 by R4 (no class). B1, B2 and B3 come back: B1 is kept for
// R1, B2 for R2, B3 for R4; R3 and R5 wait.
void holdsLibrary(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 5, 2);
    const struct {
        const char16_t *no, *name, *unit;
    } readers[] = {{u"R1", u"张三", u"一班"}, {u"R2", u"李四", u"二班"}, {u"R3", u"王五", u"一班"},
                   {u"R4", u"赵六", u""},     {u"R5", u"孙七", u"一班"}, {u"R9", u"借书人", u"教师"}};
    for (const auto& r : readers) {
        lib.addReader(QString::fromUtf16(r.no), QString::fromUtf16(r.name), u"学生"_s);
        lib.exec(u"update 读者信息 set 工作单位 = ? where 读者编号 = ?"_s, {QString::fromUtf16(r.unit), QString::fromUtf16(r.no)});
    }
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"红楼梦"_s);
    lib.addBook(u"B2"_s, u"红楼梦"_s);
    lib.addBook(u"B3"_s, u"西游记"_s);
    const QDate today = QDate::currentDate();
    for (const char16_t* b : {u"B1", u"B2", u"B3"})
        QCOMPARE(lending::lend(lib.conn(), QString::fromUtf16(b), u"R9"_s, today).outcome, lending::LendOutcome::Lent);
    const QDateTime at(today, QTime(9, 0));
    int minute = 0;
    for (const auto& [reader, book] : {std::pair{u"R1", u"B1"}, {u"R2", u"B1"}, {u"R3", u"B2"}, {u"R4", u"B3"}, {u"R5", u"B1"}})
        QCOMPARE(holds::place(lib.conn(), QString::fromUtf16(reader), QString::fromUtf16(book), at.addSecs(60 * minute++)).outcome,
                 holds::PlaceOutcome::Placed);
    for (const char16_t* b : {u"B1", u"B2", u"B3"}) QVERIFY(lending::returnBook(lib.conn(), QString::fromUtf16(b), today));
}

// A list's rows, one column each, joined: "到书 R1, 到书 R2, 1 R3".
QString rows(QWidget* s, const char* list, std::initializer_list<int> columns)
{
    auto* v = child<RowView>(s, list);
    QStringList out;
    for (int r = 0; r < v->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns) cells << v->model()->index(r, c).data().toString();
        out << cells.join(u' ');
    }
    return out.join(u", "_s);
}

QString states(TestLibrary& lib)
{
    return lib.dump(u"select 读者编号 || ' ' || 状态 || ' ' || 书籍编号 from 预约 order by 读者编号"_s).replace(u'\n', u',');
}

Screen* openHolds()
{
    Screen* s = screens::open(u"frmholds"_s);
    if (!s) qFatal("预约 did not open");
    return s;
}
} // namespace

class TestFrmHolds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup()
    {
        filechooser::setHook({});
        closeAllWindows();
        logInAs(u"system"_s);
    }
    void queueAndShelf();
    void cancel_data();
    void cancel();
    void cancelFollowsTheUser();
    void guestLooksOnly();
    void collectList();
    void grouping_data();
    void grouping();
};

void TestFrmHolds::queueAndShelf()
{
    TestLibrary lib;
    MessageRecorder rec;
    holdsLibrary(lib);
    Screen* s = openHolds();
    QCOMPARE(s->windowTitle(), u"预约"_s);
    QCOMPARE(rows(s, "lsttitles", {1, 2, 3}), u"红楼梦 2 2, 西游记 0 1"_s);
    // The first title's queue: the kept copies, then the waiting in the order they asked.
    QCOMPARE(rows(s, "lstqueue", {0, 2, 5, 8}), u"到书 R1 到书 B1, 到书 R2 到书 B2, 1 R3 等待 , 2 R5 等待 "_s);
    child<RowView>(s, "lsttitles")->chooseRow(1);
    QCOMPARE(rows(s, "lstqueue", {0, 2, 3}), u"到书 R4 赵六"_s);
    // The shelf: each kept copy with its reader, class and the day it is kept until.
    const QString until = values::formatDate(holds::kept(lib.conn()).front().keptUntil);
    QVERIFY(!until.isEmpty());
    QCOMPARE(rows(s, "lstshelf", {1, 2, 3, 5, 6}),
             u"B3 西游记 R4  %1, B1 红楼梦 R1 一班 %1, B2 红楼梦 R2 二班 %1"_s.arg(until));
    QCOMPARE(child<StatusLine>(s, "lblstatus")->text(), u"等待中的预约 2 个（2 种书），预约架上 3 本"_s);
    QCOMPARE(rec.count(), 0);
    // Enter reads again and cancels nothing; Esc closes.
    QVERIFY(child<QPushButton>(s, "cmdrefresh")->isDefault());
    QVERIFY(!child<QPushButton>(s, "cmdcancel")->isDefault());
    QCOMPARE(tabOrder(child<RowView>(s, "lsttitles"), 7),
             (QStringList{u"lsttitles"_s, u"lstqueue"_s, u"lstshelf"_s, u"cmdcancel"_s, u"cmdprint"_s, u"cmdrefresh"_s,
                          u"cmdclose"_s}));
    QTest::keyClick(s, Qt::Key_Escape);
    QTRY_VERIFY(!screens::find(u"frmholds"_s));
}

void TestFrmHolds::cancel_data()
{
    QTest::addColumn<QString>("list"); // where the hold is chosen
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("after"); // the holds, by reader
    const QString before = u"R1 到书 B1,R2 到书 B2,R3 等待 ,R4 到书 B3,R5 等待 "_s;
    QTest::newRow("waiting, yes") << u"lstqueue"_s << 2 << true << u"要取消 R3 王五 对《红楼梦》的预约吗？"_s
                                  << u"R1 到书 B1,R2 到书 B2,R3 取消 ,R4 到书 B3,R5 等待 "_s;
    QTest::newRow("waiting, no") << u"lstqueue"_s << 2 << false << u"要取消 R3 王五 对《红楼梦》的预约吗？"_s << before;
    // The kept copy goes to the next in the queue.
    QTest::newRow("kept, yes") << u"lstshelf"_s << 1 << true
                               << u"要取消 R1 张三 对《红楼梦》的预约吗？为该读者保留的 B1 将留给下一位预约的读者，没有人预约时放回书架。"_s
                               << u"R1 取消 B1,R2 到书 B2,R3 到书 B1,R4 到书 B3,R5 等待 "_s;
}

void TestFrmHolds::cancel()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(QString, after);
    TestLibrary lib;
    MessageRecorder rec;
    holdsLibrary(lib);
    Screen* s = openHolds();
    auto* view = child<RowView>(s, list.toLatin1().constData());
    view->setFocus();
    view->chooseRow(row);
    rec.answers = {answer};
    child<QPushButton>(s, "cmdcancel")->click();
    QCOMPARE(boxes(rec), QStringList{u"Q"_s + kTitle + u" "_s + question});
    QCOMPARE(rec.messages.front().preferred, msg::Default::No);
    QCOMPARE(states(lib), after);
    auto* status = child<StatusLine>(s, "lblstatus");
    if (answer) {
        QCOMPARE(status->tone(), StatusLine::Tone::Normal);
        QVERIFY2(!status->text().isEmpty() && !status->text().startsWith(u"等待中"_s), qPrintable(status->text()));
    }
    // The lists are read again.
    QCOMPARE(child<RowView>(s, "lstshelf")->model()->rowCount(), int(holds::kept(lib.conn()).size()));
}

// 取消预约 acts on the list the user last chose in, never on one whose row
// the reading again after a cancel chose.
void TestFrmHolds::cancelFollowsTheUser()
{
    TestLibrary lib;
    MessageRecorder rec;
    holdsLibrary(lib);
    Screen* s = openHolds();
    auto* shelf = child<RowView>(s, "lstshelf");
    auto* queue = child<RowView>(s, "lstqueue");
    shelf->chooseRow(0);
    queue->setFocus();
    queue->chooseRow(2);
    rec.answers = {true, false};
    child<QPushButton>(s, "cmdcancel")->click();
    child<QPushButton>(s, "cmdcancel")->click();
    QCOMPARE(boxes(rec), (QStringList{u"Q"_s + kTitle + u" 要取消 R3 王五 对《红楼梦》的预约吗？"_s,
                                      u"Q"_s + kTitle + u" 要取消 R5 孙七 对《红楼梦》的预约吗？"_s}));
}

// A guest sees everything and cancels nothing (the desk's cancel refuses
// the right itself: test_rights tries it).
void TestFrmHolds::guestLooksOnly()
{
    TestLibrary lib;
    MessageRecorder rec;
    holdsLibrary(lib);
    logInAs(u"guest"_s);
    Screen* s = openHolds();
    QCOMPARE(rows(s, "lsttitles", {1}), u"红楼梦, 西游记"_s);
    QCOMPARE(child<RowView>(s, "lstshelf")->model()->rowCount(), 3);
    QVERIFY(!child<QPushButton>(s, "cmdcancel")->isEnabled());
    QVERIFY(child<QPushButton>(s, "cmdprint")->isEnabled());
    QCOMPARE(rec.count(), 0);
}

// The list for the class teachers: a class to a page, an empty class last.
void TestFrmHolds::collectList()
{
    TestLibrary lib;
    MessageRecorder rec;
    holdsLibrary(lib);
    const QString pdf = QDir(lib.dir()).filePath(u"取书单.pdf"_s);
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return pdf; });
    Screen* s = openHolds();
    child<QPushButton>(s, "cmdprint")->click();
    QCOMPARE(boxes(rec), QStringList{u"P"_s + kTitle + u" 已把预约架上 3 本书的取书单（3 页，每个班级单独成页）写入“%1”。"_s.arg(pdf)});
    // pdftotext keeps no spaces around digits in Chinese text.
    QStringList pages = pdfText(pdf).remove(u' ').split(u'\f');
    pages.removeAll(QString());
    QCOMPARE(pages.size(), 3);
    const struct {
        const char16_t *klass, *has, *hasNot;
    } expected[] = {{u"一班", u"R1张三红楼梦B1", u"李四"}, {u"二班", u"R2李四红楼梦B2", u"张三"}, {u"（未填班级）", u"R4赵六西游记B3", u"红楼梦"}};
    for (int i = 0; i < 3; ++i) {
        const QString& page = pages[i];
        QVERIFY2(page.contains(u"预约取书单"_s) && page.contains(u"班级："_s + QString::fromUtf16(expected[i].klass)) &&
                     page.contains(QString::fromUtf16(expected[i].has)) && !page.contains(QString::fromUtf16(expected[i].hasNot)) &&
                     page.contains(u"第%1页共3页"_s.arg(i + 1)),
                 qPrintable(page));
    }
    // Nothing on the shelf: said, and no file asked for.
    for (const holds::Hold& h : holds::kept(lib.conn())) holds::cancel(lib.conn(), h.id);
    for (const holds::Hold& h : holds::kept(lib.conn())) holds::cancel(lib.conn(), h.id);
    QVERIFY(holds::kept(lib.conn()).empty());
    rec.clear();
    filechooser::setHook([](filechooser::Mode, const QString&, const QString&) -> QString { qFatal("a file was asked for"); });
    child<QPushButton>(s, "cmdprint")->click();
    QCOMPARE(boxes(rec), QStringList{u"P"_s + kTitle + u" 预约架上没有为读者保留的图书，不用打印取书单。"_s});
}

void TestFrmHolds::grouping_data()
{
    // Each hold as "class reader title"; the rows as "class:reader title".
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("listed");
    QTest::newRow("classes by name, readers by number")
        << QStringList{u"二班 R7 甲"_s, u"一班 R3 乙"_s, u"二班 R2 丙"_s, u"一班 R1 丁"_s}
        << u"一班:R1 丁, 一班:R3 乙, 二班:R2 丙, 二班:R7 甲"_s;
    QTest::newRow("no class last") << QStringList{u"- R1 甲"_s, u"三班 R2 乙"_s, u"- R0 丙"_s}
                                   << u"三班:R2 乙, :R0 丙, :R1 甲"_s;
    QTest::newRow("one reader, two titles") << QStringList{u"一班 R1 红楼梦"_s, u"一班 R1 三国"_s}
                                            << u"一班:R1 三国, 一班:R1 红楼梦"_s;
}

void TestFrmHolds::grouping()
{
    QFETCH(QStringList, kept);
    QFETCH(QString, listed);
    std::vector<holds::Hold> in;
    for (const QString& k : kept) {
        const QStringList p = k.split(u' ');
        holds::Hold h;
        h.readerUnit = p[0] == u"-"_s ? QString() : p[0];
        h.readerNo = p[1];
        h.title = p[2];
        in.push_back(h);
    }
    QStringList out;
    for (const classlist::Row& r : holdslist::rows(in)) out << r.klass + u":"_s + r.cells[0] + u" "_s + r.cells[2];
    QCOMPARE(out.join(u", "_s), listed);
}

QTEST_MAIN(TestFrmHolds)
#include "test_frmholds.moc"
