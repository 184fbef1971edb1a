// Labels and reader cards printed to PDF and read back with a scanner's
// eyes, and the choice of books and readers they are printed for.
#include "bookdetails.h"
#include "books.h"
#include "labels.h"
#include "labelscan.h"
#include "labelsource.h"
#include "testlibrary.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

using labels::Label;

namespace {
// Ends the whole run on an unknown name, since a function returning a value can't use QVERIFY,
// which leaves by a bare return.
sheets::Sheet sheet(const QString& name)
{
    auto s = sheets::find(name);
    if (!s) qFatal("no sheet %s", qPrintable(name));
    return *s;
}

// The source keeps a reference to the vector, so the vector must outlive the run. Its index starts
// at 0 and only moves forward, so each run needs a fresh source. At the end it returns false and
// leaves the label untouched.
labels::Source from(const std::vector<Label>& all)
{
    return [&all, i = size_t(0)](Label& l) mutable {
        if (i >= all.size()) return false;
        l = all[i++];
        return true;
    };
}

// The fields are filled by position, so this depends on the order of Label's members. The code is
// appended to the title, which gives labels with different numbers different titles.
std::vector<Label> bookLabels(const QStringList& codes, const QString& title, const QString& library = {})
{
    std::vector<Label> out;
    for (const QString& c : codes) out.push_back({Label::Book, library, c, title + c, {}, {}, {}, {}, {}, {}});
    return out;
}

// Counts from 1 and pads with zeros: prefix B, count 21 and width 4 give B0001 to B0021. A number
// wider than the width is kept whole, not cut.
QStringList numbered(const QString& prefix, int count, int width)
{
    QStringList out;
    for (int i = 1; i <= count; ++i) out << prefix + QString::number(i).rightJustified(width, u'0');
    return out;
}

// Keeps order and duplicates, so comparing the result checks the sorting and the removal of
// repeats as well as the choice.
QStringList codesOf(const labelsource::Selection& s)
{
    QStringList out;
    for (const Label& l : s.labels) out << l.code;
    return out;
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data only supplies rows to its
// namesake, which fetches the columns by name and type, so the two must be changed together.
class TestLabels : public QObject {
    Q_OBJECT
private slots:
    void eachCellHoldsItsOwnNumber_data();
    void eachCellHoldsItsOwnNumber();
    void refusedRunLeavesNoFile_data();
    void refusedRunLeavesNoFile();
    void existingNameIsNeverWritten();
    void builtInSheetsFitTheirPaper();
    void customSheetText();
    void offsetsKeepLabelsOnThePaper_data();
    void offsetsKeepLabelsOnThePaper();
    void choosingBooks_data();
    void choosingBooks();
    void unknownListedNumbers();
    void choosingReaders();
    void callNumberFromTheDetails();
    void shelfOrder();
};

void TestLabels::eachCellHoldsItsOwnNumber_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("cards");
    QTest::addColumn<int>("sheets");

    // Exactly full: 21 labels from cell 1 end in cell 21, and no empty second sheet may follow.
    QTest::newRow("a4-21, a full sheet, Chinese titles") << u"a4-21"_s << 1 << numbered(u"B"_s, 21, 4) << false << 1;
    // The run turns the sheet in its middle: the second sheet starts at cell 1.
    QTest::newRow("a4-65 from cell 60 onto a second sheet")
        << u"a4-65"_s << 60 << numbered(u""_s, 10, 6) << false << 2;
    // Ends on the last cell without turning the sheet: 38, 39, 40.
    QTest::newRow("a4-40 from cell 38, three labels") << u"a4-40"_s << 38 << numbered(u"X-"_s, 3, 3) << false << 1;
    // Long numbers on the sheet wide enough for them.
    QTest::newRow("a4-24, long numbers")
        << u"a4-24"_s << 2 << QStringList{u"LIB-2026-000000001"_s, u"lib/2026/a+b.c%2"_s, u"ABCDEFGHIJKLMNOP"_s}
        << false << 1;
    // With ten cells to a sheet, cells 4 to 10 take seven cards and the eighth opens a second
    // sheet.
    QTest::newRow("card-10 reader cards from cell 4") << u"card-10"_s << 4 << numbered(u"R"_s, 8, 5) << true << 2;
}

// Prints a run, then decodes the barcodes from the PDF cell by cell. A label in the wrong cell
// fails even when the counts are right.
void TestLabels::eachCellHoldsItsOwnNumber()
{
    QFETCH(QString, sheet);
    QFETCH(int, start);
    QFETCH(QStringList, codes);
    QFETCH(bool, cards);
    QFETCH(int, sheets);
    // The fetched variables hide the helper's name, hence the leading ::. The namespace sheets
    // stays reachable beside the int of that name, because a lookup before :: ignores variables.
    const sheets::Sheet s = ::sheet(sheet);
    std::vector<Label> all;
    if (cards) {
        for (const QString& c : codes)
            all.push_back({Label::Card, u"朝阳区第一图书馆"_s, c, {}, {}, u"张三丰"_s, u"学生"_s, u"2026-09-01"_s, {}, {}});
    } else {
        all = bookLabels(codes, u"红楼梦（脂砚斋重评石头记）第一卷·程甲本影印"_s, u"朝阳区第一图书馆"_s);
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"labels.pdf"_s);
    const labels::Result r = labels::writePdf(pdf, s, start, from(all));
    QCOMPARE(r.labels, qint64(codes.size()));
    QCOMPARE(r.sheets, sheets);
    // The count worked out beforehand must agree with what the run reported. Ten labels from cell
    // 60 of 65 fill six cells and leave four for a second sheet.
    QCOMPARE(labels::sheetsFor(s, start, codes.size()), sheets);
    QCOMPARE(labelscan::decodeCells(pdf, s), labelscan::expectedCells(codes, s, start));
}

void TestLabels::refusedRunLeavesNoFile_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("message");

    const QStringList ok = numbered(u"B"_s, 3, 4);
    // Cells are numbered from 1, so 0 is already outside the sheet.
    QTest::newRow("start 0") << u"a4-21"_s << 0 << ok << u"起始位置 0"_s;
    // One past the last cell; the message has to give the allowed range.
    QTest::newRow("start beyond the sheet") << u"a4-21"_s << 22 << ok << u"1 到 21"_s;
    // Fits on a4-24 (above) but would need bars under 0.25 mm here; the
    // refusal comes after two good labels, and those are not kept either.
    QTest::newRow("a number too long for the sheet")
        << u"a4-65"_s << 1 << (ok + QStringList{u"LIB-2026-000000001"_s}) << u"“LIB-2026-000000001”太长"_s;
    // The first number is good, so the message must pick out the second one and name the first
    // character in it that can't be encoded.
    QTest::newRow("a number no barcode can hold") << u"a4-21"_s << 1 << QStringList{u"B001"_s, u"图书01"_s}
                                                  << u"编号“图书01”含有条码无法表示的字符“图”"_s;
    QTest::newRow("an empty number") << u"a4-21"_s << 1 << QStringList{QString()} << u"编号为空"_s;
}

// Each row must end in a DbError whose text contains the expected piece, and the directory must be
// empty afterwards.
void TestLabels::refusedRunLeavesNoFile()
{
    QFETCH(QString, sheet);
    QFETCH(int, start);
    QFETCH(QStringList, codes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const auto all = bookLabels(codes, u"书"_s);
    try {
        labels::writePdf(dir.filePath(u"out.pdf"_s), ::sheet(sheet), start, from(all));
        // Reached only if writePdf returned normally. QFAIL records the failure and leaves the
        // function, so the directory check is skipped.
        QFAIL("the run was not refused");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    }
    // Hidden entries are listed too, so a temporary file left under a dotted name would also fail
    // the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

}

// Tries two taken names, a regular file and a link to nothing. Both must be refused with their own
// message, and the directory must stay as it was.
void TestLabels::existingNameIsNeverWritten()
{
    QTemporaryDir dir;
    QFile old(dir.filePath(u"old.pdf"_s));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep");
    old.close();
    // The link dangles on purpose. QFile::exists follows links and reports false for this one, so
    // a plain existence check would take the name for free.
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u"link.pdf"_s)));
    const auto good = bookLabels(numbered(u"B"_s, 2, 4), u"书"_s);
    const std::pair<QString, QString> cases[] = {{u"old.pdf"_s, u"已经存在"_s}, {u"link.pdf"_s, u"符号链接"_s}};
    for (const auto& [name, message] : cases) {
        try {
            labels::writePdf(dir.filePath(name), ::sheet(u"a4-21"_s), 1, from(good));
            QFAIL("an existing name was written");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
        }
    }
    QCOMPARE(fileBytes(dir.filePath(u"old.pdf"_s)), QByteArray("keep"));
    // A file here would mean the run had written through the link to its target.
    QVERIFY(!QFile::exists(dir.filePath(u"nowhere"_s)));
    // QDir::System is needed for the dangling link to be listed. The two entries are old.pdf and
    // link.pdf, so nothing else was left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(), 2);
}

void TestLabels::builtInSheetsFitTheirPaper()
{
    // The figures as the sheets are sold: a last label's far edge in mm.
    const QHash<QString, QPointF> far = {{u"a4-21"_s, {202.7, 281.85}}, {u"a4-24"_s, {210, 296.5}},
                                         {u"a4-40"_s, {210, 297}},      {u"a4-65"_s, {205.2, 286.3}},
                                         {u"card-10"_s, {195.6, 287.5}}, {u"a4-cards"_s, {195.6, 287.5}}};
    // Makes a newly added sheet fail until its figures are in the table. A renamed one fails
    // below, because looking up a missing key in the const hash yields the point (0, 0).
    QCOMPARE(sheets::builtIn().size(), size_t(far.size()));
    for (const sheets::Sheet& s : sheets::builtIn()) {
        QVERIFY2(s.problem().isEmpty(), qPrintable(s.name + s.problem()));
        // Cells count from 1, so cells() is itself the number of the last one, whose right and
        // bottom edges lie farthest out.
        const QRectF last = s.cell(s.cells());
        QVERIFY2(qAbs(last.right() - far[s.name].x()) < 1e-6 && qAbs(last.bottom() - far[s.name].y()) < 1e-6,
                 qPrintable(s.name));
    }
}

void TestLabels::offsetsKeepLabelsOnThePaper_data()
{
    // 100 × 150 mm paper, 2 × 3 labels of 45 × 40 from (3, 5), pitch 49 × 45:
    // 3 mm to spare on the right, 15 below; the printer's offsets added.
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("offsetY");
    QTest::addColumn<QString>("problem"); // empty: prints
    QTest::newRow("none") << 0.0 << 0.0 << "";
    // Both shifts use up the margin exactly: the left edge lands on 0, and the bottom edge on 5 +
    // 2 × 45 + 40 + 15 = 150. Touching the paper's edge is allowed.
    QTest::newRow("within the margins") << -3.0 << 15.0 << "";
    QTest::newRow("off the left") << -3.5 << 0.0 << u"标签超出了纸张的左边（加上打印偏移后）"_s;
    QTest::newRow("off the top") << 0.0 << -5.5 << u"标签超出了纸张的上边（加上打印偏移后）"_s;
    // The right edge is 3 + 49 + 45 = 97 without an offset, so 3.5 takes it to 100.5 on 100 mm
    // paper.
    QTest::newRow("off the right") << 3.5 << 0.0 << u"标签超出了纸张的右边（加上打印偏移后）"_s;
    QTest::newRow("off the bottom") << 0.0 << 15.5 << u"标签超出了纸张的下边（加上打印偏移后）"_s;
    // Both the right edge (117 of 100) and the bottom edge (155 of 150) are over; the message
    // expected is the one for the right.
    QTest::newRow("every label off the paper") << 20.0 << 20.0 << u"标签超出了纸张的右边（加上打印偏移后）"_s;
}

void TestLabels::offsetsKeepLabelsOnThePaper()
{
    QFETCH(double, offsetX);
    QFETCH(double, offsetY);
    QFETCH(QString, problem);
    // Parsed with zero offsets, which are set afterwards: parse itself refuses a sheet that its
    // offsets push off the paper, so the bad rows could not be built from text.
    sheets::Sheet s = sheets::parse(u"小标签"_s, u"100 150 2 3 45 40 3 5 49 45 0 0"_s);
    s.offsetX = offsetX;
    s.offsetY = offsetY;
    QCOMPARE(s.problem(), problem);
    // Refused when stored and when printed; no file is left.
    QTemporaryDir dir;
    const auto all = bookLabels({u"B1"_s}, u"书"_s);
    if (problem.isEmpty()) {
        // A sheet that prints must also survive being stored as text and read back unchanged,
        // offsets included.
        QCOMPARE(sheets::parse(u"小标签"_s, sheets::format(s)), s);
        QCOMPARE(labels::writePdf(dir.filePath(u"out.pdf"_s), s, 1, from(all)).labels, 1);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(DbError, sheets::parse(u"小标签"_s, sheets::format(s)));
    try {
        labels::writePdf(dir.filePath(u"out.pdf"_s), s, 1, from(all));
        QFAIL("a sheet off its paper was printed");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(problem), qPrintable(e.description()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The text holds twelve figures in pairs: paper size, columns and rows, label size, first label's
// position, pitch, and printer offset.
void TestLabels::customSheetText()
{
    sheets::Sheet s = sheets::parse(u"小标签"_s, u"100 150 2 3 45 40 3 5 49 45 0.5 -0.3"_s);
    QCOMPARE(s.cells(), 6);
    // Cells run row by row. With two columns, cell 4 is the second in the second row, so one pitch
    // is added each way: x = 52.5, y = 49.7.
    QCOMPARE(s.cell(4), QRectF(3 + 49 + 0.5, 5 + 45 - 0.3, 45, 40));
    QCOMPARE(sheets::parse(u"小标签"_s, sheets::format(s)), s);
    QCOMPARE(sheets::find(u"小标签"_s, {s}), std::optional<sheets::Sheet>(s));
    // In turn: eleven figures instead of twelve, a fractional column count, a pitch of 40 under
    // labels 45 wide, three columns reaching 3 + 2 × 49 + 45 = 146 on 100 mm paper, and an offset
    // that is not a number.
    for (const QString& bad : {u"100 150 2 3 45 40 3 5 49 45 0.5"_s, u"100 150 2.5 3 45 40 3 5 49 45 0 0"_s,
                               u"100 150 2 3 45 40 3 5 40 45 0 0"_s, u"100 150 3 3 45 40 3 5 49 45 0 0"_s,
                               u"100 150 2 3 45 40 3 5 49 45 nan 0"_s})
        QVERIFY_THROWS_EXCEPTION(DbError, sheets::parse(u"x"_s, bad));
}

void TestLabels::choosingBooks_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("everything") << QString() << QString() << QString() << QString() << QString()
                                << QStringList{u"A10"_s, u"A2"_s, u"A9"_s, u"B1"_s, u"b1"_s};
    // Text order: A10 sorts before A2.
    QTest::newRow("range") << u"A10"_s << u"A9"_s << QString() << QString() << QString()
                           << QStringList{u"A10"_s, u"A2"_s, u"A9"_s};
    // An empty end leaves the range open. Comparison is by character code, so b1 comes after B1
    // and is still past the start B.
    QTest::newRow("open range") << u"B"_s << QString() << QString() << QString() << QString()
                                << QStringList{u"B1"_s, u"b1"_s};
    QTest::newRow("category") << QString() << QString() << u"历史"_s << QString() << QString()
                              << QStringList{u"A9"_s, u"B1"_s};
    // The date itself counts: A2, registered on that very day, is in, while A9 from the day before
    // is out.
    QTest::newRow("registered since") << QString() << QString() << QString() << u"2026-03-01"_s << QString()
                                      << QStringList{u"A2"_s, u"B1"_s};
    // Spaces, blank lines and Windows line ends are dropped, A2 is taken once, and the result is
    // in number order, not list order.
    QTest::newRow("list, scanned twice and out of order")
        << QString() << QString() << QString() << QString() << u"b1\r\n A2 \nA10\nA2\n\n"_s
        << QStringList{u"A10"_s, u"A2"_s, u"b1"_s};
    // The conditions are joined by "and": of the three listed, A9 was registered too early and A2
    // has the wrong category. Commas separate numbers as well as line ends do.
    QTest::newRow("all of them") << u"A"_s << u"B9"_s << u"历史"_s << u"2026-03-01"_s << u"A9,B1,A2"_s
                                 << QStringList{u"B1"_s};
}

void TestLabels::choosingBooks()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, category);
    QFETCH(QString, since);
    QFETCH(QString, list);
    QFETCH(QStringList, codes);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"历史"_s, u"02"_s);
    const struct { const char16_t* no; const char16_t* cat; const char* registered; } books[] = {
        {u"A2", u"文学", "2026-03-01"}, {u"A10", u"文学", "2025-12-31"}, {u"A9", u"历史", "2026-02-28"},
        {u"B1", u"历史", "2026-05-05"}, {u"b1", u"文学", "2020-01-01"}};
    for (const auto& b : books) {
        lib.addBook(QString::fromUtf16(b.no), u"书名"_s, QString::fromUtf16(b.cat));
        // Sets the registration date directly in the table, since the rows that filter by date
        // depend on these exact days.
        lib.exec(u"update 书籍信息 set 登记日期 = ? where 书籍编号 = ?"_s,
                 {QString::fromLatin1(b.registered), QString::fromUtf16(b.no)});
    }
    labelsource::Choice c;
    c.from = from;
    c.to = to;
    c.category = category;
    // Without a date the field keeps its default, which the other rows show to mean no limit.
    if (!since.isEmpty()) c.since = QDate::fromString(since, Qt::ISODate);
    c.numbers = labelsource::parseNumbers(list);
    const auto s = labelsource::books(lib.conn(), c, u"馆名"_s);
    QCOMPARE(codesOf(s), codes);
    // front() relies on the comparison above, which leaves the test on a mismatch; every row
    // expects at least one code.
    QCOMPARE(s.labels.front().title, u"书名"_s);
    QCOMPARE(s.labels.front().library, u"馆名"_s);

    // The same choice narrowed to nothing is refused.
    c.category = u"没有这个类别"_s;
    QVERIFY_THROWS_EXCEPTION(DbError, labelsource::books(lib.conn(), c, {}));
}

void TestLabels::unknownListedNumbers()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"A1"_s, u"书"_s);
    lib.addBook(u"A2"_s, u"书"_s);
    labelsource::Choice c;
    c.numbers = labelsource::parseNumbers(u"A2\nZ9\nA1\n图书7"_s);
    try {
        labelsource::books(lib.conn(), c, {});
        QFAIL("unknown numbers were not refused");
    } catch (const DbError& e) {
        // The refusal names all the unknown numbers together, in the order they were listed, not
        // just the first.
        QVERIFY2(e.description().contains(u"Z9、图书7"_s), qPrintable(e.description()));
    }
    c.skipUnknown = true;
    const auto s = labelsource::books(lib.conn(), c, {});
    // When skipping, the known numbers are still sorted, and the unknown ones are handed back so a
    // caller can report them.
    QCOMPARE(codesOf(s), (QStringList{u"A1"_s, u"A2"_s}));
    QCOMPARE(s.unknown, (QStringList{u"Z9"_s, u"图书7"_s}));
    // A list of nothing but unknown numbers prints nothing, even when skipping.
    c.numbers = {u"Z9"_s};
    QVERIFY_THROWS_EXCEPTION(DbError, labelsource::books(lib.conn(), c, {}));
}

void TestLabels::choosingReaders()
{
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 3, 4);
    lib.addReaderCategory(u"教师"_s, 5, 8);
    lib.addReader(u"R2"_s, u"李四"_s, u"教师"_s);
    // R1 is added after R2, so the expected order can't come from the order of insertion.
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R3"_s, u"王五"_s, u"学生"_s);
    labelsource::Choice c;
    c.category = u"学生"_s;
    auto s = labelsource::readers(lib.conn(), c, u"馆"_s);
    QCOMPARE(codesOf(s), (QStringList{u"R1"_s, u"R3"_s}));
    const Label& first = s.labels.front();
    QCOMPARE(QStringList({first.name, first.category, first.registered, first.library}),
             QStringList({u"张三"_s, u"学生"_s, u"2020-01-01"_s, u"馆"_s}));
    // Clears the category as well; otherwise R2, a 教师, would be missing from the range below.
    c = {};
    c.from = u"R2"_s;
    QCOMPARE(codesOf(labelsource::readers(lib.conn(), c, {})), (QStringList{u"R2"_s, u"R3"_s}));
}

void TestLabels::callNumberFromTheDetails()
{
    if (!bookdetails::available()) QSKIP("this library has no book details yet");
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"A1"_s, u"书"_s);
    lib.addBook(u"A2"_s, u"另一本书"_s);
    bookdetails::Details d;
    d.callNumber = u"I247.5/123"_s;
    books::setDetails(lib.conn(), u"A2"_s, d);
    const auto s = labelsource::books(lib.conn(), {}, {});
    // A1 never had details stored; it must still be chosen, with an empty call number.
    QCOMPARE(s.labels.at(0).callNumber, QString());
    QCOMPARE(s.labels.at(1).callNumber, u"I247.5/123"_s);
    // It is printed under the title, and the barcode still scans.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"l.pdf"_s);
    labels::writePdf(pdf, sheet(u"a4-65"_s), 1, from(s.labels));
    QCOMPARE(labelscan::decodeCells(pdf, sheet(u"a4-65"_s)),
             labelscan::expectedCells({u"A1"_s, u"A2"_s}, sheet(u"a4-65"_s), 1));
}

// Spine labels in the order the books stand: by call number as the shelves
// order them (/2 before /12, a call number without a volume before its
// volumes), books without one last, the number after that.
void TestLabels::shelfOrder()
{
    if (!bookdetails::available()) QSKIP("this library has no book details yet");
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    const std::pair<const char16_t*, const char16_t*> books[] = {
        {u"A1", u"I247.5/12"}, {u"A2", u"I247.5/2"}, {u"A3", u""}, {u"A4", u"I247.5/12-2"}, {u"A5", u"I207.227/1"}};
    for (const auto& [no, callNo] : books) {
        lib.addBook(QString::fromUtf16(no), u"书"_s + QString::fromUtf16(no));
        bookdetails::Details d;
        d.callNumber = QString::fromUtf16(callNo);
        // A3 gets no details at all, so it stands for a book without a call number.
        if (!d.callNumber.isEmpty()) books::setDetails(lib.conn(), QString::fromUtf16(no), d);
    }
    labelsource::Choice c;
    // Shelf order is off by default, and the books come by number.
    QCOMPARE(codesOf(labelsource::books(lib.conn(), c, {})),
             (QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s}));
    // I207 comes before I247.5, then /2, /12 and /12-2, and A3 without a call number ends the
    // list.
    c.shelfOrder = true;
    QCOMPARE(codesOf(labelsource::books(lib.conn(), c, {})),
             (QStringList{u"A5"_s, u"A2"_s, u"A1"_s, u"A4"_s, u"A3"_s}));
}

// The .moc file has to be included below because the Q_OBJECT class is defined in this source
// file, not in a header.
QTEST_MAIN(TestLabels)
#include "test_labels.moc"
