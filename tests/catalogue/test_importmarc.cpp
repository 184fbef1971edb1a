// 工具 → 导入 MARC, driven by its controls.
#include "controls.h"
#include "../data/marcfixture.h"
#include "all_screens.h"
#include "bookdetails.h"
#include "filechooser.h"
#include "form1.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// One record with two 905 $b, so it stands for two copies, C0001 and C0002, and gives two books.
const QString kHong = u"001 cn0002\n"
                      "010   $a978-7-111-12345-3$dCNY45.00\n"
                      "200 1 $a红楼梦$f曹雪芹著\n"
                      "210   $c人民文学出版社$d2005\n"
                      "690   $aI242.4\n"
                      "905   $bC0001$bC0002$eC123\n"_s;
// The check digit is wrong: the weighted sum of the first nine digits is 90, so it would have to
// be 9. The record has no book number either, so the import has to make one.
const QString kBadIsbn = u"001 m2\n020   $a0-13-030552-8\n245 00$aTitle.\n260   $c2001\n"_s;
} // namespace

// Each test writes a MARC file into a fresh library, opens the screen, previews with Command1 and
// then looks at the controls, the recorded message boxes and the database.
class TestImportMarc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    // Runs after each test, so that a screen left open, also by a failed check, does not reach the
    // next one.
    void cleanup() { closeAllWindows(); }
    void previewThenImport();
    void refusedRecords();
    void layout();
};

void TestImportMarc::previewThenImport()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_s, u"WX"_s);
    tl.addBookCategory(u"历史"_s, u"LS"_s);
    QFile f(tl.dir() + u"/in.xml"_s);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(marcfixture::marcXml({kHong, kBadIsbn}));
    f.close();
    // Has to exist before the first click, as the message boxes are read from it and answered by
    // it.
    MessageRecorder rec;
    Screen* s = screens::open(u"frmimportmarc"_s);
    QVERIFY(s);
    // Picks the second category, so that the prefix LS and the name 历史 below show that the choice
    // was used.
    child<QComboBox>(s, "Combo1")->setCurrentText(u"历史"_s);
    type(child<QLineEdit>(s, "Text1"), f.fileName());
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.count(), 0);
    auto* grid = child<QTableWidget>(s, "DataGrid1");
    // Two records make three rows: two copies of the first and one of the second.
    QCOMPARE(grid->rowCount(), 3);
    // The third book brought no number, so it gets the category's prefix and the first free count.
    QCOMPARE(grid->item(2, 0)->text(), u"LS000001"_s);
    // The wrong ISBN is listed, yet the import stays enabled: it is a remark and not a refusal.
    QCOMPARE(child<QListWidget>(s, "List1")->count(), 1);
    QVERIFY(child<QPushButton>(s, "Command2")->isEnabled());
    // The preview must not write to the database.
    QCOMPARE(tl.count(u"书籍信息"_s), 0);
    // The answer is set before the click, because the question is asked while click() runs.
    rec.answers = {true};
    child<QPushButton>(s, "Command2")->click();
    QCOMPARE(boxes(rec), QStringList({u"Q 要把这 3 本图书导入到“历史”吗？"_s, u"P 已从 2 条 MARC 记录导入 3 本图书。"_s}));
    QCOMPARE(tl.dump(u"select 书籍编号, 类别 from 书籍信息 order by 书籍编号"_s), u"C0001|历史\nC0002|历史\nLS000001|历史"_s);
    // Once imported, the same preview cannot be imported again.
    QVERIFY(!child<QPushButton>(s, "Command2")->isEnabled());
}

// Refused records are listed: the screen gives undated ones a year, or
// skips the refused ones, writing them as read beside the file.
void TestImportMarc::refusedRecords()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_s, u"WX"_s);
    // Takes the number of the second copy in kHong, which makes the whole record refused, C0001
    // included.
    tl.addBook(u"C0002"_s, u"已有"_s);
    const QString undated = u"001 d1\n245 00$aUndated\n260   $c[n.d.]\n"_s;
    QFile f(tl.dir() + u"/in.mrc"_s);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The order matters: the messages below count records from 1 in this file.
    f.write(marcfixture::iso2709({kBadIsbn, kHong, undated}));
    f.close();
    MessageRecorder rec;
    Screen* s = screens::open(u"frmimportmarc"_s);
    type(child<QLineEdit>(s, "Text1"), f.fileName());
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.count(), 0);
    auto* list = child<QListWidget>(s, "List1");
    QCOMPARE(list->item(0)->text(), u"不合格：第 2 条记录（001 cn0002）：书籍编号“C0002”已经存在。"_s);
    QCOMPARE(list->item(1)->text(), u"不合格：第 3 条记录（001 d1）：没有出版年（008/07-10、264 或 260 $c）。"_s);
    // With refused records the plain import is off; Command6, which skips them, is the way on.
    QVERIFY(!child<QPushButton>(s, "Command2")->isEnabled());
    QCOMPARE(child<QPushButton>(s, "Command6")->text(), u"跳过不合格的 2 行并导入其余"_s);
    QVERIFY(child<QPushButton>(s, "Command7")->isEnabled());

    // A year for the undated record: one refused record is left.
    child<QSpinBox>(s, "Spin1")->setValue(1950);
    child<QPushButton>(s, "Command7")->click();
    QCOMPARE(rec.count(), 0);
    QCOMPARE(child<QPushButton>(s, "Command6")->text(), u"跳过不合格的 1 行并导入其余"_s);
    QVERIFY(!child<QPushButton>(s, "Command7")->isEnabled());
    QVERIFY(child<QLabel>(s, "Label3")->text().contains(u"有 1 条记录没有出版年，定为 1950 年。"_s));

    rec.answers = {true};
    child<QPushButton>(s, "Command6")->click();
    const QString rejects = tl.dir() + u"/in-不合格.mrc"_s;
    QCOMPARE(boxes(rec).size(), 2);
    QCOMPARE(boxes(rec).at(1), u"P 已从 2 条 MARC 记录导入 2 本图书。不合格的 1 条记录已原样写入“%1”。"_s.arg(rejects));
    QFile written(rejects);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Byte for byte the record as it was in the input, so that it can be corrected and imported
    // later.
    QCOMPARE(written.readAll(), marcfixture::iso2709({kHong}));
    // A year alone is stored as its first of January.
    QCOMPARE(tl.dump(u"select 出版日期 from 书籍信息 where 书名 = 'Undated'"_s), u"1950-01-01"_s);
    // The book that was there, the one with the wrong ISBN and the undated one; C0001 was not let
    // in without its second copy.
    QCOMPARE(tl.count(u"书籍信息"_s), 3);
}

void TestImportMarc::layout()
{
    TestLibrary tl;
    MessageRecorder rec;
    Screen* s = screens::open(u"frmimportmarc"_s);
    // Follows the focus from Text1 through eight controls, so a control added to the screen has to
    // be placed in this list.
    QCOMPARE(tabOrder(child<QLineEdit>(s, "Text1"), 8),
             QStringList({u"Text1"_s, u"Command3"_s, u"Combo1"_s, u"Text2"_s, u"Combo2"_s, u"Combo3"_s, u"Combo4"_s,
                          u"Command1"_s}));
    // Label3 is left out, as it shows the result of the preview and names no field.
    for (const char* name : {"Label1", "Label2", "Label4", "Label5", "Label6", "Label7"})
        QVERIFY2(child<QLabel>(s, name)->buddy(), name);
    QVERIFY(child<QPushButton>(s, "Command1")->isDefault());
}

// The screens are widgets, so this needs the main function that makes a QApplication.
QTEST_MAIN(TestImportMarc)
#include "test_importmarc.moc"
