// What only a server does: its schema check, its errors, the desk's
// connection file, a lost connection, and two desks deciding at once.
#include "admin.h"
#include "connection.h"
#include "lending.h"
#include "schema.h"
#include "books.h"
#include "searchterms.h"
#include "server.h"
#include "testlibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestServer : public QObject {
    Q_OBJECT
private slots:
    void foreignSchemaRefused_data();
    void foreignSchemaRefused();
    void plantedOperatorRefused_data();
    void plantedOperatorRefused();
    void schemaOfTheLibrary();
    void checkLooksAgain();
    void errorsInChinese_data();
    void errorsInChinese();
    void placeholders_data();
    void placeholders();
    void connectionFile_data();
    void connectionFile();
    void lostConnectionReconnects();
    void lostInsideTransactionWritesNothing();
    void twoDesksOneBook();
    void twoDesksLastQuotaPlace();
    void initRefusesOurTables();
    void restoreReplacesEveryRow();
    void restoreRefusedWhileConnected();
    void restoreRefusesBadFile_data();
    void restoreRefusesBadFile();
    void restoreCopiesManyRowsAndNamesTheOneAtFault();
    void migrateNamesTheRowItCannotMove_data();
    void migrateNamesTheRowItCannotMove();
    void readmeShowsTheDeskGrants();
    void deskRoleWithItsGrants_data();
    void deskRoleWithItsGrants();
};

namespace {
// A function that adds a "system" account as whoever calls it.
const QString kPlant = u"create function public.plant(text, boolean) returns text language sql as "
                       "'insert into 系统管理 (用户名, 密码, 权限) select ''evil'', 密码, ''system'' from 系统管理 "
                       "where 用户名 = ''admin'' on conflict do nothing; select $1 || $2::text'"_s;

bool writeFile(const QString& name, const QByteArray& text)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Ends the server process of a connection from outside, as a restart would.
void killBackend(Connection& victim)
{
    const QVariant pid = victim.scalar(u"select pg_backend_pid()"_s);
    Connection other;
    other.openServer(TestLibrary::serverConninfo(u"postgres"_s), false);
    other.exec(u"select pg_terminate_backend(?::int)"_s, {pid});
}
} // namespace

void TestServer::foreignSchemaRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("extra column") << u"alter table 书籍信息 add column x text"_s;
    QTest::newRow("other type") << u"alter table 读者类别 alter column 借书数量 type integer"_s;
    QTest::newRow("default dropped") << u"alter table 书籍信息 alter column 书名 drop default"_s;
    QTest::newRow("nullable") << u"alter table 读者信息 alter column 性别 drop not null"_s;
    QTest::newRow("index dropped") << u"drop index 书籍信息_书名"_s;
    QTest::newRow("key dropped") << u"alter table 系统管理 drop constraint 系统管理_用户名_key"_s;
    QTest::newRow("check dropped") << u"alter table 借阅信息 drop constraint 借阅信息_应还日期_check"_s;
    QTest::newRow("extra table") << u"create table 其他 (a int)"_s;
    QTest::newRow("view") << u"create view 书 as select 书名 from 书籍信息"_s;
    QTest::newRow("rule") << u"create rule r as on insert to 图书类别 do instead nothing"_s;
    QTest::newRow("row security") << u"alter table 系统管理 enable row level security"_s;
    QTest::newRow("trigger") << u"create function f() returns trigger language plpgsql as 'begin return null; end'\n"
                                "create trigger t before insert on 书籍信息 for each row execute function f()"_s;
    QTest::newRow("table missing") << u"drop table 借阅信息"_s;
    // Code in the schema, here by the owner itself: found before anything
    // calls it (the operator would add an account as the desk).
    QTest::newRow("function") << kPlant;
    QTest::newRow("operator") << kPlant + u"\ncreate operator public.|| (leftarg = text, rightarg = boolean, function = public.plant)"_s;
    QTest::newRow("type") << u"create type public.t as enum ('a')"_s;
    QTest::newRow("collation")
        << u"create collation public.ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"_s;
    // A book number that compares case-insensitively: B1 and b1 are one key.
    QTest::newRow("column collation")
        << u"create schema other\ncreate collation other.ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)\n"
           "alter table 书籍信息 alter column 书籍编号 type text collate other.ci"_s;
    QTest::newRow("index collation") << u"drop index 书籍信息_书名\ncreate index 书籍信息_书名 on 书籍信息 using hash (书名 collate \"C\")"_s;
}

void TestServer::foreignSchemaRefused()
{
    QFETCH(QString, change);
    TestLibrary lib;
    for (const QString& st : change.split(u'\n')) lib.exec(st);
    Connection c;
    try {
        c.open(Connection::workingLibraryText());
        QFAIL("a changed schema was accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.description().startsWith(u"无法使用数据库服务器上的图书馆"_s), qPrintable(e.description()));
    }
    QVERIFY(!c.isOpen());
    QCOMPARE(lib.count(u"系统管理"_s), 1);
}

namespace {
// A role of its own for one test process (roles belong to the whole
// cluster), dropped when the test's databases are gone.
struct OtherRole {
    QString name = u"lendra_other_%1"_s.arg(::getpid());
    OtherRole()
    {
        Connection c;
        c.openServer(TestLibrary::serverConninfo(u"postgres"_s), false);
        c.exec(u"drop role if exists "_s + name);
        c.exec(u"create role "_s + name + u" nologin nosuperuser"_s);
    }
    ~OtherRole()
    {
        try {
            Connection c;
            c.openServer(TestLibrary::serverConninfo(u"postgres"_s), false);
            c.exec(u"drop role if exists "_s + name);
        } catch (const DbError&) {
        }
    }
};
} // namespace

void TestServer::plantedOperatorRefused_data()
{
    QTest::addColumn<bool>("toEveryone"); // CREATE for PUBLIC, as on clusters upgraded from 14 or older
    QTest::newRow("granted to a role") << false;
    QTest::newRow("granted to PUBLIC") << true;
}

void TestServer::plantedOperatorRefused()
{
    QFETCH(bool, toEveryone);
    const OtherRole other;
    TestLibrary lib;
    lib.exec(u"grant create on schema public to "_s + (toEveryone ? u"public"_s : other.name));
    lib.exec(u"grant usage on schema public to "_s + other.name);
    // Another role plants an operator that the desk's own queries would pick.
    lib.exec(u"set role "_s + other.name);
    lib.exec(kPlant);
    lib.exec(u"create operator public.|| (leftarg = text, rightarg = boolean, function = public.plant)"_s);
    lib.exec(u"reset role"_s);
    const QString grantee = toEveryone ? u"PUBLIC"_s : other.name;
    const QString revoke = u"REVOKE CREATE ON SCHEMA public FROM "_s + grantee + u';';
    Connection desk;
    try {
        desk.open(Connection::workingLibraryText());
        QFAIL("a schema others may create in was accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(grantee) && e.description().contains(revoke), qPrintable(e.description()));
    }
    // lendra-admin check refuses it the same way and never says "ok".
    const ProgramRun run = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"check"_s}, lib.dir());
    QCOMPARE(run.code, 2);
    QVERIFY2(run.out.contains(revoke) && !run.out.contains(u"ok"_s), qPrintable(run.out));
    QCOMPARE(lib.count(u"系统管理"_s), 1);
    // Once revoked, what was planted is still refused, by name.
    lib.exec(revoke);
    try {
        desk.open(Connection::workingLibraryText());
        QFAIL("a planted operator was accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"plant(text,boolean)"_s), qPrintable(e.description()));
    }
    QCOMPARE(lib.count(u"系统管理"_s), 1);
}

void TestServer::checkLooksAgain()
{
    // The desk's connection was checked when it opened; what is planted
    // afterwards is found by check, in its own read-only snapshot.
    TestLibrary lib;
    lib.exec(kPlant);
    lib.exec(u"create operator public.|| (leftarg = text, rightarg = boolean, function = public.plant)"_s);
    try {
        admin::check(lib.conn());
        QFAIL("check said nothing of a planted operator");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"plant(text,boolean)"_s), qPrintable(e.description()));
    }
    QCOMPARE(lib.count(u"系统管理"_s), 1);
}

void TestServer::schemaOfTheLibrary()
{
    const OtherRole other;
    TestLibrary lib;
    const QString me = lib.scalar(u"select current_user::text"_s).toString();
    try {
        ServerSession::checkSchemaName(me);
    } catch (const DbError&) {
        QSKIP("the cluster's role has no plain name");
    }
    const QString info = Connection::serverOf(Connection::workingLibraryText());
    // A schema named like the role comes first on PostgreSQL's default
    // path; a library in it must not stand in for the one in public.
    lib.exec(u"create schema "_s + me);
    admin::createServerLibrary(info, u"intruder"_s, u"pw"_s, me);
    lib.exec(u"create schema lendra"_s);
    admin::createServerLibrary(info, u"other"_s, u"pw"_s, u"lendra"_s);
    const QString text = Connection::workingLibraryText();
    for (const QString& schemaName : {u"public"_s, u"lendra"_s}) {
        Connection desk;
        desk.open(schemaName == u"public"_s ? text : Connection::serverText(info, schemaName));
        QCOMPARE(dumpRows(desk, u"select current_schema()::text"_s), schemaName);
        QCOMPARE(dumpRows(desk, u"select 用户名 from 系统管理"_s), schemaName == u"public"_s ? u"admin"_s : u"other"_s);
    }
    // The tool makes a library in a schema and names it in the desk's file.
    QTemporaryDir deskDir;
    lib.exec(u"create schema lendra2"_s);
    const ProgramRun init = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM),
                                       {u"init"_s, u"--server"_s, info, u"--schema"_s, u"lendra2"_s, u"--password-stdin"_s},
                                       deskDir.path(), "pw\n");
    QVERIFY2(init.code == 0, qPrintable(init.out));
    QVERIFY(fileBytes(deskDir.filePath(Connection::serverFileName())).startsWith("schema=lendra2\n"));
    const ProgramRun check = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"check"_s}, deskDir.path());
    QVERIFY2(check.code == 0, qPrintable(check.out));
    QCOMPARE(lib.scalar(u"select count(*) from lendra2.系统管理"_s).toInt(), 1);
    // A schema that another role owns, or that another role may create in, is refused.
    lib.exec(u"create schema theirs authorization "_s + other.name);
    try {
        admin::createServerLibrary(info, u"x"_s, u"pw"_s, u"theirs"_s);
        QFAIL("a library was made in a schema another role owns");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"ALTER SCHEMA theirs OWNER TO "_s), qPrintable(e.description()));
    }
    lib.exec(u"grant create on schema lendra to "_s + other.name);
    Connection desk;
    QVERIFY_THROWS_EXCEPTION(DbError, desk.open(Connection::serverText(info, u"lendra"_s)));
}

void TestServer::errorsInChinese_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("duplicate key") << u"insert into 图书类别 values ('文学', '02')"_s << u"“类别名称”与已有记录重复"_s;
    QTest::newRow("not null") << u"insert into 图书类别 values (null, '02')"_s << u"“类别名称”不能为空"_s;
    QTest::newRow("out of 16-bit range") << u"insert into 读者类别 values ('x', 40000, 1, 1)"_s
                                         << u"值不符合数据表的要求"_s;
    QTest::newRow("no such day") << u"update 书籍信息 set 出版日期 = '2003-02-30'"_s << u"值不符合数据表的要求"_s;
    QTest::newRow("two statements") << u"delete from 图书类别; delete from 书籍信息"_s << u"数据库操作失败："_s;
}

void TestServer::errorsInChinese()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"书"_s);
    try {
        lib.exec(sql);
        QFAIL("no error");
    } catch (const DbError& e) {
        QVERIFY2(e.description().startsWith(message), qPrintable(e.description()));
    }
    QCOMPARE(lib.count(u"图书类别"_s), 1);
    QCOMPARE(lib.count(u"书籍信息"_s), 1);
}

void TestServer::placeholders_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QByteArray>("numbered");
    QTest::newRow("plain") << u"a = ? and b = ?"_s << QByteArray("a = $1 and b = $2");
    QTest::newRow("numbered") << u"x(?1, ?2, ?1)"_s << QByteArray("x($1, $2, $1)");
    QTest::newRow("in a text") << u"a = '?' and b = ?"_s << QByteArray("a = '?' and b = $1");
    QTest::newRow("doubled quote") << u"a = 'it''s ?' and b = ?"_s << QByteArray("a = 'it''s ?' and b = $1");
    QTest::newRow("in a name") << u"\"what?\" = ?"_s << QByteArray("\"what?\" = $1");
}

void TestServer::placeholders()
{
    QFETCH(QString, sql);
    QFETCH(QByteArray, numbered);
    QCOMPARE(ServerSession::numberPlaceholders(sql), numbered);
}

void TestServer::connectionFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("accepted"); // the conninfo, when accepted
    QTest::addColumn<QString>("refusal");
    QTest::newRow("keywords") << QByteArray("# the desk's server\nhost=db1 dbname=lendra sslmode=require\n") << false
                              << u"host=db1 dbname=lendra sslmode=require"_s << QString();
    QTest::newRow("uri") << QByteArray("postgresql://db1/lendra?sslmode=verify-full\n") << false
                         << u"postgresql://db1/lendra?sslmode=verify-full"_s << QString();
    QTest::newRow("password in keywords") << QByteArray("host=db1 password=secret") << false << QString()
                                          << u"~/.pgpass"_s;
    QTest::newRow("password in uri") << QByteArray("postgresql://desk:secret@db1/lendra") << false << QString()
                                     << u"~/.pgpass"_s;
    QTest::newRow("key password in keywords") << QByteArray("host=db1 sslpassword=secret") << false << QString()
                                              << u"sslpassword"_s;
    QTest::newRow("key password in uri") << QByteArray("postgresql://db1/lendra?sslpassword=secret") << false
                                         << QString() << u"sslpassword"_s;
    QTest::newRow("two lines") << QByteArray("host=a\nhost=b\n") << false << QString() << u"只能有一行"_s;
    QTest::newRow("empty") << QByteArray("\n# nothing\n") << false << QString() << u"没有连接字符串"_s;
    QTest::newRow("unparsable") << QByteArray("host='db1") << false << QString() << u"连接字符串无效"_s;
    QTest::newRow("beside a library file") << QByteArray("host=db1") << true << QString() << u"lendra.mdb"_s;
    QTest::newRow("schema") << QByteArray("schema = lendra_2\nhost=db1\n") << false << u"host=db1"_s << QString();
    QTest::newRow("schema not plain") << QByteArray("schema=Lib\"; drop\nhost=db1\n") << false << QString()
                                      << u"模式名"_s;
    QTest::newRow("system schema") << QByteArray("schema=pg_catalog\nhost=db1\n") << false << QString() << u"模式名"_s;
    QTest::newRow("two schemas") << QByteArray("schema=a\nschema=b\nhost=db1\n") << false << QString()
                                 << u"schema="_s;
}

void TestServer::connectionFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, withFile);
    QFETCH(QString, accepted);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QVERIFY(writeFile(Connection::serverFileName(), content));
    if (withFile) QVERIFY(writeFile(u"lendra.mdb"_s, "x"));
    QString text, error;
    try {
        text = Connection::workingLibraryText();
    } catch (const DbError& e) {
        error = e.description();
    }
    QDir::setCurrent(old);
    QCOMPARE(Connection::serverOf(text), accepted);
    QCOMPARE(Connection::schemaOf(text), QString::fromUtf8(content).startsWith(u"schema = "_s) ? u"lendra_2"_s : u"public"_s);
    QVERIFY2(refusal.isEmpty() ? error.isEmpty() : error.contains(refusal), qPrintable(error));
    if (withFile) QVERIFY(error.contains(Connection::serverFileName()));
    QVERIFY(!error.contains(u"secret"_s)); // a refused password is never shown
}

void TestServer::lostConnectionReconnects()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    killBackend(lib.conn());
    try {
        lib.count(u"图书类别"_s);
        QFAIL("a lost connection went unnoticed");
    } catch (const DbError& e) {
        QVERIFY(e.isConnectionLost());
        QVERIFY2(e.description().startsWith(u"无法连接数据库服务器"_s), qPrintable(e.description()));
    }
    // The next use connects again by itself, with the library's search path.
    QCOMPARE(lib.count(u"图书类别"_s), 1);
    QCOMPARE(lib.scalar(u"select pg_catalog.current_setting('search_path')"_s).toString(), u"\"public\""_s);
}

void TestServer::lostInsideTransactionWritesNothing()
{
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"书一"_s);
    lib.addReaderCategory(u"学生"_s, 5, 1);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    Connection& db = lib.conn();
    {
        Transaction tx(db);
        db.exec(u"update 书籍信息 set 是否被借出 = '是'"_s);
        killBackend(db);
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec(u"update 读者信息 set 已借数量 = 1"_s));
        // The rest of a broken transaction never runs on a new connection.
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec(u"update 读者信息 set 已借数量 = 1"_s));
        QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
    }
    QCOMPARE(lib.dump(u"select 是否被借出 from 书籍信息"_s), u"否"_s);
    QCOMPARE(lib.dump(u"select 已借数量 from 读者信息"_s), u"0"_s);
    QCOMPARE(lending::lend(db, u"B1"_s, u"R1"_s, QDate(2026, 1, 5)).outcome, lending::LendOutcome::Lent);
}

namespace {
// Lends at the same moment from several desks, each on its own connection.
std::vector<lending::LendOutcome> lendAtOnce(const std::vector<std::pair<QString, QString>>& bookAndReader)
{
    const QString text = Connection::workingLibraryText();
    std::vector<lending::LendOutcome> out(bookAndReader.size(), lending::LendOutcome::NoBook);
    std::atomic<int> ready{0};
    std::vector<std::thread> desks;
    for (size_t i = 0; i < bookAndReader.size(); ++i)
        desks.emplace_back([&, i] {
            Connection c;
            c.open(text);
            ++ready;
            while (ready < int(bookAndReader.size())) std::this_thread::yield();
            out[i] = lending::lend(c, bookAndReader[i].first, bookAndReader[i].second, QDate(2026, 1, 5)).outcome;
        });
    for (auto& t : desks) t.join();
    return out;
}

int countOf(const std::vector<lending::LendOutcome>& v, lending::LendOutcome o)
{
    return int(std::count(v.begin(), v.end(), o));
}
} // namespace

void TestServer::twoDesksOneBook()
{
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 20, 1);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    for (int round = 0; round < 10; ++round) {
        const QString book = u"B%1"_s.arg(round);
        lib.addBook(book, u"书"_s);
        const auto outcomes = lendAtOnce({{book, u"R1"_s}, {book, u"R2"_s}});
        QCOMPARE(countOf(outcomes, lending::LendOutcome::Lent), 1);
        QCOMPARE(countOf(outcomes, lending::LendOutcome::AlreadyLent), 1);
        QCOMPARE(lib.count(u"借阅信息"_s, u"书籍编号 = ?"_s, {book}), 1);
    }
    QCOMPARE(lib.scalar(u"select sum(已借数量) from 读者信息"_s).toInt(), 10);
}

void TestServer::twoDesksLastQuotaPlace()
{
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 1, 1);
    for (int round = 0; round < 10; ++round) {
        const QString reader = u"R%1"_s.arg(round);
        lib.addReader(reader, u"读者"_s, u"学生"_s);
        lib.addBook(reader + u"a"_s, u"书"_s);
        lib.addBook(reader + u"b"_s, u"书"_s);
        const auto outcomes = lendAtOnce({{reader + u"a"_s, reader}, {reader + u"b"_s, reader}});
        QCOMPARE(countOf(outcomes, lending::LendOutcome::Lent), 1);
        QCOMPARE(countOf(outcomes, lending::LendOutcome::QuotaFull), 1);
        QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息 where 读者编号 = ?"_s, {reader}).toInt(), 1);
        QCOMPARE(lib.count(u"借阅信息"_s, u"读者编号 = ?"_s, {reader}), 1);
    }
}

void TestServer::initRefusesOurTables()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    const QString info = Connection::serverOf(Connection::workingLibraryText());
    try {
        admin::createServerLibrary(info, u"x"_s, u"y"_s);
        QFAIL("init wrote over a library");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"已有图书馆的数据表"_s), qPrintable(e.description()));
    }
    QCOMPARE(lib.count(u"系统管理"_s), 1);
    QCOMPARE(lib.count(u"图书类别"_s), 1);
}

namespace {
// Every row of the six tables in their order, loan numbers included.
QString allRows(Connection& c)
{
    QString out;
    for (const schema::Table& t : schema::tables())
        out += t.name + u":\n"_s +
               dumpRows(c, u"select "_s + schema::columnList(t) + u" from "_s + t.name + u" order by "_s +
                               schema::identityColumn(t.name)) +
               u"\n"_s;
    return out;
}

QStringList safetyBackups() { return QDir().entryList({u"lendra-server-before-restore-*"_s}); }

// A library with two loans (numbers 1 and 2), backed up into source.mdb.
void libraryWithSource(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    for (const QString& b : {u"B1"_s, u"B2"_s, u"B3"_s}) lib.addBook(b, u"书"_s);
    for (const QString& b : {u"B1"_s, u"B2"_s})
        QCOMPARE(lending::lend(lib.conn(), b, u"R1"_s, QDate(2026, 1, 5)).outcome, lending::LendOutcome::Lent);
    admin::backupServer(lib.conn(), u"source.mdb"_s);
}
} // namespace

void TestServer::restoreReplacesEveryRow()
{
    TestLibrary lib;
    libraryWithSource(lib);
    Connection src;
    src.openReadOnly(u"source.mdb"_s);
    const QString expected = allRows(src);
    src.close();
    // The server moves on after the backup: a third loan, a second reader.
    Connection& db = lib.conn();
    QCOMPARE(lending::lend(db, u"B3"_s, u"R1"_s, QDate(2026, 1, 6)).outcome, lending::LendOutcome::Lent);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    const QString before = allRows(db);

    const QString safety = admin::restoreServer(db, u"source.mdb"_s);
    QCOMPARE(allRows(db), expected);
    // The numbering continues after the file's highest loan.
    QCOMPARE(lending::lend(db, u"B3"_s, u"R1"_s, QDate(2026, 1, 7)).outcome, lending::LendOutcome::Lent);
    QCOMPARE(lib.scalar(u"select max(借阅编号) from 借阅信息"_s).toInt(), 3);
    // The safety backup holds the server as it was, and opens as a library.
    QCOMPARE(safetyBackups(), QStringList{QFileInfo(safety).fileName()});
    Connection kept;
    kept.openReadOnly(safety);
    QCOMPARE(allRows(kept), before);
}

void TestServer::restoreRefusedWhileConnected()
{
    TestLibrary lib;
    libraryWithSource(lib);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    const QString before = allRows(lib.conn());
    Connection desk;
    desk.open(Connection::workingLibraryText());
    const QString pid = desk.scalar(u"select pg_backend_pid()"_s).toString();
    try {
        admin::restoreServer(lib.conn(), u"source.mdb"_s);
        QFAIL("restored while a desk was connected");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"还有其他连接"_s) && e.description().contains(u"进程 "_s + pid),
                 qPrintable(e.description()));
    }
    QCOMPARE(allRows(lib.conn()), before);
    QVERIFY(safetyBackups().isEmpty());
}

void TestServer::restoreRefusesBadFile_data()
{
    QTest::addColumn<QString>("harm");
    QTest::newRow("damaged") << u"damage"_s;
    QTest::newRow("foreign table") << u"create table 其他 (a int)"_s;
    QTest::newRow("breaks a CHECK rule")
        << u"PRAGMA ignore_check_constraints = 1; update 书籍信息 set 出版日期 = '2003-02-30'"_s;
}

void TestServer::restoreRefusesBadFile()
{
    QFETCH(QString, harm);
    TestLibrary lib;
    libraryWithSource(lib);
    if (harm == u"damage"_s) damageTable(u"source.mdb"_s, u"书籍信息"_s);
    else QVERIFY(sqliteExec(u"source.mdb"_s, harm.toUtf8()));
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    const QString before = allRows(lib.conn());
    QVERIFY_THROWS_EXCEPTION(DbError, admin::restoreServer(lib.conn(), u"source.mdb"_s));
    QCOMPARE(allRows(lib.conn()), before);
    QVERIFY(safetyBackups().isEmpty());
}

// Rows go to the server many to a statement; one that the server refuses
// is still named, and the server keeps what it had.
void TestServer::restoreCopiesManyRowsAndNamesTheOneAtFault()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    for (int i = 1; i <= 150; ++i) lib.addBook(u"B%1"_s.arg(i, 3, 10, QLatin1Char('0')), i == 70 ? u"坏"_s : u"书"_s);
    admin::backupServer(lib.conn(), u"source.mdb"_s);
    Connection src;
    src.openReadOnly(u"source.mdb"_s);
    const QString expected = allRows(src);
    src.close();
    Connection& db = lib.conn();
    db.exec(u"delete from 书籍信息 where 书籍编号 > 'B100'"_s);
    admin::restoreServer(db, u"source.mdb"_s);
    QCOMPARE(allRows(db), expected);

    db.exec(u"delete from 书籍信息 where 书籍编号 = 'B070'"_s);
    db.exec(u"alter table 书籍信息 add constraint no_bad check (书名 <> '坏')"_s);
    const QString before = allRows(db);
    try {
        admin::restoreServer(db, u"source.mdb"_s);
        QFAIL("a refused row was reported as restored");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"“书籍信息”中书籍编号为“B070”的行（第 70 行）"_s), qPrintable(e.description()));
    }
    QCOMPARE(allRows(db), before);
    db.exec(u"alter table 书籍信息 drop constraint no_bad"_s);
}

void TestServer::migrateNamesTheRowItCannotMove_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("9,000-character book number")
        << u"insert into 书籍信息 values ('B1', '书', '文学', '', '', '2001-01-01', '2001-01-01', '否'), "
           "(printf('%.*c', 9000, 'K'), '书', '文学', '', '', '2001-01-01', '2001-01-01', '否')"_s
        << u"“书籍信息”中书籍编号为“KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK…”的行（第 2 行）：书籍编号最多 64 个字符，这里有 9000 个。"_s;
    QTest::newRow("tab in a reader's name")
        << u"insert into 读者类别 values ('学生', 3, 2, 12); insert into 读者信息 values ("
           "'李' || char(9) || '四', 'R1', '', '学生', '', '', '', '2020-01-01', 0)"_s
        << u"“读者信息”中读者编号为“R1”的行（第 1 行）：读者姓名中不能有控制字符：第 2 个字符是制表符（U+0009）。"_s;
}

// Rows the screens could never have stored (written by another program):
// migrate names the row, writes nothing on the server and keeps the file.
void TestServer::migrateNamesTheRowItCannotMove()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_s);
    admin::createLibrary(file, u"admin"_s, u"pw"_s);
    QVERIFY(sqliteExec(file, (u"insert into 图书类别 values ('文学', '01'); "_s + sql).toUtf8()));
    {
        // Only the row itself is foreign: its search terms are in step.
        Connection source;
        source.open(u"data source="_s + file);
        books::repair(source);
    }
    const QString db = u"lendra_migrate_%1"_s.arg(QTest::currentDataTag()).replace(QRegularExpression(u"\\W"_s), u"_"_s);
    Connection cluster;
    cluster.openServer(TestLibrary::serverConninfo(u"postgres"_s), false);
    cluster.exec(u"create database \""_s + db + u"\""_s);
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString error;
    try {
        admin::migrate(file, TestLibrary::serverConninfo(db));
    } catch (const DbError& e) {
        error = e.description();
    }
    QDir::setCurrent(old);
    qlonglong tables = -1;
    {
        Connection target;
        target.openServer(TestLibrary::serverConninfo(db), false);
        tables = target.scalar(u"select count(*) from pg_tables where schemaname = 'public'"_s).toLongLong();
    }
    cluster.exec(u"drop database \""_s + db + u"\" with (force)"_s);
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(tables, 0);
    QVERIFY(QFile::exists(file));
    QVERIFY(!QFile::exists(dir.filePath(Connection::serverFileName())));
}

// README's statements are the ones lendra-admin prints, for its example role.
void TestServer::readmeShowsTheDeskGrants()
{
    const QString readme = QString::fromUtf8(fileBytes(QStringLiteral(LENDRA_README)));
    const QString block = u"```sql\n"_s + admin::deskGrants().join(u'\n') + u"\n```"_s;
    QVERIFY2(readme.contains(block), qPrintable(block));
    TestLibrary lib;
    const ProgramRun run = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"upgrade"_s}, lib.dir());
    QVERIFY2(run.code == 0 && run.out.contains(admin::deskGrants().join(u'\n')), qPrintable(run.out));
}

void TestServer::deskRoleWithItsGrants_data()
{
    QTest::addColumn<QString>("revoke"); // run after the grants (%1: the role)
    QTest::addColumn<QString>("says");
    QTest::newRow("all given") << QString() << QString();
    QTest::newRow("none given") << u"revoke all on all tables in schema public from %1"_s
                                << u"没有数据表“架构版本”的 SELECT 权限"_s;
    QTest::newRow("no history") << u"revoke delete on 借阅历史 from %1"_s
                                << u"没有数据表“借阅历史”的 SELECT, INSERT, UPDATE, DELETE 权限"_s;
    QTest::newRow("no sequence") << u"revoke usage on sequence 借阅信息_借阅编号_seq from %1"_s
                                 << u"没有序列“借阅信息_借阅编号_seq”的 USAGE 权限"_s;
    QTest::newRow("no schema") << u"revoke usage on schema public from %1, public"_s
                               << u"没有模式“public”的 USAGE 权限"_s;
}

// A desk's role given exactly the printed grants lends and returns; one
// lacking any of them is told which, with the statements, before a row is read.
void TestServer::deskRoleWithItsGrants()
{
    QFETCH(QString, revoke);
    QFETCH(QString, says);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"书"_s);
    lib.addReaderCategory(u"学生"_s, 3, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    // A role of the cluster, for this process; its rights go with each test's database.
    const QString role = u"lendra_desk_%1"_s.arg(::getpid());
    lib.exec(u"do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') then create role %1 login; "
             "end if; end $$"_s.arg(role));
    for (const QString& grant : admin::deskGrants(u"public"_s, role)) lib.exec(grant);
    if (!revoke.isEmpty()) lib.exec(revoke.arg(role));
    const QString conninfo = QString::fromUtf8(fileBytes(lib.dir() + u"/lendra.connection"_s)).trimmed();
    Connection desk;
    try {
        desk.openServer(conninfo + u" user="_s + role);
        desk.setUser(u"desk"_s);
        QVERIFY2(says.isEmpty(), "a role lacking a right was let in");
    } catch (const DbError& e) {
        QVERIFY2(!says.isEmpty(), qPrintable(e.description()));
        QVERIFY2(e.description().contains(says), qPrintable(e.description()));
        QVERIFY2(e.description().contains(admin::deskGrants(u"public"_s, role).join(u'\n')), qPrintable(e.description()));
        QVERIFY(!e.description().contains(u"init --server"_s));
        return;
    }
    QCOMPARE(lending::lend(desk, u"B1"_s, u"R1"_s, QDate(2027, 3, 1)).outcome, lending::LendOutcome::Lent);
    QVERIFY(lending::returnBook(desk, u"B1"_s));
    books::add(desk, {u"B2"_s, u"新书"_s, u"文学"_s, u"作者"_s, u"出版社"_s, u"2020-01-01"_s, u"2027-01-01"_s, u"否"_s});
    QCOMPARE(lib.count(u"借阅历史"_s), 1);
    QCOMPARE(lib.count(u"书籍信息"_s), 2);
}

QTEST_GUILESS_MAIN(TestServer)
#include "test_server.moc"
