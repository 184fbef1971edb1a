// 新学年: a preview that writes nothing and shows the six groups with their
// readers, applying after a backup (the numbers for new cards written), a
// bad roster shown line by line, and the right "system" alone.
#include "all_screens.h"
#include "controls.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "statusline.h"
#include "testlibrary.h"
#include "testwidgets.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The readers are chosen to meet the rosters below: S1 and S2 share 一班, S3 is in 二班, and T1 is a
// 教师, not a 学生. A change here alters the counts that previewThenApply() expects on its tabs.
void school(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReaderCategory(u"教师"_s, 10, 4);
    for (const auto& [no, cat, klass] : {std::tuple{"S1", "学生", "一班"}, {"S2", "学生", "一班"},
                                         {"S3", "学生", "二班"}, {"T1", "教师", "教研室"}}) {
        lib.addReader(QString::fromLatin1(no), u"某"_s + QString::fromLatin1(no), QString::fromUtf8(cat));
        lib.exec(u"update 读者信息 set 工作单位 = ? where 读者编号 = ?"_s, {QString::fromUtf8(klass), QString::fromLatin1(no)});
    }
    lib.addBook(u"B1"_s, u"三体"_s, u"文学"_s);
    // S3 needs an open loan because the roster in previewThenApply() leaves S3 out: that one
    // reader then counts both under 离校 and under 离校且有未还的书.
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values ('S3', '某S3', 'B1', '三体', '2027-06-01', '2027-06-15')"_s);
}

// Writes the bytes exactly as given, so a test may pass a roster that is wrong on purpose. A
// failure ends the program through qFatal(), since the QVERIFY macros return without a value and
// cannot be used in a function that returns a path. The file closes as f goes out of scope, so the
// bytes are on disk before the screen reads them.
QString writeRoster(const TestLibrary& lib, const QByteArray& bytes)
{
    const QString path = QDir(lib.dir()).filePath(u"名单.csv"_s);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the roster");
    return path;
}

// The labels carry the counts, so comparing this one list checks which groups are shown, their
// order and their sizes together.
QStringList tabs(QTabWidget* t)
{
    QStringList out;
    for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
    return out;
}
} // namespace

class TestNewYear : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    // Runs after each test, a failed one too, so the "guest" set by systemOnly() does not reach
    // the next test.
    void cleanup() { closeAllWindows(); Module1::login_right = u"system"_s; }
    void previewThenApply();
    void badRosterShownByLine();
    void systemOnly();
};

void TestNewYear::previewThenApply()
{
    TestLibrary lib;
    school(lib);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmnewyear"_s);
    QVERIFY(s);
    // One row for each case: S1 keeps its class, S2 moves from 一班 to 二班, N1 is unknown to the
    // library, and T1 is in it as a 教师. S3 is missing from the roster and so counts as leaving.
    type(child<QLineEdit>(s, "Text1"), writeRoster(lib, "学号,姓名,班级\nS1,某S1,一班\nS2,某S2,二班\nN1,王新,一班\nT1,某T1,三班\n"));
    const QString before = lib.dump(u"select * from 读者信息 order by 读者编号"_s);
    // Enter previews (the default button); it writes nothing.
    QTest::keyClick(child<QLineEdit>(s, "Text1"), Qt::Key_Return);
    auto* t = child<QTabWidget>(s, "Tabs1");
    QCOMPARE(tabs(t), (QStringList{u"新读者 1"_s, u"换班 1"_s, u"不变 1"_s, u"离校 1"_s, u"离校且有未还的书 1"_s,
                                   u"冲突 1"_s}));
    auto* moved = child<QTableWidget>(s, "Moved");
    // Column 0 holds the reader number, 2 the old class and 3 the new one, so the joined text is
    // S2, 一班, 二班.
    QCOMPARE(moved->item(0, 0)->text() + moved->item(0, 2)->text() + moved->item(0, 3)->text(), u"S2一班二班"_s);
    QCOMPARE(child<QTableWidget>(s, "Conflicts")->item(0, 3)->text(), u"教师"_s);
    QCOMPARE(lib.dump(u"select * from 读者信息 order by 读者编号"_s), before);

    auto* apply = child<QPushButton>(s, "Command3");
    QVERIFY(apply->isEnabled());
    // The answer has to be in place before the click, because click() returns only after the
    // handler has asked its question.
    rec.answers = {true};
    apply->click();
    QCOMPARE(rec.count(), 2); // the question, then where the backup and the card list went
    QCOMPARE(rec.messages[0].preferred, msg::Default::No);
    // S3 becomes 离校 but keeps 二班 and its row, and T1 stays as it was although the roster puts it
    // in 三班: a conflict is shown, not applied.
    QCOMPARE(lib.dump(u"select 读者编号, 读者类别, 工作单位 from 读者信息 order by 读者编号"_s),
             u"N1|学生|一班\nS1|学生|一班\nS2|学生|二班\nS3|离校|二班\nT1|教师|教研室"_s);
    QCOMPARE(QDir(lib.dir()).entryList({u"lendra-before-roster-*.mdb"_s}).size(), 1);
    const QStringList lists = QDir(lib.dir()).entryList({u"新学年读者证-*.txt"_s});
    QCOMPARE(lists.size(), 1);
    // Only the new reader and the one who changed class get a card; S1, unchanged, is not listed.
    QCOMPARE(fileBytes(QDir(lib.dir()).filePath(lists[0])), QByteArray("N1\nS2\n"));
    QVERIFY(!apply->isEnabled()); // applied once; a second needs a new preview
    QVERIFY(child<QPushButton>(s, "Command4")->isEnabled());
    // Their cards: 打印标签 opens on the readers' cards with exactly these readers.
    auto* cards = child<QPushButton>(s, "Command6");
    QVERIFY(cards->isEnabled());
    cards->click();
    QWidget* labels = screens::find(u"frmlabels"_s);
    QVERIFY(labels);
    const auto* numbers = labels->findChild<QPlainTextEdit*>(u"readerNumbers"_s);
    QVERIFY(numbers);
    QCOMPARE(numbers->toPlainText(), u"N1\nS2"_s);
}

void TestNewYear::badRosterShownByLine()
{
    TestLibrary lib;
    school(lib);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmnewyear"_s);
    type(child<QLineEdit>(s, "Text1"), writeRoster(lib, "学号,姓名,班级\nS1,某S1,一班\nS1,某S2,二班\n,王新,一班\n"));
    child<QPushButton>(s, "Command2")->click();
    // With any bad line the six groups are not shown at all, just the tab of errors.
    QCOMPARE(tabs(child<QTabWidget>(s, "Tabs1")), QStringList{u"错误 2"_s});
    auto* problems = child<QTableWidget>(s, "Problems");
    QCOMPARE(problems->item(0, 0)->text(), u"第 3 行：学号“S1”与第 2 行重复"_s);
    QCOMPARE(problems->item(1, 0)->text(), u"第 4 行：学号为空"_s);
    QVERIFY(!child<QPushButton>(s, "Command3")->isEnabled());
    QCOMPARE(rec.count(), 0);
}

void TestNewYear::systemOnly()
{
    TestLibrary lib;
    MessageRecorder rec;
    Module1::login_right = u"guest"_s;
    QVERIFY(!screens::open(u"frmnewyear"_s));
    QCOMPARE(rec.lastText(), u"只有管理员可以按花名册更新读者"_s);
}

QTEST_MAIN(TestNewYear)
#include "test_newyear.moc"
