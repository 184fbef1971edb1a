// The export and import screens of the 工具 menu, driven by their controls.
#include "controls.h"
#include "all_screens.h"
#include "csv.h"
#include "filechooser.h"
#include "form1.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Operates the export and import screens through their widgets and checks the labels, lists, files
// and database rows that result. Each test builds its own TestLibrary and keeps its files in that
// library's directory, while a MessageRecorder collects the message boxes and supplies answers to
// questions. Where a screen would ask for a file name, a filechooser hook returns one. An import
// goes through a preview first, and the tests check which buttons that preview enables before they
// click one to write.
QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing export shows up as a failed
    // comparison.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The import screen with table and file chosen and 预览 pressed.
Screen* previewImport(const QString& table, const QString& file)
{
    Screen* s = screens::open(u"frmimport"_s);
    child<QComboBox>(s, "Combo1")->setCurrentText(table);
    auto* name = child<QLineEdit>(s, "Text1");
    name->clear();
    type(name, file);
    // Callers look at the screen straight after this, so the preview has to be finished when
    // click() returns.
    child<QPushButton>(s, "Command1")->click();
    return s;
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Stops the whole program: without its input file a test would fail later for a misleading
    // reason.
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    // The file is closed, and so flushed, when f goes out of scope. Opening with WriteOnly has
    // already emptied an older file, which lets tests reuse a path.
    f.write(bytes);
}
} // namespace

class TestExchangeScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    // Runs after every test, failed ones too. The hooks capture locals of the test by reference
    // and must not outlive it.
    void cleanup() { filechooser::setHook({}); }
    void exportAsksBeforeReplacing();
    void importRefusedRowsListed();
    void importPreviewThenWrite();
    void importForeignColumnsSkippingRefused();
    void guests_data();
    void guests();
};

void TestExchangeScreens::exportAsksBeforeReplacing()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    MessageRecorder rec;
    const QString file = lib.dir() + u"/out.csv"_s;
    QString suggested;
    // Keeps the name the screen proposes, then answers with a path in the library's directory.
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString& s) {
        suggested = s;
        return file;
    });
    Screen* s = screens::open(u"frmexport"_s);
    auto* tables = child<QComboBox>(s, "Combo1");
    // The count is fixed, so a table added to or removed from the export list has to be reflected
    // here. 系统管理 must stay off the list.
    QCOMPARE(tables->count(), 15);
    QVERIFY(tables->findText(u"系统管理"_s) < 0);
    tables->setCurrentText(u"图书类别"_s);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(suggested, u"图书类别.csv"_s);
    // The file does not exist yet, so the one box is the result, with no question before it.
    QCOMPARE(boxes(rec), QStringList{u"P 已把“图书类别”的 1 行导出到“%1”。"_s.arg(file)});
    QCOMPARE(readAll(file), QByteArray(csv::kBom) + u"类别名称,种类编号\r\n文学,01\r\n"_s.toUtf8());

    // With a second category, a rewritten file has three line ends and the old one two, which
    // tells whether the export replaced it.
    lib.addBookCategory(u"科技"_s);
    rec.clear();
    rec.answers = {false};
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(boxes(rec).size(), 1);
    QVERIFY(boxes(rec).first().startsWith(u"Q 文件"_s));
    QCOMPARE(readAll(file).count("\r\n"), 2); // unchanged
    rec.clear();
    rec.answers = {true};
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(readAll(file).count("\r\n"), 3);

    // For older spreadsheet programs: GB18030, no byte order mark.
    child<QComboBox>(s, "Combo2")->setCurrentIndex(1);
    // The file is still there from the last export, so the question comes again.
    rec.answers = {true};
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(readAll(file), QByteArray(QStringEncoder("GB18030").encode(u"类别名称,种类编号\r\n文学,01\r\n科技,01\r\n"_s)));
}

void TestExchangeScreens::importRefusedRowsListed()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    MessageRecorder rec;
    const QString file = lib.dir() + u"/in.csv"_s;
    writeAll(file, u"类别名称,种类编号\r\n甲,1\r\n文学,2\r\n乙,\r\n"_s.toUtf8());
    Screen* s = previewImport(u"图书类别"_s, file);
    auto* list = child<QListWidget>(s, "List1");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), u"第 3 行，列“类别名称”：图书类别重复！（图书馆中已有）"_s);
    QCOMPARE(list->item(1)->text(), u"第 4 行，列“种类编号”：种类编号不能为空"_s);
    // One refused row is enough to keep the plain import button off.
    QVERIFY(!child<QPushButton>(s, "Command2")->isEnabled());
    QVERIFY(child<QLabel>(s, "Label3")->text().contains(u"1 行通过检查，2 行不合格"_s));
    QVERIFY(rec.messages.isEmpty());

    // The list can be saved.
    const QString saved = lib.dir() + u"/problems.csv"_s;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return saved; });
    child<QPushButton>(s, "Command4")->click();
    const auto records = csv::parse(csv::decode(readAll(saved)).text);
    // A header record and the two problems; index 2 is therefore the second problem, as line,
    // column and reason.
    QCOMPARE(int(records.size()), 3);
    QCOMPARE(records[2].fields, (QStringList{u"4"_s, u"种类编号"_s, u"种类编号不能为空"_s}));

    // A file that is no table of this kind: a warning, no preview.
    rec.clear();
    // The header is now a column of another table, so the file is turned down as a whole.
    writeAll(file, u"书名\r\nx\r\n"_s.toUtf8());
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.count(), 1);
    QVERIFY(rec.lastText().startsWith(u"第 1 行：“书名”不是“图书类别”的列"_s));
    // The problems of the earlier preview must not stay on show for a file that has none.
    QCOMPARE(list->count(), 0);
    QCOMPARE(lib.count(u"图书类别"_s), 1);
}

void TestExchangeScreens::importPreviewThenWrite()
{
    TestLibrary lib;
    // The rows below name this category as their 读者类别.
    lib.addReaderCategory(u"学生"_s, 3, 2);
    MessageRecorder rec;
    const QString file = lib.dir() + u"/readers.csv"_s;
    QString text = u"读者编号,读者姓名,性别,读者类别,工作单位,家庭住址,电话号码,登记日期\r\n"_s;
    // The day is i % 28 + 1, from 1 to 28, so every date exists: i = 1 gives 2020-1-2, i = 28
    // gives 2020-1-1. The names have spaces around them to show that they are trimmed.
    for (int i = 1; i <= 60; ++i) text += u"R%1, 读者%1 ,女,学生,,,,2020-1-%2\r\n"_s.arg(i).arg(i % 28 + 1);
    writeAll(file, text.toUtf8());
    Screen* s = previewImport(u"读者信息"_s, file);
    auto* grid = child<QTableWidget>(s, "DataGrid1");
    // The grid stops at 50 rows, though all 60 are checked and counted in the label.
    QCOMPARE(grid->rowCount(), 50);
    // The file has the reader's number first but the grid starts with the name, so grid columns do
    // not follow the file's order.
    QCOMPARE(grid->item(0, 0)->text(), u"读者1"_s);
    QCOMPARE(grid->item(0, 7)->text(), u"2020-01-02"_s);
    QCOMPARE(grid->verticalHeaderItem(0)->text(), u"2"_s);
    QVERIFY(child<QLabel>(s, "Label3")->text().contains(u"共 60 行，全部通过检查"_s));
    auto* importButton = child<QPushButton>(s, "Command2");
    QVERIFY(importButton->isEnabled());

    // Asked first; No writes nothing.
    rec.answers = {false};
    importButton->click();
    QCOMPARE(boxes(rec), QStringList{u"Q 要把这 60 行导入到“读者信息”吗？"_s});
    QCOMPARE(lib.count(u"读者信息"_s), 0);

    // Changing the file name drops the preview.
    QTest::keyClick(child<QLineEdit>(s, "Text1"), Qt::Key_Backspace);
    QVERIFY(!importButton->isEnabled());
    // Puts back the "v" that Backspace took from ".csv". The path is the same again, yet a new
    // preview is needed before importing.
    QTest::keyClick(child<QLineEdit>(s, "Text1"), Qt::Key_V);
    child<QPushButton>(s, "Command1")->click();
    rec.clear();
    // No answer is set for this question; the test counts on its being accepted.
    importButton->click();
    QCOMPARE(boxes(rec), (QStringList{u"Q 要把这 60 行导入到“读者信息”吗？"_s, u"P 已导入 60 行到“读者信息”。"_s}));
    QCOMPARE(lib.count(u"读者信息"_s), 60);
    // The button goes off after the import, so a second click cannot import the rows again.
    QVERIFY(!importButton->isEnabled());
    QCOMPARE(lib.scalar(u"select 读者姓名 from 读者信息 where 读者编号 = 'R7'"_s).toString(), u"读者7"_s);
}

// Another system's export: its columns mapped in the screen (the choice
// remembered for the same header), the refused rows skipped and written
// beside the file with their reasons.
void TestExchangeScreens::importForeignColumnsSkippingRefused()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    MessageRecorder rec;
    const QString file = lib.dir() + u"/export.csv"_s;
    // X1 has a tab in its title, which gets replaced, and a full-width comma, which does not
    // separate fields. X2 has month 13 and is refused.
    writeAll(file, u"条码号,题名,责任者,出版者,出版年,类别,入藏日期,价格\r\n"
                   "X1,新樂府 七德舞\t美撥亂，陳王業也,白居易,中华书局,1990-01-01,文学,2020-01-01,12.00\r\n"
                   "X2,坏日期,某,某社,1990-13-01,文学,2020-01-01,1.00\r\n"_s.toUtf8());
    Screen* s = previewImport(u"书籍信息"_s, file);
    QVERIFY(rec.messages.isEmpty());
    auto* mapping = child<QTableWidget>(s, "DataGrid2");
    QVERIFY(mapping->isVisible());
    QCOMPARE(mapping->rowCount(), 8);
    QStringList chosen;
    // Builds "file column>library column" for each row. The cast relies on column 1 holding a
    // combo box in every row.
    for (int r = 0; r < mapping->rowCount(); ++r)
        chosen << mapping->item(r, 0)->text() + u'>' + static_cast<QComboBox*>(mapping->cellWidget(r, 1))->currentText();
    QCOMPARE(chosen, QStringList({u"条码号>书籍编号"_s, u"题名>书名"_s, u"责任者>作者"_s, u"出版者>出版社"_s,
                                  u"出版年>出版日期"_s, u"类别>类别"_s, u"入藏日期>登记日期"_s, u"价格>（不导入）"_s}));
    QVERIFY(child<QLabel>(s, "Label3")->text().contains(u"请在“列对应”中"_s));
    // The first preview stops at the proposed mapping; the rows are checked when 预览 is pressed
    // again.
    QVERIFY(!child<QPushButton>(s, "Command2")->isEnabled());

    child<QPushButton>(s, "Command1")->click();
    QVERIFY(rec.messages.isEmpty());
    QCOMPARE(child<QListWidget>(s, "List1")->count(), 1);
    QVERIFY(child<QLabel>(s, "Label3")->text().contains(u"有 1 个字段中的制表符或换行已换成空格"_s));
    auto* skip = child<QPushButton>(s, "Command6");
    QVERIFY(skip->isEnabled());
    QCOMPARE(skip->text(), u"跳过不合格的 1 行并导入其余"_s);
    rec.answers = {true};
    skip->click();
    const QString rejects = lib.dir() + u"/export-不合格.csv"_s;
    // The question first, then the result.
    QCOMPARE(boxes(rec).size(), 2);
    QVERIFY2(boxes(rec).at(1).startsWith(u"P 已导入 1 行到“书籍信息”。"_s), qPrintable(boxes(rec).at(1)));
    QVERIFY2(boxes(rec).at(1).contains(u"不合格的 1 行已连同原因写入“%1”。"_s.arg(QDir::toNativeSeparators(rejects))),
             qPrintable(boxes(rec).at(1)));
    // The rejects keep the header and all the original columns, even the price that is not
    // imported, with the reason added as a last column.
    QCOMPARE(csv::decode(readAll(rejects)).text,
             u"条码号,题名,责任者,出版者,出版年,类别,入藏日期,价格,原因\r\n"
             "X2,坏日期,某,某社,1990-13-01,文学,2020-01-01,1.00,列“出版日期”：“1990-13-01”不是真实的日期\r\n"_s);
    // The tab has become a space in the stored title, and X2 is absent.
    QCOMPARE(lib.dump(u"select 书籍编号, 书名 from 书籍信息"_s), u"X1|新樂府 七德舞 美撥亂，陳王業也"_s);

    // The same header again: the mapping chosen holds, no step to take.
    s->close();
    rec.clear();
    writeAll(file, u"条码号,题名,责任者,出版者,出版年,类别,入藏日期,价格\r\nX3,又一本,某,某社,1991-01-01,文学,2020-01-01,1\r\n"_s.toUtf8());
    Screen* again = previewImport(u"书籍信息"_s, file);
    QVERIFY(rec.messages.isEmpty());
    // Ready after a single preview, where the first file needed two.
    QVERIFY(child<QPushButton>(again, "Command2")->isEnabled());
}

void TestExchangeScreens::guests_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("imports");        // 工具 → 导入… is enabled and the screen opens
    QTest::addColumn<bool>("exportsReaders"); // export offers 读者信息
    QTest::newRow("system") << u"system"_s << true << true;
    QTest::newRow("guest") << u"guest"_s << false << false;
}

// A guest neither imports into a table nor takes the readers' personal data away.
void TestExchangeScreens::guests()
{
    QFETCH(QString, right);
    QFETCH(bool, imports);
    QFETCH(bool, exportsReaders);
    TestLibrary lib;
    MessageRecorder rec;
    // Set before the main form and the screens are created, so that they are built under this
    // right.
    Module1::login_right = right;
    auto* main = new Form1;
    QCOMPARE(main->findChild<QAction*>(u"import_data"_s)->isEnabled(), imports);
    QVERIFY(main->findChild<QAction*>(u"export_data"_s)->isEnabled());

    Screen* in = screens::open(u"frmimport"_s);
    // A refused screen comes back as null, and the box checked next says why.
    QCOMPARE(in != nullptr, imports);
    QCOMPARE(boxes(rec), imports ? QStringList() : QStringList{u"W[图书管理系统] 访客不能导入数据"_s});

    Screen* out = screens::open(u"frmexport"_s);
    QVERIFY(out);
    auto* tables = out->findChild<QComboBox*>(u"Combo1"_s);
    QCOMPARE(tables->findText(u"读者信息"_s) >= 0, exportsReaders);
    // Checked for both rights, so a guest's list must lack the readers without losing the books.
    QVERIFY(tables->findText(u"书籍信息"_s) >= 0);
}

QTEST_MAIN(TestExchangeScreens)
#include "test_exchange_screens.moc"
