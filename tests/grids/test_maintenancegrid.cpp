// The maintenance grids: the four screens' designs and states, then
// editing, saving, cancelling, deleting and the guest rule on the readers.
#include "maintenancegrid.h"
#include "module1.h"
#include "recordgrid.h"
#include "screens.h"
#include "testlibrary.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "grids_register.h"

using namespace Qt::StringLiterals;

namespace {
struct Opened {
    Screen* screen = nullptr;
    RecordGrid* grid = nullptr;
    QGroupBox* frame1 = nullptr;
    QGroupBox* frame2 = nullptr;
    QPushButton* modify = nullptr;
    QPushButton* del = nullptr;
    QPushButton* update = nullptr;
    QPushButton* cancel = nullptr;

    // "m d u c e": enabled buttons as upper case, grid editing as E.
    QString state() const
    {
        QString s;
        s += modify->isEnabled() ? u'M' : u'm';
        s += del->isEnabled() ? u'D' : u'd';
        s += update->isEnabled() ? u'U' : u'u';
        s += cancel->isEnabled() ? u'C' : u'c';
        s += grid->allowUpdate() ? u'E' : u'e';
        return s;
    }
    QString cell(int row, int col) const { return grid->model()->index(row, col).data().toString(); }
    // Opens a cell editor on (row, col) holding text, and leaves it open.
    void typeInto(int row, int col, const QString& text) const
    {
        const QModelIndex idx = grid->model()->index(row, col);
        grid->setCurrentIndex(idx);
        grid->edit(idx);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(idx));
        QVERIFY2(editor, "no cell editor opened");
        editor->setText(text);
    }
};

Opened openGrid(const QString& name)
{
    Opened o;
    o.screen = screens::open(name);
    if (!o.screen) return o;
    o.grid = o.screen->findChild<RecordGrid*>(u"DataGrid1"_s);
    o.frame1 = o.screen->findChild<QGroupBox*>(u"Frame1"_s);
    o.frame2 = o.screen->findChild<QGroupBox*>(u"Frame2"_s);
    o.modify = o.screen->findChild<QPushButton*>(u"cmdmodify"_s);
    o.del = o.screen->findChild<QPushButton*>(u"cmddel"_s);
    o.update = o.screen->findChild<QPushButton*>(u"cmdupdate"_s);
    o.cancel = o.screen->findChild<QPushButton*>(u"cmdcancel"_s);
    return o;
}

const QString readersSql = u"select 读者姓名, 读者编号, 电话号码, 登记日期, 已借数量 from 读者信息 order by rowid"_s;

void addTwoReaders(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s, 1);
}
const QString twoReadersStored = u"张三|R1|电话|2020-01-01|0\n李四|R2|电话|2020-01-01|1"_s;

} // namespace

class TestMaintenanceGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_grids_screens(); }

    void designAndStates_data();
    void designAndStates();
    void editAndUpdate();
    void editAndCancel();
    void deleteRow_data();
    void deleteRow();
    void refusedValue_data();
    void refusedValue();
    void duplicateKeyOnSave();
    void rowReplacedByAnotherDesk_data();
    void rowReplacedByAnotherDesk();
    void rights_data();
    void rights();
    void closingWithPendingEdits_data();
    void closingWithPendingEdits();
    void openingFailure();
    void bindsManyRowsWithoutRowWidgets();
};

void TestMaintenanceGrid::designAndStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("modify");
    QTest::addColumn<QString>("del");
    QTest::addColumn<QSize>("twips");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("maximizeButton");
    QTest::newRow("book categories") << u"frmmodifybookstyle"_s << u"图书类别管理"_s << QString() << u"修改类别"_s
                                     << u"删除类别"_s << QSize(13665, 9345) << true << true;
    QTest::newRow("books") << u"frmmodifybookinfo"_s << u"图书信息管理"_s << QString() << u"修改信息"_s
                           << u"删除信息"_s << QSize(12375, 9105) << true << true;
    QTest::newRow("reader categories") << u"frmmodifyreaderstyle"_s << u"读者类别"_s << u"读者类别"_s
                                       << u"修改类别"_s << u"删除类别"_s << QSize(9645, 8025) << false << false;
    QTest::newRow("readers") << u"frmreaderinfo"_s << u"读者信息管理"_s << u"读者信息"_s << u"修改信息"_s
                             << u"删除信息"_s << QSize(11715, 8985) << false << false;
}

// Each screen's design, then the state machine on its empty table:
// opened → 取消 → viewing → modify → editing → 更新 → viewing → modify →
// 取消 → viewing, and a refused delete question changes nothing.
void TestMaintenanceGrid::designAndStates()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, frame);
    QFETCH(QString, modify);
    QFETCH(QString, del);
    QFETCH(QSize, twips);
    QFETCH(bool, maximized);
    QFETCH(bool, maximizeButton);

    TestLibrary lib;
    MessageRecorder rec;
    QVERIFY(screens::isRegistered(name));

    const auto& designs = MaintenanceGrid::designs();
    const auto d = std::find_if(designs.begin(), designs.end(), [&](const auto& x) { return x.name == name; });
    QVERIFY(d != designs.end());
    {
        MaintenanceGrid unshown(*d);
        QCOMPARE(unshown.size(), QSize(Screen::twips(twips.width()), Screen::twips(twips.height())));
    }

    Opened o = openGrid(name);
    QVERIFY(o.screen && o.grid && o.frame1 && o.frame2 && o.modify && o.del && o.update && o.cancel);
    QCOMPARE(o.screen->objectName(), name);
    QCOMPARE(o.screen->windowTitle(), caption);
    QCOMPARE(o.frame1->title(), frame);
    QCOMPARE(o.frame2->title(), QString());
    QCOMPARE(o.modify->text(), modify);
    QCOMPARE(o.del->text(), del);
    QCOMPARE(o.update->text(), u"更新"_s);
    QCOMPARE(o.cancel->text(), u"取消"_s);
    QCOMPARE(o.screen->isMaximized(), maximized);
    QCOMPARE(bool(o.screen->windowFlags() & Qt::WindowMaximizeButtonHint), maximizeButton);
    QCOMPARE(o.grid->model()->columnCount(), int(schema::find(d->table)->columns.size()));
    QVERIFY(!o.grid->allowDelete());
    QCOMPARE(screens::open(name), o.screen); // one screen per name

    QCOMPARE(o.state(), u"MDuCe"_s); // opened
    o.cancel->click();
    QCOMPARE(o.state(), u"MDuce"_s); // viewing
    o.modify->click();
    QCOMPARE(o.state(), u"mdUCE"_s); // editing
    o.update->click();                // 更新 on an empty table: nothing saved, still reported
    QCOMPARE(o.state(), u"MDuce"_s);
    QCOMPARE(rec.texts(), QStringList{u"修改成功！"_s});
    QCOMPARE(rec.messages.last().kind, msg::Kind::Warning);
    QCOMPARE(rec.messages.last().title, QString());
    o.modify->click();
    o.cancel->click();
    QCOMPARE(o.state(), u"MDuce"_s);

    rec.clear();
    rec.answers = {false};
    o.del->click();
    QCOMPARE(rec.texts(), QStringList{u"确定要删除吗？"_s});
    QCOMPARE(rec.messages.last().preferred, msg::Default::No); // Enter never deletes
    QCOMPARE(o.state(), u"MDuce"_s);
    QVERIFY(!o.grid->allowDelete());
    QVERIFY(!o.screen->hasUnsavedChanges());
}

// Edits on two rows stay pending until 更新, which saves both, including
// the text still in an open cell editor; the grid keeps showing them.
void TestMaintenanceGrid::editAndUpdate()
{
    TestLibrary lib;
    MessageRecorder rec;
    addTwoReaders(lib);
    Opened o = openGrid(u"frmreaderinfo"_s);
    QVERIFY(o.screen);
    o.modify->click();

    o.typeInto(0, 6, u"010-1234"_s);
    QVERIFY(o.grid->commitEdit());
    o.typeInto(1, 7, u"2021-3-4"_s);
    QVERIFY(o.screen->hasUnsavedChanges());
    QCOMPARE(lib.dump(readersSql), twoReadersStored); // nothing written yet

    o.update->click();
    QCOMPARE(rec.texts(), QStringList{u"修改成功！"_s});
    QCOMPARE(lib.dump(readersSql), u"张三|R1|010-1234|2020-01-01|0\n李四|R2|电话|2021-03-04|1"_s);
    QCOMPARE(o.state(), u"MDuce"_s);
    QCOMPARE(o.cell(0, 6), u"010-1234"_s);
    QCOMPARE(o.cell(1, 7), u"2021-03-04"_s);
    QVERIFY(!o.screen->hasUnsavedChanges());
}

// 取消 drops every pending edit and the open editor's text; the file and
// the grid show the stored values.
void TestMaintenanceGrid::editAndCancel()
{
    TestLibrary lib;
    MessageRecorder rec;
    addTwoReaders(lib);
    Opened o = openGrid(u"frmreaderinfo"_s);
    o.modify->click();
    o.typeInto(0, 0, u"王五"_s);
    QVERIFY(o.grid->commitEdit());
    o.typeInto(1, 8, u"2"_s);
    o.cancel->click();

    QCOMPARE(o.state(), u"MDuce"_s);
    QCOMPARE(rec.count(), 0);
    QCOMPARE(lib.dump(readersSql), twoReadersStored);
    QCOMPARE(o.cell(0, 0), u"张三"_s);
    QCOMPARE(o.cell(1, 8), u"1"_s);
    QVERIFY(!o.screen->hasUnsavedChanges());

    // Nothing comes back on a later save.
    o.modify->click();
    o.update->click();
    QCOMPARE(lib.dump(readersSql), twoReadersStored);
}

void TestMaintenanceGrid::deleteRow_data()
{
    QTest::addColumn<int>("readers");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("yes") << 2 << true << u"张三"_s << QStringList{u"确定要删除吗？"_s, u"成功删除！"_s};
    QTest::newRow("no") << 2 << false << u"张三\n李四"_s << QStringList{u"确定要删除吗？"_s};
    QTest::newRow("empty table") << 0 << true << QString() << QStringList{u"确定要删除吗？"_s, u"没有当前记录"_s};
}

// The selected row alone goes, from the file and the grid; the delete
// switch is off afterwards whatever happened.
void TestMaintenanceGrid::deleteRow()
{
    QFETCH(int, readers);
    QFETCH(bool, yes);
    QFETCH(QString, left);
    QFETCH(QStringList, messages);

    TestLibrary lib;
    MessageRecorder rec;
    if (readers) addTwoReaders(lib);
    Opened o = openGrid(u"frmreaderinfo"_s);
    if (readers) o.grid->setCurrentIndex(o.grid->model()->index(1, 2));
    rec.answers = {yes};
    o.del->click();

    QCOMPARE(rec.texts(), messages);
    QCOMPARE(lib.dump(u"select 读者姓名 from 读者信息 order by rowid"_s), left);
    QCOMPARE(o.grid->model()->rowCount(), int(lib.count(u"读者信息"_s)));
    QVERIFY(!o.grid->allowDelete());
    QCOMPARE(o.state(), u"MDuCe"_s);
    if (messages.size() > 1) {
        const bool failed = readers == 0;
        QCOMPARE(rec.messages.last().kind, failed ? msg::Kind::Plain : msg::Kind::Warning);
        QCOMPARE(rec.messages.last().title, failed ? msg::defaultTitle() : QString());
    }
}

void TestMaintenanceGrid::refusedValue_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::newRow("16-bit: text") << 8 << u"三"_s;
    QTest::newRow("16-bit: out of range") << 8 << u"40000"_s;
    QTest::newRow("date: impossible") << 7 << u"2021-02-30"_s;
    QTest::newRow("text: tab") << 0 << u"张\t三"_s;
    QTest::newRow("text: escape sequence") << 5 << u"\x1b]0;x\x07"_s;
    QTest::newRow("text: lone right-to-left override") << 6 << u"\u202E010"_s;
    QTest::newRow("text: reader number of 65 characters") << 1 << QString(65, u'R');
}

// A refused value left in the editor when 更新 is pressed: its description
// is shown, the cell keeps the stored value, nothing is saved and the
// screen stays in editing.
void TestMaintenanceGrid::refusedValue()
{
    QFETCH(int, col);
    QFETCH(QString, typed);

    TestLibrary lib;
    MessageRecorder rec;
    addTwoReaders(lib);
    Opened o = openGrid(u"frmreaderinfo"_s);
    const QString stored = o.cell(0, col);
    o.modify->click();
    o.typeInto(0, col, typed);
    o.update->click();

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QCOMPARE(rec.messages[0].title, msg::defaultTitle());
    QVERIFY2(rec.messages[0].text.contains(o.grid->model()->headerData(col, Qt::Horizontal).toString()),
             qPrintable(rec.messages[0].text));
    QCOMPARE(o.cell(0, col), stored);
    QCOMPARE(o.state(), u"mdUCE"_s);
    QVERIFY(!o.grid->isEditing());
    QCOMPARE(lib.dump(readersSql), twoReadersStored);
}

// A duplicate reader number saves nothing, not even the sound edit of the
// other row, and the typed values stay for correction.
void TestMaintenanceGrid::duplicateKeyOnSave()
{
    TestLibrary lib;
    MessageRecorder rec;
    addTwoReaders(lib);
    Opened o = openGrid(u"frmreaderinfo"_s);
    o.modify->click();
    o.typeInto(0, 6, u"5550000"_s);
    QVERIFY(o.grid->commitEdit());
    o.typeInto(1, 1, u"R1"_s);
    o.update->click();

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QCOMPARE(rec.messages[0].title, msg::defaultTitle());
    QVERIFY(!rec.messages[0].text.isEmpty());
    QCOMPARE(lib.dump(readersSql), twoReadersStored);
    QCOMPARE(o.state(), u"mdUCE"_s);
    QCOMPARE(o.cell(1, 1), u"R1"_s);
    QCOMPARE(o.cell(0, 6), u"5550000"_s);
    QVERIFY(o.screen->hasUnsavedChanges());

    // Corrected, the same batch saves.
    o.typeInto(1, 1, u"R3"_s);
    rec.clear();
    o.update->click();
    QCOMPARE(rec.texts(), QStringList{u"修改成功！"_s});
    QCOMPARE(lib.dump(u"select 读者编号, 电话号码 from 读者信息 order by rowid"_s), u"R1|5550000\nR3|电话"_s);
}

void TestMaintenanceGrid::rowReplacedByAnotherDesk_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("save") << false;
    QTest::newRow("delete") << true;
}

// Another desk deletes the reader on screen and adds one that takes the
// same rowid. Neither a save nor a delete here touches that new reader;
// the edit stays, and 取消 shows the rows as they are now.
void TestMaintenanceGrid::rowReplacedByAnotherDesk()
{
    QFETCH(bool, remove);
    TestLibrary lib;
    MessageRecorder rec;
    addTwoReaders(lib);
    Opened o = openGrid(u"frmreaderinfo"_s);
    {
        Connection desk;
        desk.open(Connection::workingLibraryText());
        desk.exec(u"delete from 读者信息 where 读者编号 = 'R2'"_s);
        desk.exec(u"insert into 读者信息 values ('王五', 'R9', '女', '学生', '', '', '999', '2022-02-02', 0)"_s);
    }
    const QString stored = lib.dump(readersSql);
    QCOMPARE(stored, u"张三|R1|电话|2020-01-01|0\n王五|R9|999|2022-02-02|0"_s);

    if (remove) {
        o.grid->setCurrentIndex(o.grid->model()->index(1, 2));
        rec.answers = {true};
        o.del->click();
        QCOMPARE(rec.count(), 2);
    } else {
        o.modify->click();
        o.typeInto(1, 6, u"5550000"_s);
        o.update->click();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(o.state(), u"mdUCE"_s);
        QCOMPARE(o.cell(1, 6), u"5550000"_s);
        QVERIFY(o.screen->hasUnsavedChanges());
        QVERIFY2(rec.lastText().contains(u"取消"_s), qPrintable(rec.lastText()));
    }
    QCOMPARE(rec.messages.last().kind, msg::Kind::Plain);
    QVERIFY2(rec.lastText().contains(u"其他用户修改或删除"_s), qPrintable(rec.lastText()));
    QCOMPARE(lib.dump(readersSql), stored);

    if (!remove) o.cancel->click();
    QCOMPARE(o.cell(1, 1), u"R9"_s);
    QCOMPARE(o.cell(1, 6), u"999"_s);
    QVERIFY(!o.screen->hasUnsavedChanges());
}

void TestMaintenanceGrid::rights_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("locked");
    QTest::newRow("guest") << u"guest"_s << true;
    QTest::newRow("Guest") << u"Guest"_s << false;
    QTest::newRow("guest with a space") << u"guest "_s << false;
}

// A guest can select and scroll but nothing changes the table: not the
// buttons, nor typing, F2, Delete or paste in the grid. Any other right,
// after 修改, edits by the same keys.
void TestMaintenanceGrid::rights()
{
    QFETCH(QString, right);
    QFETCH(bool, locked);

    TestLibrary lib;
    MessageRecorder rec;
    addTwoReaders(lib);
    Module1::login_right = right;
    Opened o = openGrid(u"frmreaderinfo"_s);
    QCOMPARE(o.frame2->isEnabled(), !locked);
    for (QPushButton* b : {o.modify, o.del, o.update, o.cancel}) {
        if (locked) QVERIFY(!b->isEnabled());
    }

    o.modify->click();
    o.grid->setFocus();
    o.grid->setCurrentIndex(o.grid->model()->index(1, 0));
    QCOMPARE(o.grid->bookmark(), std::optional<int>(1)); // selecting works for everyone

    QTest::keyClick(o.grid, Qt::Key_Delete);
    QTest::keyClick(o.grid, Qt::Key_X);
    QCOMPARE(o.grid->isEditing(), !locked);
    QVERIFY(o.grid->commitEdit());
    QGuiApplication::clipboard()->setText(u"13900000000"_s);
    o.grid->setCurrentIndex(o.grid->model()->index(1, 6));
    QTest::keySequence(o.grid, QKeySequence::Paste);
    QTest::keyClick(o.grid, Qt::Key_F2);
    QCOMPARE(o.grid->isEditing(), !locked);
    o.grid->discardEdit();
    o.del->click();

    QCOMPARE(lib.count(u"读者信息"_s), 2); // Delete never deletes here
    if (locked) {
        QCOMPARE(o.cell(1, 0), u"李四"_s);
        QCOMPARE(o.cell(1, 6), u"电话"_s);
        QVERIFY(!o.screen->hasUnsavedChanges());
        QCOMPARE(rec.count(), 0);
    } else {
        QCOMPARE(o.cell(1, 0), u"x"_s);
        QCOMPARE(o.cell(1, 6), u"13900000000"_s);
        o.update->click();
    }
    QCOMPARE(lib.dump(u"select 读者姓名, 电话号码 from 读者信息 where 读者编号 = 'R2'"_s),
             locked ? u"李四|电话"_s : u"x|13900000000"_s);
}

void TestMaintenanceGrid::closingWithPendingEdits_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("typedNumber");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("stored");
    QTest::newRow("yes saves") << true << u"R9"_s << true << u"R1|010\nR9|电话"_s;
    QTest::newRow("no drops") << false << u"R9"_s << true << u"R1|电话\nR2|电话"_s;
    QTest::newRow("failed save stays open") << true << u"R1"_s << false << u"R1|电话\nR2|电话"_s;
}

// One edit committed, one still in the editor: closing asks, and Yes saves
// both (or, failing, keeps the screen open), No drops both.
void TestMaintenanceGrid::closingWithPendingEdits()
{
    QFETCH(bool, yes);
    QFETCH(QString, typedNumber);
    QFETCH(bool, closes);
    QFETCH(QString, stored);

    TestLibrary lib;
    MessageRecorder rec;
    addTwoReaders(lib);
    Opened o = openGrid(u"frmreaderinfo"_s);
    o.modify->click();
    o.typeInto(0, 6, u"010"_s);
    QVERIFY(o.grid->commitEdit());
    o.typeInto(1, 1, typedNumber);
    QVERIFY(o.screen->hasUnsavedChanges());

    rec.answers = {yes};
    QCOMPARE(o.screen->close(), closes);
    QCOMPARE(rec.messages.first().kind, msg::Kind::Question);
    QCOMPARE(rec.messages.first().title, QString());
    QCOMPARE(rec.count(), closes ? 1 : 2); // the failure's description
    QCOMPARE(lib.dump(u"select 读者编号, 电话号码 from 读者信息 order by rowid"_s), stored);
    if (!closes) {
        QVERIFY(o.screen->isVisible());
        QVERIFY(o.screen->hasUnsavedChanges());
        QCOMPARE(o.cell(1, 1), u"R1"_s);
    }
}

// A table that cannot be read: the description, and a screen with an
// empty grid whose buttons stay unusable.
void TestMaintenanceGrid::openingFailure()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.exec(u"drop table 图书类别"_s);
    Opened o = openGrid(u"frmmodifybookstyle"_s);
    QVERIFY(o.screen);
    QVERIFY(o.screen->isVisible());
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QCOMPARE(rec.messages[0].title, msg::defaultTitle());
    QCOMPARE(o.grid->model()->rowCount(), 0);
    QVERIFY(!o.frame2->isEnabled());
    QVERIFY(!o.grid->bookmark());
    QVERIFY(o.screen->close());
}

// 100,000 books bind as a model only: the grid holds no more widgets
// than it does over an empty table, and rows are not measured.
void TestMaintenanceGrid::bindsManyRowsWithoutRowWidgets()
{
    TestLibrary lib;
    MessageRecorder rec;
    int emptyWidgets = 0;
    {
        Opened empty = openGrid(u"frmmodifybookinfo"_s);
        emptyWidgets = int(empty.grid->findChildren<QWidget*>().size());
        QVERIFY(empty.screen->close());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (lib.onServer())
        lib.exec(u"insert into 书籍信息 select 'B' || lpad(i::text, 6, '0'), '书' || i, '文学', '作者', '出版社', "
                 "'2001-01-01', '2020-05-06', '否' from generate_series(1, 100000) as i"_s);
    else
        lib.exec(u"insert into 书籍信息 with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
                 "select printf('B%06d', i), '书' || i, '文学', '作者', '出版社', '2001-01-01', '2020-05-06', '否' from n"_s);

    Opened o = openGrid(u"frmmodifybookinfo"_s);
    QVERIFY(o.screen);
    // The first screen is there at once, the rest is read behind it.
    QTRY_COMPARE(o.grid->model()->rowCount(), 100000);
    QCOMPARE(o.grid->bookmark(), std::optional<int>(0));
    o.grid->scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(int(o.grid->findChildren<QWidget*>().size()), emptyWidgets);
    QCOMPARE(o.grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(o.grid->horizontalHeader()->sectionResizeMode(0) != QHeaderView::ResizeToContents);
    QCOMPARE(rec.count(), 0);
}

QTEST_MAIN(TestMaintenanceGrid)
#include "test_maintenancegrid.moc"
