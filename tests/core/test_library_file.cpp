// The library file: its schema, and how a file that is no library is refused.
#include "admin.h"
#include "connection.h"
#include "module1.h"
#include "schema.h"
#include "testlibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

// The tests work on real files, mostly in a temporary folder of their own, and go from the schema
// through refusal and creation to the check that runs after opening. Two rules come back
// throughout: a file that is refused is left byte for byte as it was, and the connection is closed
// afterwards. Several tests damage or alter a file outside Connection first, and take their
// fingerprint after that, so that only what opening does is compared.
class TestLibraryFile : public QObject {
    Q_OBJECT
private slots:
    void columnsInOrder();
    void fileRefuses_data();
    void fileRefuses();
    void indexesServeLookups();
    void refusedFiles_data();
    void refusedFiles();
    void connectionText();
    void initNeverOverwrites();
    void initStoresOnlyAHash();
    void statisticsKeptCurrent();
    void backgroundCheck_data();
    void backgroundCheck();
};

void TestLibraryFile::columnsInOrder()
{
    TestLibrary lib;
    // Column order matters because inserts in this program's tests give values without column
    // names. Two swapped TEXT columns would then take each other's values without an error. The
    // order of schema::tables() itself is compared too.
    const QStringList expected = {
        u"系统管理:用户名 TEXT,密码 TEXT,权限 TEXT"_s,
        u"读者类别:种类名称 TEXT,借书数量 INTEGER,借书期限 INTEGER,有限期限 INTEGER"_s,
        u"读者信息:读者姓名 TEXT,读者编号 TEXT,性别 TEXT,读者类别 TEXT,工作单位 TEXT,家庭住址 TEXT,电话号码 TEXT,登记日期 TEXT,已借数量 INTEGER"_s,
        u"图书类别:类别名称 TEXT,种类编号 TEXT"_s,
        u"书籍信息:书籍编号 TEXT,书名 TEXT,类别 TEXT,作者 TEXT,出版社 TEXT,出版日期 TEXT,登记日期 TEXT,是否被借出 TEXT"_s,
        u"借阅信息:借阅编号 INTEGER,读者编号 TEXT,读者姓名 TEXT,书籍编号 TEXT,书名 TEXT,借书日期 TEXT,应还日期 TEXT"_s,
        u"借阅历史:借阅编号 INTEGER,读者编号 TEXT,读者姓名 TEXT,书籍编号 TEXT,书名 TEXT,借书日期 TEXT,应还日期 TEXT,"
        "归还日期 TEXT,续借次数 INTEGER,借出经办 TEXT,归还经办 TEXT"_s,
        u"在借信息:借阅编号 INTEGER,借出经办 TEXT,续借次数 INTEGER"_s,
        u"续借记录:借阅编号 INTEGER,续借日期 TEXT,原应还日期 TEXT,新应还日期 TEXT,经办 TEXT"_s,
        u"系统设置:名称 TEXT,值 TEXT"_s,
        u"图书注销:书籍编号 TEXT,注销原因 TEXT,注销日期 TEXT,经办 TEXT,备注 TEXT"_s,
        u"盘点:盘点编号 INTEGER,开始时间 TEXT,结束时间 TEXT,范围 TEXT,经办 TEXT"_s,
        u"盘点记录:盘点编号 INTEGER,书籍编号 TEXT,扫描时间 TEXT,经办 TEXT"_s,
        u"书目:书目编号 INTEGER,书名 TEXT,作者 TEXT,出版社 TEXT,出版年 TEXT,isbn TEXT,索书号 TEXT,分类号 TEXT,页数 INTEGER,"
        "备注 TEXT,归并键 TEXT,保留 INTEGER"_s,
        u"书目复本:书籍编号 TEXT,书目编号 INTEGER"_s,
        u"复本详情:书籍编号 TEXT,价格 TEXT,备注 TEXT"_s,
        u"预约:预约编号 INTEGER,书目编号 INTEGER,读者编号 TEXT,预约日期 TEXT,状态 TEXT,书籍编号 TEXT,保留至 TEXT,经办 TEXT"_s,
        u"读者密码:读者编号 TEXT,密码 TEXT"_s,
    };
    QStringList actual;
    for (const schema::Table& t : schema::tables()) {
        const QString cols = lib.dump(u"select name || ' ' || type from pragma_table_info(?)"_s, {t.name});
        actual << t.name + u':' + QString(cols).replace(u'\n', u',');
    }
    QCOMPARE(actual, expected);
    // Beside them only the search index and FTS5's own tables for it.
    QCOMPARE(lib.dump(u"select name from sqlite_schema where type = 'table' and name not like 'sqlite%' "
                      "and sql not like '%STRICT' order by name"_s),
             u"图书检索\n图书检索_config\n图书检索_content\n图书检索_data\n图书检索_idx"_s);
    // Each of the listed tables is STRICT, and there is no further STRICT table. Without STRICT,
    // SQLite would store text in an INTEGER column, and the first row of fileRefuses_data would be
    // accepted.
    QCOMPARE(lib.count(u"sqlite_schema"_s, u"type = 'table' and sql like '%STRICT'"_s), qlonglong(expected.size()));
}

void TestLibraryFile::fileRefuses_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("text in a 16-bit column") << u"insert into 读者类别 values ('a', 'x', 1, 1)"_s;
    // 32768 is one above the largest 16-bit value and -32769 in the next row is one below the
    // smallest. SQLite's own INTEGER holds 64 bits, so the type alone would let both through.
    QTest::newRow("16-bit overflow") << u"insert into 读者类别 values ('a', 32768, 1, 1)"_s;
    QTest::newRow("16-bit underflow") << u"insert into 读者类别 values ('a', 1, -32769, 1)"_s;
    // This date has the right form but no such day exists; the next row is a real day written
    // without the leading zeros. The file has to refuse both kinds.
    QTest::newRow("impossible date") << u"insert into 书籍信息 values ('b','t','c','a','p','2003-02-30','2003-01-01','否')"_s;
    QTest::newRow("date not in form") << u"insert into 书籍信息 values ('b','t','c','a','p','2003-2-3','2003-01-01','否')"_s;
    QTest::newRow("null text") << u"insert into 图书类别 values (null, '01')"_s;
    // The duplicate rows depend on what is there beforehand: fileRefuses adds 学生, R1, 文学 and B1,
    // while the admin account comes with TestLibrary.
    QTest::newRow("duplicate account") << u"insert into 系统管理 values ('admin', 'x', 'guest')"_s;
    QTest::newRow("duplicate reader category") << u"insert into 读者类别 values ('学生', 1, 1, 1)"_s;
    QTest::newRow("duplicate reader") << u"insert into 读者信息 (读者编号, 登记日期) values ('R1', '2020-01-01')"_s;
    QTest::newRow("duplicate book category") << u"insert into 图书类别 values ('文学', '02')"_s;
    QTest::newRow("duplicate book") << u"insert into 书籍信息 values ('B1','t','c','a','p','2003-01-01','2003-01-01','否')"_s;
}

void TestLibraryFile::fileRefuses()
{
    QFETCH(QString, sql);
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReader(u"R1"_s, u"张"_s, u"学生"_s);
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"书"_s);
    // union all keeps both counts as separate lines even when they are equal; a plain union would
    // merge them into one.
    const QString before = lib.dump(u"select count(*) from 读者类别 union all select count(*) from 书籍信息"_s);
    QVERIFY_THROWS_EXCEPTION(DbError, lib.exec(sql));
    QCOMPARE(lib.dump(u"select count(*) from 读者类别 union all select count(*) from 书籍信息"_s), before);
}

void TestLibraryFile::indexesServeLookups()
{
    TestLibrary lib;
    const QStringList lookups = {
        u"select * from 系统管理 where 用户名 = ?"_s,   u"select * from 读者类别 where 种类名称 = ?"_s,
        u"select * from 读者信息 where 读者编号 = ?"_s, u"select * from 读者信息 where 读者姓名 = ?"_s,
        u"select * from 读者信息 where 读者类别 = ?"_s, u"select * from 图书类别 where 类别名称 = ?"_s,
        u"select * from 书籍信息 where 书籍编号 = ?"_s, u"select * from 书籍信息 where 书名 = ?"_s,
        u"select * from 书籍信息 where 类别 = ?"_s,     u"select * from 书籍信息 where 作者 = ?"_s,
        u"select * from 书籍信息 where 出版社 = ?"_s,   
        u"select * from 借阅信息 where 读者姓名 = ?"_s, u"select * from 借阅信息 where 书籍编号 = ?"_s,
    };
    // The query plan is asked for and the query itself is not run, so the empty tables do not
    // matter and x only fills the placeholder. A lookup without a usable index shows up as a scan
    // whose text has no USING INDEX.
    for (const QString& q : lookups) {
        const QString plan = lib.dump(u"explain query plan "_s + q, {u"x"_s});
        QVERIFY2(plan.contains(u"USING INDEX"_s) || plan.contains(u"USING COVERING INDEX"_s), qPrintable(q + plan));
    }
}

void TestLibraryFile::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("advice"); // a new library only where none is there
    const QString init = u"lendra-admin init"_s;
    const QString restore = u"lendra-admin restore"_s;
    QTest::newRow("missing") << u"missing"_s << init;
    QTest::newRow("empty") << u"empty"_s << init;
    QTest::newRow("random bytes") << u"random"_s << init;
    // The truncated and the overwritten file can still be recognised as libraries, so a backup is
    // the way back. The rows advised to init hold no library in the form the program knows,
    // including the one that lacks a column.
    QTest::newRow("truncated") << u"truncated"_s << restore;
    QTest::newRow("page overwritten") << u"overwritten"_s << restore;
    QTest::newRow("other tables") << u"foreign"_s << init;
    QTest::newRow("column missing") << u"column"_s << init;
    QTest::newRow("a folder") << u"folder"_s << init;
}

void TestLibraryFile::refusedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, advice);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_s);
    auto writeBytes = [&](const QByteArray& b) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    // Works on the file through plain SQLite, past the checks Connection makes. sqlite3_open
    // creates a file that is not there, which is how the foreign database comes into being.
    auto sqlite = [&](const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    if (kind == u"random"_s) {
        QByteArray b(8192, 0);
        // The bytes look random but are the same in every run. The first is 13, so the file cannot
        // pass for a database, which starts with the text "SQLite format 3".
        for (int i = 0; i < b.size(); ++i) b[i] = char((i * 7919 + 13) % 251);
        writeBytes(b);
    } else if (kind == u"empty"_s) {
        writeBytes({});
    } else if (kind == u"foreign"_s) {
        sqlite("create table 别的 (a text); insert into 别的 values ('x');");
    } else if (kind == u"folder"_s) {
        QDir().mkdir(file);
    } else if (kind != u"missing"_s) {
        admin::createLibrary(file, u"admin"_s, u"pw"_s);
        if (kind == u"column"_s) {
            sqlite("alter table 书籍信息 drop column 是否被借出;");
        } else {
            // Enough rows to span several pages.
            QByteArray sql = "begin;";
            // 400 rows of 200 characters make about 80,000 bytes, or some 20 pages of 4096. That
            // leaves whole pages of rows near the end of the file for the damage below to hit.
            for (int i = 0; i < 400; ++i)
                sql += "insert into 图书类别 values ('c" + QByteArray::number(i) + "', '" + QByteArray(200, 'x') + "');";
            sql += "commit;";
            sqlite(sql.constData());
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (kind == u"truncated"_s) {
                // Half the size plus 100 bytes cuts the file in the middle of a page, and it is
                // then shorter than the page count in its own header says.
                f.resize(f.size() / 2 + 100);
            } else {
                // The header of a page that holds rows of 图书类别.
                f.seek((f.size() / 4096 - 2) * 4096);
                // The 24 bytes wipe out the page's header and the first entries after it, so the
                // page can no longer be read. The length of the file and its first page stay as
                // they were, so the damage shows only when this page is looked at.
                f.write(QByteArray(24, char(0xA5)));
            }
        }
    }
    const QFileInfo info(file);
    // Taken before the open, and only for a regular file; a missing file and a folder have no
    // bytes to compare.
    const QByteArray before = info.isFile() ? [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }() : QByteArray();

    Connection conn;
    try {
        conn.open(u"provider=Microsoft.Jet.oledb.4.0;data source="_s + file);
        QFAIL("the file was accepted");
    } catch (const DbError& e) {
        // The message gives the absolute path, because a relative name would not tell the user
        // which folder was meant.
        QVERIFY2(e.description().contains(QFileInfo(file).absoluteFilePath()), qPrintable(e.description()));
        QVERIFY2(e.description().contains(advice), qPrintable(e.description()));
        // The message must name one command only. This is the one that does not fit the case and
        // must not appear: for a truncated file, for example, the init command.
        const QString other = advice.endsWith(u"init"_s) ? u"lendra-admin restore"_s : u"lendra-admin init"_s;
        QVERIFY2(!e.description().contains(other), qPrintable(e.description()));
    }
    QVERIFY(!conn.isOpen());
    if (kind == u"missing"_s) {
        QVERIFY(!QFile::exists(file)); // nothing created
    } else if (info.isFile()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before);
    }
    // One file means that the attempt left no journal or other side file next to it. The folder
    // case expects 0 because QDir::Files does not count directories.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), kind == u"missing"_s || kind == u"folder"_s ? 0 : 1);
}

void TestLibraryFile::connectionText()
{
    QCOMPARE(Connection::dataSource(u"provider=Microsoft.Jet.oledb.4.0;data source=lendra.mdb"_s), u"lendra.mdb"_s);
    // The key is found whatever its case. Spaces around the value are dropped, but the one inside
    // "a b.mdb" stays.
    QCOMPARE(Connection::dataSource(u"Provider=x; Data Source = a b.mdb ;"_s), u"a b.mdb"_s);
    QCOMPARE(Connection::dataSource(u"provider=x"_s), QString());
    QCOMPARE(Module1::connectionText(), u"provider=Microsoft.Jet.oledb.4.0;data source=lendra.mdb"_s);
}

void TestLibraryFile::initNeverOverwrites()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_s);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // The existing content does not have to be a library: eight bytes of text are enough to stop
    // the creation.
    QVERIFY_THROWS_EXCEPTION(DbError, admin::createLibrary(file, u"admin"_s, u"pw"_s));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

void TestLibraryFile::initStoresOnlyAHash()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_s);
    admin::createLibrary(file, u"chief"_s, u"Tr0ub4dor&3"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is read, not just the password column, so a copy of the password left
    // anywhere else in it would be found too.
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.contains("Tr0ub4dor&3"));
    QVERIFY(bytes.contains("$argon2id$"));
    Connection conn;
    conn.open(u"data source="_s + file);
    // The account made with the library gets the right system, the one that the login tests treat
    // as the librarian's.
    QCOMPARE(conn.scalar(u"select 权限 from 系统管理 where 用户名 = 'chief'"_s).toString(), u"system"_s);
}

void TestLibraryFile::statisticsKeptCurrent()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_s);
    admin::createLibrary(file, u"admin"_s, u"pw"_s);
    Connection conn;
    conn.open(u"data source="_s + file);
    // The statistics table is already there in a new library, so the count further down is about
    // its rows for 书籍信息 and not about the table.
    QCOMPARE(conn.scalar(u"select count(*) from sqlite_schema where name = 'sqlite_stat1'"_s).toInt(), 1);
    // The 300 books are laid out so that one index is clearly best: a title finds 1 book, an
    // author about 43 (300 over 7 names), and the category all 300.
    conn.exec(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
              "insert into 书籍信息 select 'B' || i, 'T' || i, '文学', 'A' || (i % 7), 'P', '2001-01-01', "
              "'2001-01-01', '否' from n"_s);
    // The values fit the first book, whose author is A1 because 1 % 7 is 1. The temporary
    // Statement is gone at the end of this expression, so no query is still open when the
    // connection closes.
    Statement(conn, u"select * from 书籍信息 where 书名 = ? and 类别 = ? and 作者 = ?"_s, {u"T1"_s, u"文学"_s, u"A1"_s})
        .step();
    conn.close();
    // Closing brought the planner's statistics up to date.
    conn.open(u"data source="_s + file);
    QVERIFY(conn.scalar(u"select count(*) from sqlite_stat1 where tbl = '书籍信息'"_s).toInt() > 0);
    const QString plan = [&] {
        // No values are bound, so the choice of index has to come from the statistics and not from
        // the values.
        Statement st(conn, u"explain query plan select * from 书籍信息 where 书名 = ? and 类别 = ? and 作者 = ?"_s);
        st.step();
        // Column 3 of a query plan row holds the readable text, and that text names the index.
        return st.value(3).toString();
    }();
    QVERIFY2(plan.contains(u"书名"_s), qPrintable(plan)); // the most selective index
}

void TestLibraryFile::backgroundCheck_data()
{
    QTest::addColumn<QString>("damaged"); // a table, or empty for a sound file
    QTest::addColumn<bool>("openRefuses"); // the small tables are checked at once
    QTest::addColumn<bool>("closeAtOnce"); // closed while the check may still run
    // Deferred: the check starts only when the first statement waits for it.
    QTest::addColumn<Connection::FullCheck>("mode");
    const auto bg = Connection::FullCheck::Background, later = Connection::FullCheck::Deferred;
    QTest::newRow("sound") << QString() << false << false << bg;
    QTest::newRow("books damaged") << u"书籍信息"_s << false << false << bg;
    QTest::newRow("loans damaged") << u"借阅信息"_s << false << false << bg;
    // Accounts and reader categories are among the tables checked during open itself, so damage
    // there is refused at once, in deferred mode as well.
    QTest::newRow("accounts damaged") << u"系统管理"_s << true << false << bg;
    QTest::newRow("reader categories damaged") << u"读者类别"_s << true << false << bg;
    QTest::newRow("closed during the check") << QString() << false << true << bg;
    // Closing early must work for a damaged file just as for a sound one: the damage is not
    // reported, and the file stays untouched.
    QTest::newRow("damaged, closed during the check") << u"书籍信息"_s << false << true << bg;
    QTest::newRow("deferred, sound") << QString() << false << false << later;
    QTest::newRow("deferred, books damaged") << u"书籍信息"_s << false << false << later;
    QTest::newRow("deferred, accounts damaged") << u"系统管理"_s << true << false << later;
    QTest::newRow("deferred, closed before it started") << u"书籍信息"_s << false << true << later;
}

// A row ends in one of four ways: refused by open, closed early, refused at the first statement,
// or used normally. In the first three the bytes must be the same as before the open.
void TestLibraryFile::backgroundCheck()
{
    QFETCH(QString, damaged);
    QFETCH(bool, openRefuses);
    QFETCH(bool, closeAtOnce);
    QFETCH(Connection::FullCheck, mode);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_s);
    admin::createLibrary(file, u"admin"_s, u"pw"_s);
    if (!damaged.isEmpty()) damageTable(file, damaged);
    // Taken after the damage and before the open, so that any write by the connection shows up.
    const QByteArray before = fileBytes(file);

    Connection conn;
    const QString text = u"data source="_s + file;
    if (openRefuses) {
        QVERIFY_THROWS_EXCEPTION(FileRefused, conn.open(text, mode));
        QVERIFY(!conn.isOpen());
        QCOMPARE(fileBytes(file), before);
        return;
    }
    // This succeeds even with damaged books or loans, because the full check reports later. An
    // open connection is therefore no sign yet that the file is sound.
    conn.open(text, mode);
    QVERIFY(conn.isOpen());
    // A check not yet started is pending too: nothing may read before it.
    if (mode == Connection::FullCheck::Deferred) QVERIFY(conn.checkPending());
    if (closeAtOnce) {
        conn.close(); // stops the check; writes nothing (no statistics)
        QVERIFY(!conn.isOpen());
        QCOMPARE(fileBytes(file), before);
        return;
    }
    // The first statement waits for the check: a damaged file is refused
    // before a row is read or written.
    try {
        // The insert goes to 图书类别, which is not damaged in any row. It is refused all the same,
        // since the check judges the whole file and not just the table in use.
        conn.exec(u"insert into 图书类别 values ('新', '09')"_s);
        QVERIFY2(damaged.isEmpty(), "a damaged file was used");
    } catch (const FileRefused& e) {
        QVERIFY2(!damaged.isEmpty(), qPrintable(e.description()));
        QCOMPARE(e.reason(), FileRefused::Reason::Damaged);
        QVERIFY2(e.description().contains(QFileInfo(file).absoluteFilePath()), qPrintable(e.description()));
        // The refusal also closes the connection, so later statements cannot go on with the
        // damaged file.
        QVERIFY(!conn.isOpen());
        QCOMPARE(fileBytes(file), before);
        return;
    }
    QVERIFY(!conn.checkPending());
    // A new library has no book categories, so the 1 is the row just inserted.
    QCOMPARE(conn.scalar(u"select count(*) from 图书类别"_s).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestLibraryFile)
#include "test_library_file.moc"
