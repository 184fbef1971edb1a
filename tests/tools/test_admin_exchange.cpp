// lendra-admin export, import and overdue, run as the program itself.
#include "admin.h"
#include "csv.h"
#include "module1.h"
#include "testlibrary.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
// Runs the program in `dir`, so that relative file names and the library are found there. The text
// is all of standard output followed by all of standard error, whatever order they were written
// in.
std::pair<int, QString> run(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(LENDRA_ADMIN_PROGRAM), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// The file is closed when `f` goes out of scope, so its bytes are on disk before the program under
// test starts.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// The tests share one pattern: fill a library through the fixture, close db_conn, run the program
// on the file, then judge exit code, text and files. A test that looks into the fixture's library
// afterwards must open db_conn again first.
class TestAdminExchange : public QObject {
    Q_OBJECT
private slots:
    void exportThenImportIntoFreshLibrary();
    void refusedImportWritesNothing();
    void foreignColumnsAndRefusedRows();
    void overdueList();
    void overdueTextEscapesStored();
    void exportForOldSpreadsheets();
    void importMemoryBounded();
    void outputsPrivateNeverThroughLinks_data();
    void outputsPrivateNeverThroughLinks();
};

void TestAdminExchange::exportThenImportIntoFreshLibrary()
{
    TestLibrary lib;
    admin::fillDemo(lib.conn());
    // Taken while the connection is still open; these texts are what the imported copy has to
    // match at the end.
    const QString books = lib.dump(u"select * from 书籍信息"_s);
    const QString cats = lib.dump(u"select * from 图书类别"_s);
    Module1::db_conn.close();

    auto r = run(lib.dir(), {u"export"_s, u"书籍信息"_s, u"books.csv"_s});
    QCOMPARE(r.first, 0);
    QVERIFY2(r.second.contains(u"30 行"_s), qPrintable(r.second));
    QCOMPARE(run(lib.dir(), {u"export"_s, u"图书类别"_s, u"cats.csv"_s}).first, 0);
    // The same name a second time: refused with 2 while the file exists, accepted with --force
    // just below.
    r = run(lib.dir(), {u"export"_s, u"书籍信息"_s, u"books.csv"_s});
    QCOMPARE(r.first, 2);
    QVERIFY(r.second.contains(u"不会覆盖"_s));
    QCOMPARE(run(lib.dir(), {u"export"_s, u"书籍信息"_s, u"books.csv"_s, u"--force"_s}).first, 0);
    // This table holds the accounts and their password hashes, so its export must fail and leave
    // no file behind.
    r = run(lib.dir(), {u"export"_s, u"系统管理"_s, u"users.csv"_s});
    QCOMPARE(r.first, 2);
    QVERIFY(!QFile::exists(lib.dir() + u"/users.csv"_s));
    // The file name is missing, which is a usage error (64) and not a refusal (2).
    QCOMPARE(run(lib.dir(), {u"export"_s, u"书籍信息"_s}).first, 64);

    QTemporaryDir fresh;
    admin::createLibrary(fresh.filePath(u"lendra.mdb"_s), u"admin"_s, u"pw"_s);
    QVERIFY(QFile::copy(lib.dir() + u"/books.csv"_s, fresh.filePath(u"books.csv"_s)));
    QVERIFY(QFile::copy(lib.dir() + u"/cats.csv"_s, fresh.filePath(u"cats.csv"_s)));
    // The books name their categories: those come first.
    r = run(fresh.path(), {u"import"_s, u"书籍信息"_s, u"books.csv"_s});
    // The new library has no categories yet, so the first book already fails. It is reported as
    // row 2 because the header counts as row 1.
    QCOMPARE(r.first, 1);
    QVERIFY2(r.second.contains(u"第 2 行，列“类别”"_s), qPrintable(r.second));
    r = run(fresh.path(), {u"import"_s, u"图书类别"_s, u"cats.csv"_s});
    QCOMPARE(r.first, 0);
    r = run(fresh.path(), {u"import"_s, u"书籍信息"_s, u"books.csv"_s});
    QCOMPARE(r.first, 0);
    QVERIFY2(r.second.contains(u"导入 30 行"_s), qPrintable(r.second));

    // A connection of its own, since db_conn is closed and belongs to the other library. The dumps
    // compare every column and also the order of the rows.
    Connection c;
    c.open(u"data source="_s + fresh.filePath(u"lendra.mdb"_s));
    auto dump = [&](const QString& table) { return dumpRows(c, u"select * from "_s + table); };
    QCOMPARE(dump(u"书籍信息"_s), books);
    QCOMPARE(dump(u"图书类别"_s), cats);
}

void TestAdminExchange::refusedImportWritesNothing()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    Module1::db_conn.close();
    // Row 2 is valid, row 3 repeats the category added above, and row 4 has no name. Both faults
    // must be reported in one run, and row 2 must not get in either.
    writeFile(lib.dir() + u"/c.csv"_s, u"类别名称,种类编号\r\n新类,1\r\n文学,2\r\n,3\r\n"_s.toUtf8());
    const auto r = run(lib.dir(), {u"import"_s, u"图书类别"_s, u"c.csv"_s});
    QCOMPARE(r.first, 1);
    QVERIFY2(r.second.contains(u"第 3 行，列“类别名称”：图书类别重复！"_s), qPrintable(r.second));
    QVERIFY(r.second.contains(u"第 4 行，列“类别名称”：图书种类不能为空"_s));
    QVERIFY(r.second.contains(u"什么也没有导入"_s));
    Module1::db_conn.open(Module1::connectionText());
    // Still only 文学: 新类 from the valid row would make it 2.
    QCOMPARE(lib.count(u"图书类别"_s), 1);
}

// Another system's export: its column names mapped, the refused rows
// written beside it in its own encoding, the rest imported.
void TestAdminExchange::foreignColumnsAndRefusedRows()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    Module1::db_conn.close();
    QStringEncoder gb("GB18030");
    // X1 is importable but has a tab in its title; its full-width comma is text and does not split
    // the field. X2 has an empty category and is the row to be refused.
    writeFile(lib.dir() + u"/export.csv"_s,
              gb.encode(u"条码号,题名,责任者,出版者,出版年,类别,入藏日期\r\n"
                        "X1,新樂府 七德舞\t美撥亂，陳王業也,白居易,中华书局,1990-01-01,文学,2020-01-01\r\n"
                        "X2,没有类别,某,某社,1990-01-01,,2020-01-01\r\n"_s));
    // Without a mapping the program stops at the column names and proposes a complete --map. 类别 is
    // absent from the proposal because it already has the right name.
    const auto unknown = run(lib.dir(), {u"import"_s, u"书籍信息"_s, u"export.csv"_s});
    QCOMPARE(unknown.first, 1);
    QVERIFY2(unknown.second.contains(u"列“题名”不是“书籍信息”的列，最接近的是“书名”。"_s), qPrintable(unknown.second));
    QVERIFY2(unknown.second.contains(u"--map \"条码号=书籍编号,题名=书名,责任者=作者,出版者=出版社,出版年=出版日期,入藏日期=登记日期\""_s),
             qPrintable(unknown.second));
    const QStringList args{u"import"_s, u"书籍信息"_s, u"export.csv"_s, u"--map"_s,
                           u"条码号=书籍编号,题名=书名,责任者=作者,出版者=出版社,出版年=出版日期,入藏日期=登记日期"_s};
    // The columns now fit, but X2 still stops the whole import; the message has to point to
    // --skip-invalid.
    const auto refused = run(lib.dir(), args);
    QCOMPARE(refused.first, 1);
    QVERIFY2(refused.second.contains(u"--skip-invalid"_s), qPrintable(refused.second));
    const auto r = run(lib.dir(), args + QStringList{u"--skip-invalid"_s, u"export-不合格.csv"_s});
    // Skipped rows do not count as failure here: X1 goes in, X2 goes to the second file, and the
    // exit code is 0.
    QCOMPARE(r.first, 0);
    QVERIFY2(r.second.contains(u"向“书籍信息”导入 1 行。"_s), qPrintable(r.second));
    QVERIFY2(r.second.contains(u"有 1 个字段中的制表符或换行已换成空格。"_s), qPrintable(r.second));
    QVERIFY2(r.second.contains(u"有 1 行不合格，没有导入，已连同原因写入“export-不合格.csv”。"_s), qPrintable(r.second));
    QFile rejects(lib.dir() + u"/export-不合格.csv"_s);
    QVERIFY(rejects.open(QIODevice::ReadOnly));
    // The rejects keep the foreign column names and the encoding and gain only the 原因 column, so
    // they can be corrected and imported with the same mapping.
    QCOMPARE(QStringDecoder("GB18030").decode(rejects.readAll()),
             u"条码号,题名,责任者,出版者,出版年,类别,入藏日期,原因\r\nX2,没有类别,某,某社,1990-01-01,,2020-01-01,列“类别”：请选择图书种类\r\n"_s);
    Module1::db_conn.open(Module1::connectionText());
    // The tab between 七德舞 and 美 has become one space, the single changed field counted in the
    // message above.
    QCOMPARE(lib.dump(u"select 书名 from 书籍信息 where 书籍编号 = 'X1'"_s), u"新樂府 七德舞 美撥亂，陳王業也"_s);
}

void TestAdminExchange::overdueList()
{
    TestLibrary lib;
    // Dated 40 days back so that all the demo loans are past due; the total printed must then
    // equal the number of loan rows.
    admin::fillDemo(lib.conn(), QDate::currentDate().addDays(-40));
    const qlonglong loans = lib.count(u"借阅信息"_s);
    Module1::db_conn.close();
    auto r = run(lib.dir(), {u"overdue"_s});
    QCOMPARE(r.first, 0);
    QVERIFY2(r.second.contains(u"共 %1 条逾期记录"_s.arg(loans)), qPrintable(r.second));
    QVERIFY(r.second.startsWith(u"读者编号\t读者姓名\t电话号码"_s));
    r = run(lib.dir(), {u"overdue"_s, u"--csv"_s, u"o.csv"_s});
    QCOMPARE(r.first, 0);
    QFile f(lib.dir() + u"/o.csv"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // One line ending for the header and one for each loan, with CRLF throughout.
    QCOMPARE(f.readAll().count("\r\n"), loans + 1);
    // As with export, an existing file is not replaced and the exit code is 2.
    QCOMPARE(run(lib.dir(), {u"overdue"_s, u"--csv"_s, u"o.csv"_s}).first, 2);
}

// A large import holds the file and its keys, never the decoded rows:
// peak memory within twice the file plus the program's own.
void TestAdminExchange::importMemoryBounded()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    Module1::db_conn.close();
    QByteArray csv = QByteArray(csv::kBom) + u"书籍编号,书名,类别,作者,出版社,出版日期,登记日期\r\n"_s.toUtf8();
    const QByteArray tail = u",红楼梦与三国演义的故事,文学,曹雪芹,人民文学出版社,2001-02-03,2020-01-01\r\n"_s.toUtf8();
    // The growing number makes every book number unique (B0, B1, …), so no row is refused as a
    // duplicate and the program has to remember all the keys.
    for (int i = 0; csv.size() < 24 * 1024 * 1024; ++i) csv += "B" + QByteArray::number(i) + tail;
    writeFile(lib.dir() + u"/big.csv"_s, csv);
    const auto r = run(lib.dir(), {u"import"_s, u"书籍信息"_s, u"big.csv"_s});
    // The output is cut to 300 characters, since a failure could list very many rows.
    QVERIFY2(r.first == 0, qPrintable(r.second.left(300)));
    // The largest child so far; the earlier ones were small.
    struct rusage use{};
    QCOMPARE(::getrusage(RUSAGE_CHILDREN, &use), 0);
    // Linux gives ru_maxrss in KiB, hence the factor 1024.
    const qint64 peak = qint64(use.ru_maxrss) * 1024;
    // For the 24 MiB file the limit is 2 × 24 + 48 = 96 MiB.
    QVERIFY2(peak < 2 * csv.size() + 48 * 1024 * 1024,
             qPrintable(u"peak %1 MB for a %2 MB file"_s.arg(peak >> 20).arg(csv.size() >> 20)));
}

// GB18030 without a mark, the same rows, and read back as GB18030.
void TestAdminExchange::exportForOldSpreadsheets()
{
    TestLibrary lib;
    admin::fillDemo(lib.conn());
    Module1::db_conn.close();
    QCOMPARE(run(lib.dir(), {u"export"_s, u"读者信息"_s, u"u.csv"_s}).first, 0);
    auto r = run(lib.dir(), {u"export"_s, u"读者信息"_s, u"g.csv"_s, u"--encoding"_s, u"gb18030"_s});
    QVERIFY2(r.first == 0 && r.second.contains(u"GB18030"_s), qPrintable(r.second));
    const QByteArray utf8 = fileBytes(lib.dir() + u"/u.csv"_s), gb = fileBytes(lib.dir() + u"/g.csv"_s);
    // mid(3) drops the three bytes of the UTF-8 mark. What remains, encoded again, must equal the
    // other file byte for byte, so a mark in g.csv would fail here too.
    QCOMPARE(QStringEncoder("GB18030").encode(QString::fromUtf8(utf8.mid(3))), gb);
    // An encoding the program does not offer is a usage error, like a missing argument.
    QCOMPARE(run(lib.dir(), {u"export"_s, u"读者信息"_s, u"x.csv"_s, u"--encoding"_s, u"latin1"_s}).first, 64);
    QTemporaryDir fresh;
    admin::createLibrary(fresh.filePath(u"lendra.mdb"_s), u"admin"_s, u"pw"_s);
    QVERIFY(QFile::copy(lib.dir() + u"/g.csv"_s, fresh.filePath(u"g.csv"_s)));
    {
        // The block ends this connection before the program opens the same library.
        Connection c;
        c.open(u"data source="_s + fresh.filePath(u"lendra.mdb"_s));
        c.exec(u"insert into 读者类别 values ('教师', 5, 4, 36), ('学生', 3, 2, 12), ('临时读者', 0, 1, 1)"_s);
    }
    // No --encoding is given: the program has to recognise GB18030 from the bytes and name it in
    // its message.
    r = run(fresh.path(), {u"import"_s, u"读者信息"_s, u"g.csv"_s});
    QVERIFY2(r.first == 0 && r.second.contains(u"（GB18030）"_s), qPrintable(r.second));
}

// Text stored before the text rule existed (or by another program) cannot
// shift a column, fake a row or reach the terminal.
void TestAdminExchange::overdueTextEscapesStored()
{
    TestLibrary lib;
    // Inserted directly, with a tab in the reader number, a line break and a tab in the name, and
    // an escape sequence, a direction override and a backslash in the title.
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
             "values ('R\t1', ?, 'B1', ?, '2020-01-01', '2020-02-01')"_s,
             {u"李四\n假\t行"_s, u"\x1b[2J\u202E书\\"_s});
    Module1::db_conn.close();
    const auto r = run(lib.dir(), {u"overdue"_s});
    QCOMPARE(r.first, 0);
    const QStringList lines = r.second.trimmed().split(u'\n');
    // A line break printed raw would make four lines.
    QCOMPARE(lines.size(), 3); // header, the loan, the count
    // The two stored tabs printed raw would make it ten.
    QCOMPARE(lines[1].count(u'\t'), 8); // nine columns, 工作单位 last
    // Tab and line break appear as \t and \n, other control characters by their code, and a
    // backslash doubled, so that stored text cannot pass for an escape. The empty field after the
    // name is the phone number: no reader with this number exists.
    QVERIFY2(lines[1].startsWith(u"R\\t1\t李四\\n假\\t行\t\tB1\t\\u{001b}[2J\\u{202e}书\\\\\t"_s), qPrintable(lines[1]));
    QVERIFY(!r.second.contains(QChar(0x1b)) && !r.second.contains(QChar(0x202E)));
}

void TestAdminExchange::outputsPrivateNeverThroughLinks_data()
{
    QTest::addColumn<QStringList>("args"); // the output is out.csv
    QTest::addColumn<bool>("dangling");     // a symbolic link to a missing file is there first
    const QStringList exportArgs{u"export"_s, u"读者信息"_s, u"out.csv"_s};
    const QStringList overdueArgs{u"overdue"_s, u"--csv"_s, u"out.csv"_s};
    QTest::newRow("export") << exportArgs << false;
    QTest::newRow("export onto a dangling link") << exportArgs << true;
    // --force permits replacing a file, but not writing through a link.
    QTest::newRow("export --force onto a dangling link") << (exportArgs + QStringList{u"--force"_s}) << true;
    QTest::newRow("overdue --csv") << overdueArgs << false;
    QTest::newRow("overdue --csv onto a dangling link") << overdueArgs << true;
    QTest::newRow("backup onto a dangling link") << QStringList{u"backup"_s, u"out.csv"_s} << true;
}

void TestAdminExchange::outputsPrivateNeverThroughLinks()
{
    QFETCH(QStringList, args);
    QFETCH(bool, dangling);
    TestLibrary lib;
    // Old enough loans give the overdue rows something to write.
    admin::fillDemo(lib.conn(), QDate::currentDate().addDays(-40));
    Module1::db_conn.close();
    const QString out = lib.dir() + u"/out.csv"_s, aim = lib.dir() + u"/aim.csv"_s;
    if (dangling) QVERIFY(QFile::link(aim, out));
    // This umask would leave new files readable by everyone, so privacy has to come from the
    // program itself. The old value is put back at once because it applies to the whole test
    // process.
    const mode_t old = ::umask(022); // the usual one, which the program inherits
    const auto r = run(lib.dir(), args);
    ::umask(old);
    if (dangling) {
        QVERIFY2(r.first != 0 && r.second.contains(u"符号链接"_s), qPrintable(r.second));
        // A program that followed the link would have created this file.
        QVERIFY(!QFile::exists(aim));
        // The link itself must survive too, still pointing to the same place, neither removed nor
        // replaced by a regular file.
        QCOMPARE(QFileInfo(out).symLinkTarget(), aim);
    } else {
        QVERIFY2(r.first == 0, qPrintable(r.second));
        // Names, addresses and phone numbers: as private as the library.
        QCOMPARE(int(QFileInfo(out).permissions() & 0x0FFF), int(QFileInfo(lib.file()).permissions() & 0x0FFF));
        // Checked on its own as well: the comparison above would also pass if the library and the
        // output were both readable by others.
        QCOMPARE(QFileInfo(out).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    }
}

QTEST_MAIN(TestAdminExchange)
#include "test_admin_exchange.moc"
