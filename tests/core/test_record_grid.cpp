// The record grid over a result set.
#include "recordgrid.h"
#include "statusline.h"
#include "testlibrary.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test fills a library of its own, opens a Recordset on it and binds it to a RecordGrid, then
// compares what the grid shows with what the recordset and the database hold. The later tests use
// openFirst, which leaves rows to be read while the grid is already in use.
class TestRecordGrid : public QObject {
    Q_OBJECT
private slots:
    void bindShowsFieldsInOrder();
    void currentRowFollowsTheGrid();
    void editsAreCheckedAndPending();
    void unbind();
    void largeTableBindsWithoutPerRowWork();
    void columnsFitTheRowsInView_data();
    void columnsFitTheRowsInView();
    void columnsAsTheDelegateMeasures_data();
    void columnsAsTheDelegateMeasures();
    void numbersAlignRight_data();
    void numbersAlignRight();
    void firstScreenThenTheRest();
    void workDuringReading_data();
    void workDuringReading();
};

namespace {
// Numbers run from zero with five digits: 2000 books are B00000 to B01999, so a row's index can be
// read off its number.
void fillBooks(TestLibrary& lib, int n) { lib.addNumberedBooks(n, 5); }
} // namespace

void TestRecordGrid::bindShowsFieldsInOrder()
{
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"书一"_s);
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(u"select * from 书籍信息"_s);
    RecordGrid grid;
    grid.setDataSource(rs);
    QCOMPARE(grid.objectName(), u"DataGrid1"_s);
    QCOMPARE(grid.model()->columnCount(), 8);
    QStringList headers;
    for (int c = 0; c < 8; ++c) headers << grid.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{u"书籍编号"_s, u"书名"_s, u"类别"_s, u"作者"_s, u"出版社"_s, u"出版日期"_s,
                                   u"登记日期"_s, u"是否被借出"_s}));
    QCOMPARE(grid.model()->index(0, 5).data().toString(), u"2001-01-01"_s);
    // Binding alone makes row 0 current; cellText below reads a column of that current row.
    QCOMPARE(grid.bookmark(), std::optional<int>(0));
    QCOMPARE(grid.cellText(7), u"否"_s);
}

void TestRecordGrid::currentRowFollowsTheGrid()
{
    TestLibrary lib;
    for (int i = 1; i <= 3; ++i) lib.addBook(u"B%1"_s.arg(i), u"书"_s);
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(u"select * from 书籍信息"_s);
    RecordGrid grid;
    QSignalSpy spy(&grid, &RecordGrid::currentCellChanged);
    grid.setDataSource(rs);
    QCOMPARE(spy.count(), 1); // binding makes the first row current
    grid.setCurrentIndex(grid.model()->index(2, 1));
    // The grid's current row drives the recordset's position, which deleteRow below relies on to
    // remove B3.
    QCOMPARE(rs->position(), 2);
    QCOMPARE(grid.cellText(0), u"B3"_s);
    grid.setCurrentIndex(grid.model()->index(2, 4)); // another column of the same row
    // One for binding, one for the move to row 2, one for the change of column: the signal follows
    // the cell, not the row.
    QCOMPARE(spy.count(), 3);

    rs->deleteRow();
    grid.refresh();
    QCOMPARE(grid.model()->rowCount(), 2);
    // The deleted row was the last, so the current row falls back to the new last one.
    QCOMPARE(grid.cellText(0), u"B2"_s);
}

void TestRecordGrid::editsAreCheckedAndPending()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"学生"_s, 3, 2);
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(u"select * from 读者类别"_s);
    RecordGrid grid;
    grid.setDataSource(rs);
    QAbstractItemModel* m = grid.model();
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable)); // off until switched on
    // The model itself refuses the write, not only the view through the flags. It does so
    // silently: the count of one message below belongs to the bad number alone.
    QVERIFY(!m->setData(m->index(0, 1), u"9"_s));
    grid.setAllowUpdate(true);
    QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    // A number written as a Chinese character isn't accepted for a numeric column; the user gets
    // one message and the old value stays.
    QVERIFY(!m->setData(m->index(0, 1), u"九"_s));
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QCOMPARE(rec.messages[0].title, msg::defaultTitle());
    QCOMPARE(m->index(0, 1).data().toInt(), 3); // the stored value stays
    // Blanks around a number are ignored.
    QVERIFY(m->setData(m->index(0, 1), u" 9 "_s));
    QCOMPARE(m->index(0, 1).data().toInt(), 9);
    QVERIFY(rs->hasPending());
    QCOMPARE(lib.scalar(u"select 借书数量 from 读者类别"_s).toInt(), 3); // pending until saved
}

void TestRecordGrid::unbind()
{
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"书"_s);
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(u"select * from 书籍信息"_s);
    RecordGrid grid;
    grid.setDataSource(rs);
    grid.setDataSource(nullptr);
    QCOMPARE(grid.model()->rowCount(), 0);
    QVERIFY(!grid.bookmark());
    // Without a current row there is no cell to read, and cellText throws rather than return an
    // empty text.
    QVERIFY_THROWS_EXCEPTION(DbError, grid.cellText(0));
    QCOMPARE(rs.use_count(), 1); // the grid holds it no longer
}

void TestRecordGrid::largeTableBindsWithoutPerRowWork()
{
    TestLibrary lib;
    // One recursive statement makes all 100,000 rows, so filling the table stays cheap beside the
    // binding under test.
    lib.exec(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
             "insert into 书籍信息 select 'B' || i, '书名' || i, '文学', '作者', '出版社', '2001-01-01', "
             "'2020-01-01', '否' from n"_s);
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(u"select * from 书籍信息"_s);
    RecordGrid grid;
    grid.resize(800, 600);
    grid.show();
    // Counted after show(), so that objects made for the empty grid aren't charged to the rows.
    const int childrenBefore = int(grid.findChildren<QObject*>().size());
    grid.setDataSource(rs);
    // grab() forces a paint, here at the top and below at the end, so the count that follows
    // includes whatever painting creates.
    grid.grab();
    grid.scrollToBottom();
    grid.grab();
    QCOMPARE(grid.model()->rowCount(), 100000);
    // With fixed heights the view needn't measure each row to know where it lies.
    QCOMPARE(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // No widget or object per row: the view is virtual.
    QVERIFY(int(grid.findChildren<QObject*>().size()) < childrenBefore + 20);
    // How fast it is, the benchmarks measure.
}

void TestRecordGrid::columnsFitTheRowsInView_data()
{
    QTest::addColumn<int>("longAt"); // the row of the long title
    QTest::addColumn<bool>("cut");   // the title column is at its limit
    QTest::newRow("long title in view") << 0 << true;
    // Row 2999 is the last and lies outside the 400-pixel window, so its title must not widen the
    // column.
    QTest::newRow("long title far below") << 2999 << false;
}

void TestRecordGrid::columnsFitTheRowsInView()
{
    QFETCH(int, longAt);
    QFETCH(bool, cut);
    TestLibrary lib;
    const QString publisher = u"人民文学出版社北京分社"_s;
    // Only row longAt gets the 2000-character title; all others have a one-character title, so the
    // width of column 1 shows whether that row was measured.
    lib.exec(u"with recursive n(i) as (select 0 union all select i + 1 from n where i < 2999) "
             "insert into 书籍信息 select 'B' || i, case when i = ? then ? else '书' end, '文学', '作者', ?, "
             "'2001-01-01', '2020-01-01', '否' from n"_s,
             {longAt, QString(2000, u'长'), publisher});
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(u"select * from 书籍信息"_s);
    RecordGrid grid;
    grid.resize(1400, 400);
    grid.show();
    grid.setDataSource(rs);
    const QFontMetrics fm = grid.fontMetrics();
    QVERIFY(grid.columnWidth(4) > fm.horizontalAdvance(publisher)); // the publisher is not cut
    QVERIFY(grid.columnWidth(7) >= grid.horizontalHeader()->sectionSizeHint(7)); // nor a header
    // The widest a text column may grow is the room for 30 ideographs. The long title in view hits
    // this exactly; otherwise the column stays narrower than six characters.
    const int limit = fm.horizontalAdvance(QString(30, u'字'));
    if (cut) QCOMPARE(grid.columnWidth(1), limit);
    else QVERIFY(grid.columnWidth(1) < fm.horizontalAdvance(u"书名书名书名"_s));
    // The last column takes what is left of the width.
    QCOMPARE(grid.columnViewportPosition(7) + grid.columnWidth(7), grid.viewport()->width());
    // Widths survive a refresh.
    const int before = grid.columnWidth(4);
    grid.refresh();
    QCOMPARE(grid.columnWidth(4), before);
}

namespace {
// Opens the protected initViewItemOption, so the test can ask the grid's own delegate, with the
// grid's own font and style, how wide a cell wants to be.
struct MeasuredGrid : RecordGrid {
    int delegateWidth(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return itemDelegate()->sizeHint(option, index).width();
    }
};
} // namespace

void TestRecordGrid::columnsAsTheDelegateMeasures_data()
{
    // Texts whose width a plain sum of advances gets wrong.
    QTest::addColumn<QString>("title");
    QTest::newRow("ink past the last advance") << u"Tiffany Waffles staff"_s;
    QTest::newRow("ideographs ending in 城") << u"论歌今海城白白与江城"_s;
    // The width is that of the widest line, not of the whole text in one row.
    QTest::newRow("two lines") << u"短\n一行较长的书名一行较长的书名"_s;
    QTest::newRow("trailing spaces") << u"书名书名书名书名   "_s;
    QTest::newRow("tab") << u"Volume\tOne of Three"_s;
    // The emoji is a surrogate pair: two UTF-16 units, one glyph.
    QTest::newRow("emoji last") << u"表情符号的书名😀"_s;
    // The accents are separate characters that add to the length of the text but take no room of
    // their own.
    QTest::newRow("combining marks") << u"Cafe\u0301 de\u0301ja\u0300 vu"_s;
}

void TestRecordGrid::columnsAsTheDelegateMeasures()
{
    QFETCH(QString, title);
    TestLibrary lib;
    lib.exec(u"insert into 书籍信息 values ('B1', ?, '文学', '作者', '出版社', '2001-01-01', '2020-01-01', '否')"_s,
             {title});
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(u"select * from 书籍信息"_s);
    MeasuredGrid grid;
    grid.resize(1400, 400);
    grid.show();
    grid.setDataSource(rs);
    // With a single row the column must be exactly as wide as the larger of its header and that
    // one cell. Equality is wanted: too narrow cuts the text, too wide wastes space.
    const int expected = std::max(grid.horizontalHeader()->sectionSizeHint(1), grid.delegateWidth(grid.model()->index(0, 1)));
    QCOMPARE(grid.columnWidth(1), expected);
}

void TestRecordGrid::numbersAlignRight_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("right");
    QTest::newRow("16-bit number") << u"select * from 读者类别"_s << 1 << true;
    QTest::newRow("text") << u"select * from 读者类别"_s << 0 << false;
    // Identifiers count as numbers too and go to the right, while dates, like text, don't.
    QTest::newRow("automatic number") << u"select * from 借阅信息"_s << 0 << true;
    QTest::newRow("date") << u"select * from 借阅信息"_s << 6 << false;
}

void TestRecordGrid::numbersAlignRight()
{
    QFETCH(QString, sql);
    QFETCH(int, column);
    QFETCH(bool, right);
    TestLibrary lib;
    // Both tables get a row whichever query runs, since the alignment is read from a cell of row
    // 0.
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.exec(u"insert into 借阅信息 values (1, 'R1', '张三', 'B1', '书', '2020-01-01', '2020-01-15')"_s);
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->open(sql);
    RecordGrid grid;
    grid.setDataSource(rs);
    const auto align = Qt::Alignment(grid.model()->index(0, column).data(Qt::TextAlignmentRole).toInt());
    // Tests the one flag only, as the value may also carry a vertical alignment.
    QCOMPARE(bool(align & Qt::AlignRight), right);
}

void TestRecordGrid::firstScreenThenTheRest()
{
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib, 20000);
    auto rs = std::make_shared<Recordset>(lib.conn());
    // Unlike open, this returns with the first block of rows; the rest comes in through the event
    // loop, which the retrying check below keeps running.
    rs->openFirst(u"select * from 书籍信息"_s);
    RecordGrid grid;
    grid.resize(800, 600);
    grid.show();
    grid.setDataSource(rs);
    // Bound and painted with the first rows only; the count says so.
    QCOMPARE(grid.model()->rowCount(), 256);
    QCOMPARE(grid.bookmark(), std::optional<int>(0));
    StatusLine* line = grid.loadingStatus();
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), u"已载入 256 行……"_s);
    // What a screen reader is told must keep up with the visible text.
    QCOMPARE(line->spokenName(), line->text());
    grid.grab();
    QTRY_COMPARE(grid.model()->rowCount(), 20000);
    QVERIFY(!rs->reading());
    QVERIFY(line->isHidden());
    // The line is hidden at the end but keeps the final count, now with a thousands separator.
    QCOMPARE(line->text(), u"已载入全部 20,000 行"_s);
    QCOMPARE(grid.model()->index(19999, 0).data().toString(), u"B19999"_s);
    QCOMPARE(rec.count(), 0);
}

void TestRecordGrid::workDuringReading_data()
{
    QTest::addColumn<QString>("work");
    for (const char* w : {"ctrl+end", "scroll to the end", "delete", "edit and save", "refresh", "unbind and close",
                          "close under the grid", "destroy the grid"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestRecordGrid::workDuringReading()
{
    // What the user or the screen does before the rest is read: the same
    // result as after, nothing lost, no crash and no box.
    QFETCH(QString, work);
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib, 2000);
    auto rs = std::make_shared<Recordset>(lib.conn());
    rs->openFirst(u"select * from 书籍信息"_s);
    auto grid = std::make_unique<RecordGrid>();
    grid->resize(800, 600);
    grid->show();
    grid->setDataSource(rs);
    // Guards the test itself: with all rows already read, none of the cases below would prove
    // anything.
    QVERIFY(rs->reading());
    // The rows expected in the grid at the end; cases that delete or close change it.
    int rows = 2000;
    if (work == u"ctrl+end") {
        grid->setFocus();
        QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
        // The key must reach the true last row, not row 255 of the first block, so the rest has to
        // be read before the jump.
        QCOMPARE(grid->currentIndex().row(), 1999);
        QCOMPARE(grid->cellText(0), u"B01999"_s);
    } else if (work == u"scroll to the end") {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(grid->model()->rowCount() > 256); // the view asked for more at once
    } else if (work == u"delete") {
        grid->setAllowDelete(true);
        grid->setCurrentIndex(grid->model()->index(3, 0));
        QTest::keyClick(grid.get(), Qt::Key_Delete);
        rows = 1999;
        // Row 3 held B00003; after the delete the next book moves up into the same place and
        // becomes current.
        QCOMPARE(grid->cellText(0), u"B00004"_s);
    } else if (work == u"edit and save") {
        grid->setAllowUpdate(true);
        QVERIFY(grid->model()->setData(grid->model()->index(1, 1), u"改过"_s, Qt::EditRole));
        // Saving must work while rows are still coming in, and the edit must reach the table.
        rs->updateBatch();
        QCOMPARE(lib.scalar(u"select 书名 from 书籍信息 where 书籍编号 = 'B00001'"_s).toString(), u"改过"_s);
    } else if (work == u"refresh") {
        grid->refresh();
    } else if (work == u"unbind and close") {
        grid->setDataSource(nullptr);
        rs->close();
        rows = 0;
    } else if (work == u"close under the grid") {
        rs->close();
        rows = 0;
    } else {
        grid.reset();
        QCoreApplication::processEvents();
        // The recordset outlives the grid that was driving the reading and still delivers every
        // row. The checks below need a grid, hence the early return.
        QCOMPARE(rs->rowCount(), 2000);
        QCOMPARE(rec.count(), 0);
        return;
    }
    // Holds for the closed cases too: the model must stop reading rather than wait for rows that
    // never come.
    QTRY_VERIFY(!grid->recordModel()->isReading());
    QCoreApplication::processEvents();
    grid->grab();
    QCOMPARE(grid->model()->rowCount(), rows);
    if (rows) {
        QCOMPARE(rs->rowCount(), rows);
        // The last book is the same after a delete, only one index lower: 1998 instead of 1999.
        QCOMPARE(grid->model()->index(rows - 1, 0).data().toString(), u"B01999"_s);
    }
    // Closing empties the grid, not the table, so zero rows in view still mean 2000 in the
    // database; after the delete there are 1999 in both.
    QCOMPARE(lib.count(u"书籍信息"_s), rows ? rows : 2000);
    QCOMPARE(rec.count(), 0);
}

QTEST_MAIN(TestRecordGrid)
#include "test_record_grid.moc"
