// Finding readers: the category list, the criteria and their AND, exact
// and literal matching, the read-only grid.
#include "all_screens.h"
#include "recordgrid.h"
#include "recordset.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"
#include "readerpins.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// 10,001 characters in 10,002 UTF-16 units, well over the 1,000 that the screen for adding readers
// accepts. It is written directly by fill(), and the search has to compare it in full.
const QString kLong = QString(10000, u'名') + u"𠀀"_s;

// The readers of every case; 学生 is the first category.
void fill(TestLibrary& lib, bool withCategories)
{
    // Without categories the readers below still carry category names, so an empty list on the
    // screen does not mean that the readers have none.
    if (withCategories) {
        lib.addReaderCategory(u"学生"_s, 5, 4);
        lib.addReaderCategory(u"教师"_s, 10, 8);
    }
    // R1 and R3 share a name but not a category, which is what the AND cases rely on. R4 has no
    // category and R6 no name, so that a search for an empty value has exactly one reader to find.
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    lib.addReader(u"R3"_s, u"张三"_s, u"教师"_s);
    lib.addReader(u"R4"_s, u"王五"_s, u""_s);
    lib.addReader(u"R5"_s, u"O'Neil"_s, u"学生"_s);
    lib.addReader(u"R6"_s, u""_s, u"教师"_s);
    lib.addReader(u"R7"_s, kLong, u"教师"_s);
}

// Shortens the widget lookups by name. It only borrows the screen and never deletes it.
struct Finder {
    Screen* s;
    explicit Finder(Screen* screen) : s(screen) {}
    template <class T> T* get(const char* name) const { return s->findChild<T*>(QString::fromLatin1(name)); }
    RecordGrid* grid() const { return get<RecordGrid>("DataGrid1"); }
    // The reader numbers the grid shows, sorted (no order is asked for).
    QStringList shown() const
    {
        QStringList out;
        const auto& rs = grid()->dataSource();
        // Before the first search there is no record set, and the loop ends at once with an empty
        // list. Column 1, counted from 0, is the reader number.
        for (int r = 0; rs && r < rs->rowCount(); ++r) out << rs->textAt(r, 1);
        out.sort();
        return out;
    }
};
} // namespace

// The criteria tests cover searching, nothingTicked() the press without a criterion, and
// readerPin() the button that works on the reader found.
class TestFindReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void layout();
    void criteria_data();
    void criteria();
    void nothingTicked();
    void readerPin_data();
    void readerPin();
};

void TestFindReader::layout()
{
    TestLibrary lib;
    fill(lib, true);
    Finder f(screens::open(u"frmfindreader"_s));
    QVERIFY(f.s);
    QCOMPARE(f.s->windowTitle(), u"查询读者信息"_s);
    QCOMPARE(f.s->placement(), Screen::Placement::Maximized);
    QVERIFY(!(f.s->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.get<QCheckBox>("Check3")->text(), u"读者种类"_s);
    QVERIFY(!f.get<QCheckBox>("Check1")->isChecked());
    auto* c = f.get<QComboBox>("Combo1");
    QVERIFY(!c->isEditable());
    QCOMPARE(c->count(), 2);
    // The first category is picked on opening, so ticking Check3 alone already searches for 学生.
    QCOMPARE(c->currentText(), u"学生"_s);
    // No search runs on opening; the grid gets its first record set from a press of Command1.
    QVERIFY(!f.grid()->dataSource());
    QVERIFY(f.get<QPushButton>("Command1")->isDefault());
}

// Ticked criteria are joined by AND and compared with the whole value. 张三 alone finds R1 and R3,
// and with category 1, 教师, only R3 is left.
void TestFindReader::criteria_data()
{
    QTest::addColumn<bool>("categories"); // false: the category table is empty
    QTest::addColumn<bool>("byNumber");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("byCategory");
    QTest::addColumn<int>("category"); // item picked; -1 leaves the opening pick
    QTest::addColumn<QStringList>("found");
    using L = QStringList;
    QTest::newRow("number") << true << true << "R1" << false << "" << false << -1 << L{"R1"};
    QTest::newRow("number with spaces") << true << true << "  R1 " << false << "" << false << -1 << L{"R1"};
    // R begins the number of all seven readers, so a prefix match would return the lot instead of
    // nothing.
    QTest::newRow("no partial match") << true << true << "R" << false << "" << false << -1 << L{};
    QTest::newRow("name shared by two") << true << false << "" << true << u"张三"_s << false << -1 << L{"R1", "R3"};
    QTest::newRow("category as opened") << true << false << "" << false << "" << true << -1 << L{"R1", "R2", "R5"};
    QTest::newRow("name and category") << true << false << "" << true << u"张三"_s << true << 1 << L{"R3"};
    QTest::newRow("number and name disagree") << true << true << "R2" << true << u"张三"_s << false << -1 << L{};
    QTest::newRow("number and category") << true << true << "R3" << false << "" << true << 1 << L{"R3"};
    QTest::newRow("all three") << true << true << "R1" << true << u"张三"_s << true << 0 << L{"R1"};
    QTest::newRow("all three, category differs") << true << true << "R1" << true << u"张三"_s << true << 1 << L{};
    // The spaces are trimmed to an empty name, and the ticked box still counts: R6, the reader
    // without a name, is found, not everybody.
    QTest::newRow("ticked name of spaces: the empty name") << true << false << "" << true << "   " << false << -1
                                                           << L{"R6"};
    // With no item to pick the category searched for is the empty text, which R4 alone has.
    QTest::newRow("empty category table: the empty category") << false << false << "" << false << "" << true << -1
                                                              << L{"R4"};
    QTest::newRow("quote") << true << false << "" << true << "O'Neil" << false << -1 << L{"R5"};
    // Pasted into the SQL this text would make the condition true for all readers. Compared as a
    // plain value it equals no number.
    QTest::newRow("SQL-looking") << true << true << "' or '1'='1" << false << "" << false << -1 << L{};
    QTest::newRow("long, non-BMP") << true << false << "" << true << kLong << false << -1 << L{"R7"};
}

void TestFindReader::criteria()
{
    QFETCH(bool, categories);
    QFETCH(bool, byNumber);
    QFETCH(QString, number);
    QFETCH(bool, byName);
    QFETCH(QString, name);
    QFETCH(bool, byCategory);
    QFETCH(int, category);
    QFETCH(QStringList, found);
    TestLibrary lib;
    fill(lib, categories);
    MessageRecorder rec;
    Finder f(screens::open(u"frmfindreader"_s));
    QVERIFY(f.s);
    if (!categories) {
        // An empty category table must leave the list without a pick and still let the search run.
        QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), -1);
        QCOMPARE(f.get<QComboBox>("Combo1")->count(), 0);
    }
    f.get<QCheckBox>("Check1")->setChecked(byNumber);
    f.get<QLineEdit>("Text1")->setText(number);
    f.get<QCheckBox>("Check2")->setChecked(byName);
    f.get<QLineEdit>("Text2")->setText(name);
    f.get<QCheckBox>("Check3")->setChecked(byCategory);
    if (category >= 0) f.get<QComboBox>("Combo1")->setCurrentIndex(category);
    f.get<QPushButton>("Command1")->click();

    QCOMPARE(rec.count(), 0);
    // shown() is empty both for no record set and for one without rows. This line tells the two
    // apart in the cases that expect nobody.
    QVERIFY(f.grid()->dataSource());
    QCOMPARE(f.shown(), found);
    // The whole reader row is shown, the same nine fields that a stored reader has.
    QCOMPARE(f.grid()->recordModel()->columnCount(), 9);
    QVERIFY(!f.grid()->allowDelete() && !f.grid()->allowUpdate());
    QCOMPARE(lib.count(u"读者信息"_s), 7); // it only reads
}

void TestFindReader::nothingTicked()
{
    TestLibrary lib;
    fill(lib, true);
    MessageRecorder rec;
    Finder f(screens::open(u"frmfindreader"_s));
    f.get<QPushButton>("Command1")->click();
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, u"图书管理系统"_s);
    QCOMPARE(rec.lastText(), u"请选择查询方式！"_s);
    // The warning comes instead of a search: no unfiltered list of readers is loaded.
    QVERIFY(!f.grid()->dataSource());

    // After a search, a press with nothing ticked leaves its result.
    f.get<QCheckBox>("Check2")->setChecked(true);
    f.get<QLineEdit>("Text2")->setText(u"张三"_s);
    f.get<QPushButton>("Command1")->click();
    const auto shownBefore = f.grid()->dataSource();
    f.get<QCheckBox>("Check2")->setChecked(false);
    f.get<QPushButton>("Command1")->click();
    // One box from each of the two presses without a tick, none from the search between them.
    QCOMPARE(rec.count(), 2);
    // Still the same record set, so the refused press neither cleared the grid nor ran the query
    // again.
    QCOMPARE(f.grid()->dataSource(), shownBefore);
    QCOMPARE(f.shown(), (QStringList{u"R1"_s, u"R3"_s}));
}

// The two PIN functions are defined after this line. Their declarations in the class are enough
// for the test run to find them.
QTEST_MAIN(TestFindReader)
#include "test_findreader.moc"

// 设置读者密码…: "system" only, for the reader of the current row; the PIN
// typed twice, 4 to 8 digits, stored as its hash.
void TestFindReader::readerPin_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("again");
    // Also steers readerPin(): an empty text ends the case after the button check, and a leading P
    // means that the PIN must have been stored.
    QTest::addColumn<QString>("said"); // the first box; empty: the button is disabled
    QTest::newRow("set") << u"system"_s << u"1357"_s << u"1357"_s << u"P 已为读者“R2”设置读者密码。"_s;
    // Both entries are valid PINs by themselves, so the difference is the one thing to refuse. The
    // next row does the reverse: equal entries, one digit short.
    QTest::newRow("typed differently") << u"system"_s << u"1357"_s << u"1358"_s << u"W 两次输入的读者密码不一致"_s;
    QTest::newRow("too short") << u"system"_s << u"135"_s << u"135"_s << u"W 读者密码应是 4 到 8 位数字"_s;
    QTest::newRow("guest") << u"guest"_s << QString() << QString() << QString();
}

void TestFindReader::readerPin()
{
    QFETCH(QString, right);
    QFETCH(QString, pin);
    QFETCH(QString, again);
    QFETCH(QString, said);
    TestLibrary lib;
    fill(lib, true);
    logInAs(right);
    Finder f(screens::open(u"frmfindreader"_s));
    auto* button = f.get<QPushButton>("cmdpin");
    // Checked before any search, so whether the button is enabled follows from the right logged in
    // with and not from a current row.
    QCOMPARE(button->isEnabled(), !said.isEmpty());
    if (said.isEmpty()) return;
    f.get<QCheckBox>("Check1")->setChecked(true);
    f.get<QLineEdit>("Text1")->setText(u"R2"_s);
    f.get<QPushButton>("Command1")->click();
    // The search for R2 leaves one row. It is made current because the PIN is set for the reader
    // of the current row.
    f.grid()->setCurrentIndex(f.grid()->model()->index(0, 0));
    MessageRecorder rec;
    // Has to be queued before the click, which does not return while the modal dialog is open. The
    // timer then fires inside the dialog's event loop, and the references it captures are still
    // valid because readerPin() is waiting in click().
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Leaves only the lambda when it fails; readerPin() itself goes on after the click.
        QVERIFY(d);
        d->findChild<QLineEdit*>(u"txtpin"_s)->setText(pin);
        d->findChild<QLineEdit*>(u"txtpin2"_s)->setText(again);
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Refused: the dialog stays open until it is cancelled.
        if (d->isVisible()) d->reject();
    });
    button->click();
    // value(0) gives an empty string when no box came up, so the case fails on the comparison
    // instead of reading past the end of the list.
    QCOMPARE(boxes(rec).value(0), said);
    const bool stored = said.startsWith(u'P');
    // A refusal must leave R2 without any PIN, not with one of the two that were typed.
    QCOMPARE(readerpins::has(lib.conn(), u"R2"_s), stored);
    // Checks the typed PIN against what is stored, so a PIN that was saved wrongly fails here
    // although has() finds one.
    QCOMPARE(readerpins::matches(lib.conn(), u"R2"_s, pin), stored);
}
