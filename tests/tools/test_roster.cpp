// The school year's roster: the six counts, applying in one transaction
// after a backup, leavers kept with their loans, conflicts left alone,
// every bad roster refused by line, .xlsx and GB18030 files.
#include "roster.h"
#include "testlibrary.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {
const QDate kToday(2027, 9, 1);

ProgramRun tool(const TestLibrary& lib, const QStringList& args)
{
    return runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, lib.dir());
}

// 学生: S1 (一班, holds B1), S2 (一班), S3 (二班, leaves with B2 out), S4
// (二班, leaves with nothing out); T1 is a teacher (教师), not in the
// roster's categories.
void school(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReaderCategory(u"教师"_s, 10, 4);
    for (const auto& [no, name, cat, klass] :
         {std::tuple{"S1", "张一", "学生", "一班"}, {"S2", "张二", "学生", "一班"}, {"S3", "张三", "学生", "二班"},
          {"S4", "张四", "学生", "二班"}, {"T1", "李老师", "教师", "教研室"}}) {
        lib.addReader(QString::fromUtf8(no), QString::fromUtf8(name), QString::fromUtf8(cat));
        lib.exec(u"update 读者信息 set 工作单位 = ? where 读者编号 = ?"_s, {QString::fromUtf8(klass), QString::fromUtf8(no)});
    }
    lib.addBook(u"B1"_s, u"三体"_s, u"文学"_s);
    lib.addBook(u"B2"_s, u"红楼梦"_s, u"文学"_s);
    for (const auto& [reader, book] : {std::pair{"S1", "B1"}, {"S3", "B2"}})
        lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                 "select r.读者编号, r.读者姓名, b.书籍编号, b.书名, '2027-06-01', '2027-06-15' from 读者信息 r, 书籍信息 b "
                 "where b.书籍编号 = ? and r.读者编号 = ?"_s,
                 {QString::fromUtf8(book), QString::fromUtf8(reader)});
}

// S1 stays in 一班, S2 moves up to 二班, S3 and S4 are gone, N1 is new,
// T1 (a teacher) appears as a pupil: a conflict.
const char* kRoster = "学号,姓名,班级,性别,家长电话\n"
                      "S1,张一,一班,男,123\n"
                      "S2,张二,二班,女,\n"
                      "N1,王新,一班,女,\n"
                      "T1,李老师,三班,,\n";

QString writeFile(const TestLibrary& lib, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(lib.dir()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The roster as a workbook written by libxlsxwriter: shared strings, or
// inline strings (its constant-memory mode), as other spreadsheet programs write.
QString writeXlsx(const TestLibrary& lib, const QString& name, const QList<QStringList>& rows, bool inlineStrings)
{
    const QByteArray path = QDir(lib.dir()).filePath(name).toUtf8();
    lxw_workbook_options options = {};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "花名册");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            bool number = false;
            const double v = rows[r][c].toDouble(&number);
            if (number && r > 0 && c == 0) worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v, nullptr);
            else worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
        }
    if (workbook_close(book) != LXW_NO_ERROR) qFatal("cannot write the workbook");
    return QString::fromUtf8(path);
}

QString readers(TestLibrary& lib)
{
    return lib.dump(u"select 读者编号, 读者姓名, 性别, 读者类别, 工作单位 from 读者信息 order by 读者编号"_s);
}
} // namespace

class TestRoster : public QObject {
    Q_OBJECT
private slots:
    void sixCountsAndApply();
    void badRosters_data();
    void badRosters();
    void workbooksAndGb18030_data();
    void workbooksAndGb18030();
    void command();
    void clearancePdf();
};

void TestRoster::sixCountsAndApply()
{
    TestLibrary lib;
    school(lib);
    const roster::Sheet sheet = roster::read(kRoster);
    QCOMPARE(sheet.problems, QStringList());
    const roster::Options options{{u"学生"_s}, u"离校"_s};
    const QString before = readers(lib);
    const roster::Plan plan = roster::plan(lib.conn(), sheet, options);
    QCOMPARE(plan.summary(), (QStringList{u"新读者 1"_s, u"换班 1"_s, u"不变 1"_s, u"离校 2"_s,
                                          u"离校且有未还的书 1"_s, u"冲突 1"_s}));
    QCOMPARE(readers(lib), before);

    const roster::Plan done = roster::apply(lib.conn(), sheet, options, kToday);
    QCOMPARE(done.summary(), plan.summary());
    // The leavers moved, never deleted; their loan stays; the teacher untouched.
    QCOMPARE(readers(lib), u"N1|王新|女|学生|一班\n"
                           "S1|张一|男|学生|一班\n"
                           "S2|张二|男|学生|二班\n"
                           "S3|张三|男|离校|二班\n"
                           "S4|张四|男|离校|二班\n"
                           "T1|李老师|男|教师|教研室"_s);
    QCOMPARE(lib.dump(u"select 登记日期 from 读者信息 where 读者编号 = 'N1'"_s), u"2027-09-01"_s);
    QCOMPARE(lib.dump(u"select 种类名称, 借书数量 from 读者类别 where 种类名称 = '离校'"_s), u"离校|0"_s);
    QCOMPARE(lib.dump(u"select 读者编号, 书籍编号 from 借阅信息 order by 读者编号"_s), u"S1|B1\nS3|B2"_s);
    const auto rows = roster::clearance(lib.conn(), done);
    QCOMPARE(int(rows.size()), 1);
    QCOMPARE(rows[0].readerNo + rows[0].klass + rows[0].bookNo + rows[0].title + rows[0].due,
             u"S3二班B2红楼梦2027-06-15"_s);
    // The same roster again: nothing new, the leavers are no longer readers of 学生.
    const roster::Plan again = roster::plan(lib.conn(), sheet, options);
    QCOMPARE(again.summary(), (QStringList{u"新读者 0"_s, u"换班 0"_s, u"不变 3"_s, u"离校 0"_s,
                                           u"离校且有未还的书 0"_s, u"冲突 1"_s}));
}

void TestRoster::badRosters_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("missing columns") << QByteArray("学号,名字\nS1,张一\n")
                                     << QStringList{u"第 1 行：缺少“姓名”、“班级”列（第一行应是列名，含学号、姓名、班级）"_s};
    QTest::newRow("every bad line")
        << QByteArray("班级,姓名,学号\n一班,张一,S1\n一班,,S2\n一班,张三,\n二班,张四,S1\n二班,\x1b[2J,S5\n")
        << QStringList{u"第 3 行：姓名为空"_s, u"第 4 行：学号为空"_s, u"第 5 行：学号“S1”与第 2 行重复"_s,
                       u"第 6 行："_s};
    QTest::newRow("header only") << QByteArray("学号,姓名,班级\n") << QStringList{u"第 1 行：列名以下没有学生"_s};
}

void TestRoster::badRosters()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, problems);
    const roster::Sheet sheet = roster::read(file);
    QCOMPARE(sheet.problems.size(), problems.size());
    for (int i = 0; i < problems.size(); ++i) QVERIFY2(sheet.problems[i].startsWith(problems[i]), qPrintable(sheet.problems[i]));
    TestLibrary lib;
    school(lib);
    const QString before = readers(lib);
    QVERIFY_THROWS_EXCEPTION(DbError, roster::apply(lib.conn(), sheet, {{u"学生"_s}, u"离校"_s}, kToday));
    QCOMPARE(readers(lib), before);
}

void TestRoster::workbooksAndGb18030_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("xlsx, shared strings") << u"shared"_s;
    QTest::newRow("xlsx, inline strings") << u"inline"_s;
    QTest::newRow("GB18030 CSV") << u"gb18030"_s;
}

void TestRoster::workbooksAndGb18030()
{
    QFETCH(QString, kind);
    TestLibrary lib;
    QString path;
    if (kind == u"gb18030"_s) {
        QStringEncoder gb("GB18030");
        path = writeFile(lib, u"名单.csv"_s, gb.encode(QString::fromUtf8(kRoster)));
    } else {
        QList<QStringList> rows;
        for (const QString& line : QString::fromUtf8(kRoster).split(u'\n', Qt::SkipEmptyParts)) rows << line.split(u',');
        rows[2][0] = u"20270001"_s; // a number cell, as a spreadsheet keeps a 学号 of digits
        path = writeXlsx(lib, u"名单.xlsx"_s, rows, kind == u"inline"_s);
    }
    const roster::Sheet sheet = roster::readFile(path);
    QCOMPARE(sheet.problems, QStringList());
    QCOMPARE(int(sheet.pupils.size()), 4);
    QCOMPARE(sheet.pupils[0].no + sheet.pupils[0].name + sheet.pupils[0].klass + sheet.pupils[0].sex, u"S1张一一班男"_s);
    QCOMPARE(sheet.pupils[1].no, kind == u"gb18030"_s ? u"S2"_s : u"20270001"_s);
    QCOMPARE(sheet.pupils[3].line, 5);
}

// The command: a dry run prints exactly the six lines and changes no byte;
// applying names its backup; a bad roster says every bad line and writes nothing.
void TestRoster::command()
{
    TestLibrary lib;
    school(lib);
    const QString file = writeFile(lib, u"roster.csv"_s, kRoster);
    const QString before = readers(lib);
    const QByteArray digest = TestLibrary::onServer() ? QByteArray() : fileDigest(lib.file());

    ProgramRun run = tool(lib, {u"roster"_s, file, u"--category"_s, u"学生"_s, u"--dry-run"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, u"新读者 1\n换班 1\n不变 1\n离校 2\n离校且有未还的书 1\n冲突 1\n"_s);
    QCOMPARE(readers(lib), before);
    if (!TestLibrary::onServer()) QCOMPARE(fileDigest(lib.file()), digest);

    const QString bad = writeFile(lib, u"bad.csv"_s, "学号,姓名,班级\nS1,张一,一班\n,张二,一班\nS1,张三,二班\n");
    run = tool(lib, {u"roster"_s, bad, u"--category"_s, u"学生"_s});
    QCOMPARE(run.code, 65);
    QVERIFY2(run.out.contains(u"第 3 行：学号为空"_s) && run.out.contains(u"第 4 行：学号“S1”与第 2 行重复"_s), qPrintable(run.out));
    QCOMPARE(readers(lib), before);

    run = tool(lib, {u"roster"_s, file, u"--category"_s, u"学生"_s, u"--leavers-category"_s, u"毕业"_s,
                     u"--clearance"_s, u"clearance.csv"_s});
    QCOMPARE(run.code, 0);
    const QStringList backups = QDir(lib.dir()).entryList({u"lendra-before-roster-*.mdb"_s});
    QCOMPARE(backups.size(), 1);
    QVERIFY2(run.out.contains(backups[0]), qPrintable(run.out));
    QCOMPARE(lib.dump(u"select 读者编号 from 读者信息 where 读者类别 = '毕业' order by 读者编号"_s), u"S3\nS4"_s);
    const QByteArray clearance = fileBytes(QDir(lib.dir()).filePath(u"clearance.csv"_s));
    QVERIFY(clearance.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(clearance.mid(3)),
             u"读者编号,读者姓名,班级,书籍编号,书名,应还日期\r\nS3,张三,二班,B2,红楼梦,2027-06-15\r\n"_s);
}

// The clearance list as pages for the class teachers, a class to a page.
void TestRoster::clearancePdf()
{
    TestLibrary lib;
    school(lib);
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
             "values ('S4', '张四', 'B9', '西游记', '2027-06-02', '2027-06-16')"_s);
    const QString file = writeFile(lib, u"roster.csv"_s, kRoster);
    const ProgramRun run = tool(lib, {u"roster"_s, file, u"--category"_s, u"学生"_s, u"--clearance"_s, u"离校.pdf"_s});
    QCOMPARE(run.code, 0);
    // pdftotext keeps no spaces around digits in Chinese text.
    const QString text = pdfText(QDir(lib.dir()).filePath(u"离校.pdf"_s)).remove(u' ');
    QVERIFY2(text.contains(u"离校清单"_s) && text.contains(u"班级：二班"_s) && text.contains(u"红楼梦"_s) &&
                 text.contains(u"西游记"_s) && text.contains(u"第1页共1页"_s),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestRoster)
#include "test_roster.moc"
