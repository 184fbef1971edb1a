// Reader cards: the class (工作单位) and the day each category's cards are
// valid until on the card, plain A4 with cut marks in the margins (the
// barcodes still read back with zbar), and cards for exactly the readers
// that 读者信息管理 or a reader search shows, or for one class.
#include "all_screens.h"
#include "dberror.h"
#include "frmlabels.h"
#include "labels.h"
#include "labelscan.h"
#include "labelsource.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "rights.h"
#include "settings.h"
#include "testlibrary.h"
#include "testwidgets.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// 学生 R1 (三年级一班), R2 (三年级二班), 教师 T1 (no class); cards of 学生 valid until 2027-07-31.
void fixture(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 3, 4);
    lib.addReaderCategory(u"教师"_s, 5, 8);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    lib.addReader(u"T1"_s, u"王老师"_s, u"教师"_s);
    // The class is written by a separate update because the addReader() calls carry just number,
    // name and category.
    lib.exec(u"update 读者信息 set 工作单位 = ? where 读者编号 = ?"_s, {u"三年级一班"_s, u"R1"_s});
    lib.exec(u"update 读者信息 set 工作单位 = ? where 读者编号 = ?"_s, {u"三年级二班"_s, u"R2"_s});
    // T1 gets an empty 工作单位, which the class list in cardsOfOneClass() must leave out.
    lib.exec(u"update 读者信息 set 工作单位 = '' where 读者编号 = 'T1'"_s);
    // 教师 has no entry here, so T1's card must come out without a validity line while R1 and R2
    // carry 2027-07-31.
    settings::set(lib.conn(), settings::kCardValidity, u"学生=2027-07-31"_s);
}

// Finds a control by its object name, at any depth below `s`. A missing control ends the whole
// test program through qFatal(), so callers use the result without a null check; a renamed control
// shows up here by name.
template <class T>
T* child(QWidget* s, const char* name)
{
    T* c = s->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}
} // namespace

// Qt Test calls the private slots in the order declared, and a slot ending in _data supplies the
// rows that the slot of the same name reads with QFETCH. Tests that need a library build their own
// TestLibrary, so rows share no records; what they do share is the set of open windows and
// Module1::login_right, which cleanup() resets.
class TestCards : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test; screens::open() is later given screen names as plain
    // strings, so the screens must be registered by then.
    void initTestCase() { register_all_screens(); }
    void cleanup()
    {
        // Runs after each row, a failed one included, so a screen left open by an early return
        // from a failed check does not reach the next row.
        closeAllWindows();
        // login_right is a global that cardsForTheReadersShown() sets to guest in one row; without
        // this the later tests would run under that right.
        Module1::login_right = u"system"_s;
    }
    void validitySetting_data();
    void validitySetting();
    void classAndValidityOnTheCard();
    void cutMarksOnPlainA4();
    void accessibleNamesWithoutMnemonics();
    void bookNumberNamedOneWay();
    void cardsForTheReadersShown_data();
    void cardsForTheReadersShown();
    void cardsOfOneClass_data();
    void cardsOfOneClass();
};

void TestCards::validitySetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // part of it; empty: stored
    QTest::newRow("two categories") << u"学生=2027-07-31; 教师=2029-07-31"_s << QString();
    // Entries may be separated by line breaks instead of semicolons, with spaces around both parts
    // and a month without its leading zero.
    QTest::newRow("lines, spaces") << u" 学生 = 2027-7-31 \n教师=2029-07-31\n"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no day") << u"学生"_s << u"读者类别=yyyy-mm-dd"_s;
    // Well formed but not in the calendar, so the refusal quotes the entry itself instead of the
    // expected pattern.
    QTest::newRow("no such day") << u"学生=2027-02-30"_s << u"学生=2027-02-30"_s;
    QTest::newRow("no category") << u"=2027-07-31"_s << u"读者类别=yyyy-mm-dd"_s;
}

// Rows with a refusal stop after the check of the text. The accepted ones are stored and read back
// through cardValidUntil(), which shows that the parts were parsed and not just let through.
void TestCards::validitySetting()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    const QString why = settings::refusal(settings::kCardValidity, text);
    // An accepted text must give no message at all; a refused one needs to contain just the
    // expected part, so the rest of the wording may change.
    QVERIFY2(refusal.isEmpty() ? why.isEmpty() : why.contains(refusal), qPrintable(why));
    if (!refusal.isEmpty()) return;
    TestLibrary lib;
    settings::set(lib.conn(), settings::kCardValidity, text);
    // Both filled rows give 学生 the same day, in either spelling; the empty setting gives a null
    // QDate.
    QCOMPARE(settings::cardValidUntil(lib.conn(), u"学生"_s), text.isEmpty() ? QDate() : QDate(2027, 7, 31));
    // 职工 occurs in no row, so a category without an entry must give a null date, not another
    // category's day.
    QCOMPARE(settings::cardValidUntil(lib.conn(), u"职工"_s), QDate());
}

void TestCards::classAndValidityOnTheCard()
{
    TestLibrary lib;
    fixture(lib);
    // Empty criteria select all three readers, in the order R1, R2, T1 that the index checks below
    // rely on.
    const labelsource::Selection sel = labelsource::readers(lib.conn(), {}, u"实验小学图书馆"_s);
    QCOMPARE(int(sel.labels.size()), 3);
    QCOMPARE(sel.labels[0].unit, u"三年级一班"_s);
    QCOMPARE(sel.labels[0].validUntil, u"2027-07-31"_s);
    QCOMPARE(sel.labels[2].validUntil, QString()); // 教师: no day set
    const sheets::Sheet sheet = *sheets::find(u"card-10"_s);
    const QString pdf = lib.dir() + u"/cards.pdf"_s;
    size_t i = 0;
    // writePdf() pulls the labels one at a time: the callback fills `l` and returns true, or
    // returns false once the list is used up. `i` lives outside the lambda and is captured by
    // reference, so it keeps its place between calls.
    labels::writePdf(pdf, sheet, 1, [&](labels::Label& l) {
        if (i >= sel.labels.size()) return false;
        l = sel.labels[i++];
        return true;
    });
    // Spaces are removed so that the match does not depend on where the text extraction puts gaps
    // between the pieces of a line.
    const QString text = pdfText(pdf).remove(u' ');
    for (const QString& said : {u"班级/单位：三年级一班"_s, u"班级/单位：三年级二班"_s, u"有效期至：2027-07-31"_s})
        QVERIFY2(text.contains(said), qPrintable(said + u'\n' + text));
    // Two for three cards: T1 has no day, and its card must leave out the caption too, not print
    // it with nothing behind it.
    QCOMPARE(int(text.count(u"有效期至"_s)), 2);
    // The bars still read back under the longer texts.
    QCOMPARE(labelscan::decodeCells(pdf, sheet), labelscan::expectedCells({u"R1"_s, u"R2"_s, u"T1"_s}, sheet, 1));
}

void TestCards::cutMarksOnPlainA4()
{
    const sheets::Sheet a4 = *sheets::find(u"a4-cards"_s);
    QVERIFY(a4.cutMarks);
    QVERIFY(a4.problem().isEmpty());
    QCOMPARE(a4.paperWidth, 210.0);
    QVERIFY(labels::cutMarks(*sheets::find(u"card-10"_s)).empty()); // a card sheet is cut already
    // Two columns have two edges each, marked at top and bottom: 8. Five rows have two edges each,
    // marked at both sides: 20. That makes 28 marks.
    const std::vector<QLineF> marks = labels::cutMarks(a4);
    // Every edge of the two columns at top and bottom, of the five rows at both sides.
    QCOMPARE(int(marks.size()), 2 * 2 * 2 + 5 * 2 * 2);
    const QRectF paper(0, 0, a4.paperWidth, a4.paperHeight);
    for (const QLineF& m : marks) {
        QVERIFY(paper.contains(m.p1()) && paper.contains(m.p2()));
        QVERIFY(m.length() > 2);
        // Never on a card.
        for (int c = 1; c <= a4.cells(); ++c) {
            // The cell is shrunk by 0.01 mm on each side because QRectF::contains() counts points
            // on the edge as inside, and a mark in line with a card's edge is allowed. Both ends
            // and the middle of the mark are tested.
            const QRectF cell = a4.cell(c).adjusted(0.01, 0.01, -0.01, -0.01);
            QVERIFY(!cell.contains(m.p1()) && !cell.contains(m.p2()) && !cell.contains(m.center()));
        }
    }
    // Painted: the preview of the sheet has black at a mark, none there on a card sheet.
    auto blackAt = [](const sheets::Sheet& s, const QPointF& mm) {
        // Four pixels per millimetre turn the 210 mm width into 840 pixels. The same factor must
        // go to paintFirstSheet() and to the pixel lookup, or the lookup would hit another spot.
        const double perMm = 4;
        QImage img(QSize(int(s.paperWidth * perMm), int(s.paperHeight * perMm)), QImage::Format_RGB32);
        QPainter p(&img);
        // No labels are passed, so the black found at a mark cannot come from a card's text or
        // bars.
        labels::paintFirstSheet(p, perMm, s, 1, {});
        p.end();
        return qGray(img.pixel(QPoint(int(mm.x() * perMm), int(mm.y() * perMm)))) < 100;
    };
    QVERIFY(blackAt(a4, marks.front().center()));
    QVERIFY(!blackAt(*sheets::find(u"card-10"_s), marks.front().center()));
    // A run on it reads back cell by cell.
    TestLibrary lib;
    fixture(lib);
    const labelsource::Selection sel = labelsource::readers(lib.conn(), {}, {});
    const QString pdf = lib.dir() + u"/a4.pdf"_s;
    size_t i = 0;
    // Starting at cell 2 puts R1, R2 and T1 in cells 2, 3 and 4; expectedCells() expects cell 1 to
    // be blank.
    labels::writePdf(pdf, a4, 2, [&](labels::Label& l) {
        if (i >= sel.labels.size()) return false;
        l = sel.labels[i++];
        return true;
    });
    QCOMPARE(labelscan::decodeCells(pdf, a4), labelscan::expectedCells({u"R1"_s, u"R2"_s, u"T1"_s}, a4, 2));
}

// A screen reader hears "图书编号从", not "图书编号从(&F)"; a refusal names the right as the screens do.
void TestCards::accessibleNamesWithoutMnemonics()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    for (const char* name : {"frmlabels", "frmstats", "frmsettings", "frmwithdrawbook", "frmhistory"}) {
        Screen* s = screens::open(QString::fromLatin1(name));
        QVERIFY2(s, name);
        // Counts the widgets that have a name, so a screen where none is set fails instead of
        // passing the loop unchecked.
        int named = 0;
        for (QWidget* w : s->findChildren<QWidget*>()) {
            QVERIFY2(!w->accessibleName().contains(u'&'), qPrintable(w->objectName() + u' ' + w->accessibleName()));
            named += !w->accessibleName().isEmpty();
        }
        QVERIFY(named > 0);
    }
    // The bracketed mnemonic goes as a whole, while a doubled && stands for a real ampersand and
    // becomes a single one.
    QCOMPARE(Screen::plainCaption(u"图书编号从(&F)"_s), u"图书编号从"_s);
    QCOMPARE(Screen::plainCaption(u"读者 && 图书"_s), u"读者 & 图书"_s);
    QCOMPARE(rights::refusal(u"guest"_s, rights::Action::ImportData), u"访客不能导入数据"_s);
    QCOMPARE(rights::shownName(u"system"_s), u"管理员"_s);
}

// One word for the book's number in our own screens: a box is labelled
// 图书编号, as the add-book and return screens label theirs; a column is
// 书籍编号, as the table names it.
void TestCards::bookNumberNamedOneWay()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    // Totals over all six screens, checked at the end against a minimum, so that the wording
    // checks cannot pass merely because no label or column was found.
    int boxes = 0, columns = 0;
    for (const char* name : {"frmdesk", "frmstocktake", "frmwithdrawbook", "frmcatalogue", "frmlabels", "frmhistory"}) {
        Screen* s = screens::open(QString::fromLatin1(name));
        QVERIFY2(s, name);
        for (QLabel* l : s->findChildren<QLabel*>()) {
            // A label without a buddy names no input box, so its wording is not checked here.
            if (!l->buddy() || !l->text().contains(u"编号"_s)) continue;
            QVERIFY2(!l->text().contains(u"书籍编号"_s), qPrintable(QString::fromLatin1(name) + u' ' + l->text()));
            boxes += l->text().contains(u"图书编号"_s);
        }
        for (QAbstractItemView* v : s->findChildren<QAbstractItemView*>()) {
            const QAbstractItemModel* m = v->model();
            // A view may have no model yet; the test of `m` in the loop condition skips it.
            for (int c = 0; m && c < m->columnCount(); ++c) {
                const QString header = m->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(!header.contains(u"图书编号"_s), qPrintable(QString::fromLatin1(name) + u' ' + header));
                columns += header == u"书籍编号"_s;
            }
        }
    }
    QVERIFY(boxes >= 6);
    QVERIFY(columns >= 3);
}

void TestCards::cardsForTheReadersShown_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("right");
    QTest::newRow("读者信息管理") << u"frmreaderinfo"_s << u"system"_s;
    QTest::newRow("读者信息管理, guest") << u"frmreaderinfo"_s << u"guest"_s;
    QTest::newRow("reader search") << u"frmfindreader"_s << u"system"_s;
}

void TestCards::cardsForTheReadersShown()
{
    QFETCH(QString, screen);
    QFETCH(QString, right);
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    // Set before the screen is opened, so that it opens under this right.
    Module1::login_right = right;
    Screen* s = screens::open(screen);
    QVERIFY(s);
    QStringList expected{u"R1"_s, u"R2"_s, u"T1"_s};
    if (screen == u"frmfindreader"_s) {
        // Nothing found yet: nothing to print.
        child<QPushButton>(s, "cmdcards")->click();
        QCOMPARE(boxes(rec), QStringList{u"W 表格中没有读者，没有可以打印的读者证"_s});
        QVERIFY(!screens::find(u"frmlabels"_s));
        // Drops the expected warning, so that the count of 0 at the end covers the real run alone.
        rec.clear();
        // The students.
        child<QCheckBox>(s, "Check3")->setChecked(true);
        auto* combo = s->findChild<QComboBox*>(u"Combo1"_s);
        combo->setCurrentIndex(combo->findText(u"学生"_s));
        child<QPushButton>(s, "Command1")->click();
        expected = {u"R1"_s, u"R2"_s};
    }
    QVERIFY(child<QPushButton>(s, "cmdcards")->isEnabled());
    child<QPushButton>(s, "cmdcards")->click();
    auto* labelsScreen = qobject_cast<frmlabels*>(screens::find(u"frmlabels"_s));
    QVERIFY(labelsScreen);
    QCOMPARE(child<QTabWidget>(labelsScreen, "tabKind")->currentIndex(), 1);
    QStringList listed = child<QPlainTextEdit>(labelsScreen, "readerNumbers")->toPlainText().split(u'\n');
    // Sorted because the order of the rows on the screen does not matter here. The selection
    // further down is compared unsorted, so its cards must come in the order of the reader
    // numbers.
    listed.sort();
    QCOMPARE(listed, expected);
    QStringList chosen;
    for (const labels::Label& l : labelsScreen->selection().labels) chosen << l.code;
    QCOMPARE(chosen, expected);
    QCOMPARE(rec.count(), 0);
}

void TestCards::cardsOfOneClass_data()
{
    QTest::addColumn<QString>("unit");     // chosen on the screen and with --unit
    QTest::addColumn<QString>("category"); // 读者类别 beside it, or empty
    QTest::addColumn<QStringList>("cards"); // empty: refused, nothing printed
    QTest::newRow("one class") << u"三年级一班"_s << QString() << QStringList{u"R1"_s};
    QTest::newRow("the class and its category") << u"三年级二班"_s << u"学生"_s << QStringList{u"R2"_s};
    // R2 is the one reader in this class and is a 学生, so class and category together match nobody;
    // the two conditions must both hold.
    QTest::newRow("the class, another category") << u"三年级二班"_s << u"教师"_s << QStringList{};
}

// The cards of one class (工作单位): chosen from the classes the readers
// have on the 读者证 tab, and with cards --unit.
void TestCards::cardsOfOneClass()
{
    QFETCH(QString, unit);
    QFETCH(QString, category);
    QFETCH(QStringList, cards);
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    auto* s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    QVERIFY(s);
    child<QTabWidget>(s, "tabKind")->setCurrentIndex(1);
    auto* units = child<QComboBox>(s, "readerUnit");
    QStringList listed;
    // Starts at 1 because the first entry is not one of the readers' classes.
    for (int i = 1; i < units->count(); ++i) listed << units->itemText(i);
    QCOMPARE(listed, (QStringList{u"三年级一班"_s, u"三年级二班"_s})); // T1 has none
    QCOMPARE(child<QLabel>(s, "lblReaderUnit")->buddy(), units);
    units->setCurrentIndex(units->findText(unit));
    auto* categories = child<QComboBox>(s, "readerCategory");
    if (!category.isEmpty()) categories->setCurrentIndex(categories->findText(category));
    QStringList chosen;
    QString refusal;
    // selection() throws a DbError when nobody matches. It is caught here so that the refusal can
    // be compared with the row: no cards must mean a message, and cards must mean none.
    try {
        for (const labels::Label& l : s->selection().labels) chosen << l.code;
    } catch (const DbError& e) {
        refusal = e.description();
    }
    QCOMPARE(chosen, cards);
    QCOMPARE(refusal.isEmpty(), !cards.isEmpty());

    // The test's own connection is closed before a separate program works on the same library.
    lib.conn().close();
    // The output name is relative; the program is run with lib.dir(), which is where the file is
    // looked for afterwards.
    QStringList args{u"cards"_s, u"--unit"_s, unit, u"-o"_s, u"c.pdf"_s};
    if (!category.isEmpty()) args << u"--category"_s << category;
    const ProgramRun r = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, lib.dir());
    // A refused run must fail by its exit code and leave no PDF behind, not even an empty one.
    QCOMPARE(r.code == 0, !cards.isEmpty());
    QCOMPARE(QFile::exists(lib.dir() + u"/c.pdf"_s), !cards.isEmpty());
    if (!cards.isEmpty()) QVERIFY2(r.out.contains(u"已把 %1 个读者证"_s.arg(cards.size())), qPrintable(r.out));
    else QVERIFY2(r.out.contains(u"没有符合所选条件的读者"_s), qPrintable(r.out));
}

QTEST_MAIN(TestCards)
#include "test_cards.moc"
