// 打印标签: the screen's choices, its preview, printing and saving as PDF,
// read back cell by cell with zbar.
#include "all_screens.h"
#include "filechooser.h"
#include "form1.h"
#include "frmlabels.h"
#include "labelscan.h"
#include "labelsettings.h"
#include "screens.h"
#include "sheetsdialog.h"
#include "testlibrary.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Twelve books: B01…B10 (文学, B09 and B10 历史) and a long number.
void fixture(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"历史"_s, u"02"_s);
    for (int i = 1; i <= 10; ++i)
        lib.addBook(u"B%1"_s.arg(i, 2, 10, QChar(u'0')), u"书名 %1"_s.arg(i), i >= 9 ? u"历史"_s : u"文学"_s);
    lib.addBook(u"Z-LONG-NUMBER-0000001"_s, u"长编号"_s);
    lib.addReaderCategory(u"学生"_s, 3, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
}

// Searches all descendants of `s` by object name and type. A missing control aborts the whole run
// through qFatal, so callers use the result without a null check.
template <class T>
T* child(QWidget* s, const char* name)
{
    T* c = s->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// Selects by the item's data, the sheet's internal name, and not by the text shown. An unknown
// name gives index -1, which leaves the box with no selection.
void pickSheet(QWidget* s, const QString& name)
{
    auto* sheet = child<QComboBox>(s, "sheet");
    sheet->setCurrentIndex(sheet->findData(name));
}

// Refreshes before reading, so the text belongs to the inputs as they stand at the call and not to
// an earlier state.
QString statusOf(frmlabels* s)
{
    s->refreshPreview();
    return child<QLabel>(s, "status")->text();
}
} // namespace

class TestFrmLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup()
    {
        closeAllWindows();
        filechooser::setHook({});
        frmlabels::setPrinterSetup([](QPrinter&, QWidget*) { return false; });
    }
    void menuOpensItForEveryRight();
    void choicesAndPreview();
    void savePdfFromAStartCell();
    void printCards();
    void refusals();
    void customSheet();
    void closedUnderTheSheetsDialog();
    void openRangeAsksFirst();
};

void TestFrmLabels::menuOpensItForEveryRight()
{
    TestLibrary lib;
    fixture(lib);
    lib.exec(u"insert into 系统管理 values ('clerk', 'pw', 'guest')"_s);
    for (const QString& user : {u"admin"_s, u"clerk"_s}) {
        QVERIFY(logIn(user, user == u"admin"_s ? u"secret"_s : u"pw"_s));
        Form1* main = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Form1*>(w)) main = f;
        QVERIFY(main);
        auto* entry = main->findChild<QAction*>(u"print_labels"_s);
        QVERIFY(entry && entry->isEnabled());
        entry->trigger();
        auto* s = qobject_cast<frmlabels*>(screens::find(u"frmlabels"_s));
        QVERIFY(s);
        QCOMPARE(child<QTabWidget>(s, "tabKind")->tabText(1), u"读者证"_s);
        // Every input is named by its label, and Esc closes the screen.
        for (const char* name : {"bookFrom", "bookTo", "bookCategory", "bookSince", "bookNumbers", "sheet", "start"}) {
            bool named = false;
            for (QLabel* l : s->findChildren<QLabel*>()) named = named || l->buddy() == child<QWidget>(s, name);
            QVERIFY2(named, name);
        }
        QTest::keyClick(s, Qt::Key_Escape);
        QTRY_VERIFY(!screens::find(u"frmlabels"_s));
        closeAllWindows();
    }
}

void TestFrmLabels::choicesAndPreview()
{
    TestLibrary lib;
    fixture(lib);
    auto* s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    QVERIFY(s);
    QCOMPARE(child<QComboBox>(s, "sheet")->currentData().toString(), u"a4-21"_s);
    QVERIFY2(statusOf(s).startsWith(u"将打印 11 个标签，用 1 张标签纸。"_s), qPrintable(statusOf(s)));

    child<QComboBox>(s, "bookCategory")->setCurrentText(u"历史"_s);
    QVERIFY2(statusOf(s).startsWith(u"将打印 2 个标签"_s), qPrintable(statusOf(s)));
    child<QComboBox>(s, "bookCategory")->setCurrentIndex(0);
    type(child<QLineEdit>(s, "bookFrom"), u"B03"_s);
    type(child<QLineEdit>(s, "bookTo"), u"B05"_s);
    QCOMPARE(statusOf(s), u"将打印 3 个标签，用 1 张标签纸。"_s);
    type(child<QLineEdit>(s, "bookSince"), u"2026-02-30"_s);
    QVERIFY2(statusOf(s).contains(u"登记日期“2026-02-30”不正确"_s), qPrintable(statusOf(s)));
    child<QLineEdit>(s, "bookSince")->clear();

    // From cell 20 of a4-21 three labels take two sheets; the spin box
    // follows the sheet's size.
    child<QSpinBox>(s, "start")->setValue(20);
    QCOMPARE(statusOf(s), u"将打印 3 个标签，用 2 张标签纸。"_s);
    pickSheet(s, u"card-10"_s);
    QCOMPARE(child<QSpinBox>(s, "start")->maximum(), 10);
    QCOMPARE(child<QSpinBox>(s, "start")->value(), 10);

    // A list with a number that is no book names it.
    child<QLineEdit>(s, "bookFrom")->clear();
    child<QLineEdit>(s, "bookTo")->clear();
    child<QPlainTextEdit>(s, "bookNumbers")->setPlainText(u"B02\nX9\nB01\n"_s);
    QCOMPARE(statusOf(s), u"将打印 2 个标签，用 2 张标签纸。名单中这些编号没有找到：X9。"_s);

    // The preview is the first sheet as printed: cell 10 holds B01 (B02 goes on the second).
    const QImage page = s->findChild<LabelPreview*>(u"preview"_s)->render(300 / 25.4);
    QTemporaryDir dir;
    const QString png = dir.filePath(u"cell.png"_s);
    const QRectF cell = sheets::find(u"card-10"_s)->cell(10);
    QVERIFY(page.copy(QRectF(cell.topLeft() * (300 / 25.4), cell.size() * (300 / 25.4)).toRect()).save(png));
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"-q"_s, u"--raw"_s, png});
    QVERIFY(zbar.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), u"B01"_s);
}

void TestFrmLabels::savePdfFromAStartCell()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    auto* s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    pickSheet(s, u"a4-40"_s);
    child<QSpinBox>(s, "start")->setValue(37);
    type(child<QLineEdit>(s, "bookTo"), u"B06"_s);
    const QString pdf = lib.dir() + u"/labels.pdf"_s;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return pdf; });
    child<QPushButton>(s, "cmdPdf")->click();
    QCOMPARE(boxes(rec), QStringList{u"P 已把 6 个标签印在 2 张标签纸上，存为“%1”。"_s.arg(pdf)});
    const sheets::Sheet sheet = *sheets::find(u"a4-40"_s);
    QCOMPARE(labelscan::decodeCells(pdf, sheet),
             labelscan::expectedCells({u"B01"_s, u"B02"_s, u"B03"_s, u"B04"_s, u"B05"_s, u"B06"_s}, sheet, 37));

    // The sheet is remembered, and the next run starts on the cell after
    // the last one used (37–40, then 1–2 of the second sheet), never on a
    // used one.
    s->close();
    QTRY_VERIFY(!screens::find(u"frmlabels"_s));
    s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    QCOMPARE(child<QComboBox>(s, "sheet")->currentData().toString(), u"a4-40"_s);
    QCOMPARE(child<QSpinBox>(s, "start")->value(), 3);
    QCOMPARE(labelsettings::resume(lib.conn(), false).start, 3); // where 编目's 打印书标 prints
}

void TestFrmLabels::printCards()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    const QString pdf = lib.dir() + u"/printed.pdf"_s;
    frmlabels::setPrinterSetup([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    auto* s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    child<QTabWidget>(s, "tabKind")->setCurrentIndex(1);
    QCOMPARE(child<QComboBox>(s, "sheet")->currentData().toString(), u"card-10"_s);
    child<QSpinBox>(s, "start")->setValue(2);
    child<QPushButton>(s, "cmdPrint")->click();
    QCOMPARE(boxes(rec), QStringList{u"P 已把 2 个读者证送到打印机，共 1 张标签纸。"_s});
    const sheets::Sheet sheet = *sheets::find(u"card-10"_s);
    QCOMPARE(labelscan::decodeCells(pdf, sheet), labelscan::expectedCells({u"R1"_s, u"R2"_s}, sheet, 2));
}

void TestFrmLabels::refusals()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    const QString pdf = lib.dir() + u"/labels.pdf"_s;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return pdf; });
    auto* s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));

    // A number too long for the sheet: nothing printed, the number named.
    pickSheet(s, u"a4-65"_s);
    child<QPushButton>(s, "cmdPdf")->click();
    QCOMPARE(rec.count(), 1);
    QVERIFY2(rec.lastText().contains(u"“Z-LONG-NUMBER-0000001”太长"_s), qPrintable(rec.lastText()));
    QVERIFY(!QFile::exists(pdf));

    // Unknown listed numbers: asked first; No prints nothing, Yes the rest.
    pickSheet(s, u"a4-21"_s);
    child<QPlainTextEdit>(s, "bookNumbers")->setPlainText(u"B01\nX9"_s);
    rec.clear();
    rec.answers = {false};
    child<QPushButton>(s, "cmdPdf")->click();
    QCOMPARE(boxes(rec), QStringList{u"Q 名单中有 1 个编号没有找到：X9。\n要打印其余的 1 个吗？"_s});
    QVERIFY(!QFile::exists(pdf));
    rec.clear();
    rec.answers = {true};
    child<QPushButton>(s, "cmdPdf")->click();
    QCOMPARE(rec.count(), 2);
    QVERIFY(QFile::exists(pdf));

    // Nothing chosen: said in a box, no file.
    QVERIFY(QFile::remove(pdf));
    child<QPlainTextEdit>(s, "bookNumbers")->setPlainText(u"X9"_s);
    rec.clear();
    child<QPushButton>(s, "cmdPdf")->click();
    QCOMPARE(boxes(rec), QStringList{u"P[图书管理系统] 名单中的编号都不是图书的编号：X9。没有打印任何标签。"_s});
    QVERIFY(!QFile::exists(pdf));
}

void TestFrmLabels::customSheet()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    auto* s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    // The dialog is modal: it is filled in once it shows.
    QTimer::singleShot(0, s, [&] {
        auto* d = s->findChild<sheetsdialog*>();
        QVERIFY(d);
        auto set = [d](const char* name, double v) { child<QDoubleSpinBox>(d, name)->setValue(v); };
        // A built-in name is refused, a new one saved.
        child<QComboBox>(d, "name")->setEditText(u"a4-21"_s);
        child<QPushButton>(d, "cmdSave")->click();
        child<QComboBox>(d, "name")->setEditText(u"小标签"_s);
        set("paperWidth", 100);
        set("paperHeight", 150);
        child<QSpinBox>(d, "columns")->setValue(2);
        child<QSpinBox>(d, "rows")->setValue(3);
        set("labelWidth", 45);
        set("labelHeight", 40);
        set("left", 3);
        set("top", 5);
        set("hPitch", 49);
        set("vPitch", 45);
        set("offsetX", 0.5);
        child<QPushButton>(d, "cmdSave")->click();
        child<QPushButton>(d, "cmdClose")->click();
    });
    child<QPushButton>(s, "cmdSheets")->click();
    QCOMPARE(boxes(rec), (QStringList{u"P[图书管理系统] “a4-21”是内置的标签纸，不能修改；请换一个名字"_s,
                                      u"P 已保存标签纸“小标签”。"_s}));
    QCOMPARE(child<QComboBox>(s, "sheet")->currentData().toString(), u"小标签"_s);
    // Six cells a sheet; the long number needs a wider label, and the preview says so.
    QVERIFY2(statusOf(s).startsWith(u"将打印 11 个标签，用 2 张标签纸。编号“Z-LONG-NUMBER-0000001”太长"_s), qPrintable(statusOf(s)));
    QCOMPARE(lib.dump(u"select 值 from 系统设置 where 名称 = '标签纸：小标签'"_s),
             u"100 150 2 3 45 40 3 5 49 45 0.5 0"_s);
}

// The screen closed while its 自定义标签纸 dialog is open (as a screen reader
// can close a window the dialog blocks), then the dialog: the screen closes
// once the dialog has, and nothing is freed twice.
void TestFrmLabels::closedUnderTheSheetsDialog()
{
    TestLibrary lib;
    fixture(lib);
    QPointer<frmlabels> s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    QVERIFY(s);
    bool closedMeanwhile = true;
    QTimer::singleShot(0, s, [&] {
        QPointer<sheetsdialog> d = s->findChild<sheetsdialog*>();
        QVERIFY(d);
        closedMeanwhile = s->close();
        // A deletion asked for runs now (the dialog's loop would run it soon).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (d) child<QPushButton>(d, "cmdClose")->click();
    });
    child<QPushButton>(s, "cmdSheets")->click();
    QVERIFY(!closedMeanwhile);
    QVERIFY(s); // the handler ran to its end on a live screen
    QTRY_VERIFY(!s);
}

// A range with a start and no end runs to the last number: over more than
// one sheet it is asked about first, with the counts; Enter in the boxes
// never prints.
void TestFrmLabels::openRangeAsksFirst()
{
    TestLibrary lib;
    fixture(lib);
    lib.exec(u"delete from 书籍信息 where 书籍编号 = 'Z-LONG-NUMBER-0000001'"_s); // fits every label
    MessageRecorder rec;
    int asked = 0;
    frmlabels::setPrinterSetup([&](QPrinter&, QWidget*) {
        ++asked;
        return false;
    });
    auto* s = qobject_cast<frmlabels*>(screens::open(u"frmlabels"_s));
    s->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s));
    QString chosen;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString& suggested) {
        chosen = suggested;
        return QString(); // cancelled
    });
    child<QSpinBox>(s, "start")->setValue(20);
    auto* from = child<QLineEdit>(s, "bookFrom");
    type(from, u"B01"_s);
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Return);
    QCOMPARE(asked, 0);
    QCOMPARE(boxes(rec), QStringList{});
    rec.answers = {false};
    child<QPushButton>(s, "cmdPrint")->click();
    QCOMPARE(boxes(rec), QStringList{u"Q 编号从“B01”起没有写“到”：将打印 10 个标签，用 2 张标签纸。\n要全部打印吗？"_s});
    QCOMPARE(asked, 0);
    rec.clear();
    rec.answers = {true};
    QTest::keyClick(from, Qt::Key_S, Qt::ControlModifier); // 存为 PDF…
    QCOMPARE(rec.count(), 1);
    QCOMPARE(chosen, u"图书标签.pdf"_s);
    // Within one sheet, or with its end given, it is not asked.
    rec.clear();
    child<QSpinBox>(s, "start")->setValue(1);
    child<QPushButton>(s, "cmdPrint")->click();
    type(child<QLineEdit>(s, "bookTo"), u"B09"_s);
    child<QSpinBox>(s, "start")->setValue(20);
    child<QPushButton>(s, "cmdPrint")->click();
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(asked, 2);
}

QTEST_MAIN(TestFrmLabels)
#include "test_frmlabels.moc"
