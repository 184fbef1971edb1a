/*
 * Gives a test a fresh library, and holds helpers that fill it, print its rows, damage it or run
 * programs on it. A template with schema and account is made once per process; each TestLibrary
 * copies it, as a file or as a PostgreSQL database, moves the working directory there and opens
 * the connection. The destructor undoes this in reverse. Working directory, hooks and the default
 * connection belong to the whole process, so two libraries must not live at once.
 */
#include "testlibrary.h"
#include "admin.h"
#include "recordset.h"
#include "schema.h"
#include "books.h"
#include "searchterms.h"

#include <QCryptographicHash>
#include <QProcess>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Hashing a password costs tens of milliseconds; every fixture copies one
// template file made once per test process.
QString templateFile()
{
    // The directory is static so that the template lasts as long as the process, and stands first
    // because making the file needs it.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString f = dir.filePath(u"template.mdb"_s);
        admin::createLibrary(f, u"admin"_s, u"secret"_s);
        return f;
    }();
    return file;
}

// The test cluster's connection text; the run stops (skipped, or failed on
// CI) when the cluster could not be started.
QString clusterConninfo()
{
    static const QString info = [] {
        QFile f(qEnvironmentVariable("LENDRA_TEST_SERVER_FILE"));
        QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        // The file holds either connection text or a word on why there is none. Leaving with 0
        // lets a machine without PostgreSQL pass, while CI fails with 1.
        if (text.isEmpty() || text.startsWith(u"unavailable"_s)) {
            std::fprintf(stderr, "LENDRA: PostgreSQL test cluster unavailable (%s), server suite skipped\n",
                         qPrintable(text));
            std::exit(qEnvironmentVariable("CI") == u"true"_s ? 1 : 0);
        }
        return text;
    }();
    return info;
}

// The cluster's maintenance connection, which makes and drops the databases.
Connection& clusterAdmin()
{
    static Connection conn;
    if (!conn.isOpen()) conn.openServer(clusterConninfo(), false);
    return conn;
}

// This only adds the quotes. The names it gets are built from a process number and a counter and
// so contain none.
QString quoted(const QString& name) { return u"\""_s + name + u"\""_s; }

// One database with the schema and the account, made once per test process;
// each fixture is a copy of it.
struct ServerTemplate {
    // The process number keeps test programs that run side by side from using the same database
    // name.
    QString name = u"lendra_tmpl_%1"_s.arg(::getpid());
    ServerTemplate()
    {
        // Calling clusterAdmin here completes its static connection before this object, so at exit
        // the connection is destroyed later and the destructor can still drop the database.
        clusterAdmin().exec(u"create database "_s + quoted(name));
        admin::createServerLibrary(TestLibrary::serverConninfo(name), u"admin"_s, u"secret"_s);
    }
    ~ServerTemplate()
    {
        // An exception leaving a destructor would end the program, so a failed drop is let go.
        try {
            clusterAdmin().exec(u"drop database if exists "_s + quoted(name) + u" with (force)"_s);
        } catch (const DbError&) {
        }
    }
};
} // namespace

namespace {
TestLibrary::Hooks& hooks()
{
    static TestLibrary::Hooks h;
    return h;
}
} // namespace

void TestLibrary::setHooks(Hooks h) { hooks() = std::move(h); }

bool TestLibrary::onServer() { return !qEnvironmentVariableIsEmpty("LENDRA_TEST_SERVER_FILE"); }

QString TestLibrary::serverConninfo(const QString& database) { return clusterConninfo() + u" dbname="_s + database; }

TestLibrary::TestLibrary()
{
    oldCwd_ = QDir::currentPath();
    if (onServer()) {
        static ServerTemplate tmpl;
        static int n = 0;
        database_ = u"lendra_t%1_%2"_s.arg(::getpid()).arg(++n);
        // PostgreSQL copies a template only while no other session is connected to it, so nothing
        // may keep a connection to the template open.
        clusterAdmin().exec(u"create database "_s + quoted(database_) + u" template "_s + quoted(tmpl.name));
        QFile f(dir_.filePath(Connection::serverFileName()));
        if (!f.open(QIODevice::WriteOnly) || f.write(serverConninfo(database_).toUtf8() + '\n') < 0)
            qFatal("cannot write lendra.connection");
        f.close();
        QDir::setCurrent(dir_.path());
    } else {
        const QString tmpl = templateFile();
        if (!QFile::copy(tmpl, dir_.filePath(u"lendra.mdb"_s))) qFatal("cannot copy the template library");
        QDir::setCurrent(dir_.path());
    }
    // The connection is opened after the change of directory, since the working library is the one
    // placed there. The opened hook runs once it can be used.
    conn().open(Connection::workingLibraryText());
    if (hooks().opened) hooks().opened();
}

TestLibrary::~TestLibrary()
{
    // The closing hook still finds the library open. The connection closes before the directory is
    // left and the database dropped.
    if (hooks().closing) hooks().closing();
    conn().close();
    QDir::setCurrent(oldCwd_);
    if (!database_.isEmpty()) {
        try {
            clusterAdmin().exec(u"drop database if exists "_s + quoted(database_) + u" with (force)"_s);
        } catch (const DbError&) {
            // The cluster is thrown away at the end of the run anyway.
        }
    }
}

QString TestLibrary::file() const { return dir_.filePath(u"lendra.mdb"_s); }
// A hook can supply the program's own connection, so that code under test and fixture share one;
// otherwise one static connection serves each library in turn.
Connection& TestLibrary::conn()
{
    if (hooks().connection) return hooks().connection();
    static Connection own;
    return own;
}
int TestLibrary::exec(const QString& sql, const QVariantList& binds) { return conn().exec(sql, binds); }
QVariant TestLibrary::scalar(const QString& sql, const QVariantList& binds) { return conn().scalar(sql, binds); }

qlonglong TestLibrary::count(const QString& table, const QString& where, const QVariantList& binds)
{
    return scalar(u"select count(*) from "_s + table + (where.isEmpty() ? QString() : u" where "_s + where), binds)
        .toLongLong();
}

QString TestLibrary::dump(const QString& sql, const QVariantList& binds) { return dumpRows(conn(), sql, binds); }

QString dumpRows(Connection& conn, const QString& sql, const QVariantList& binds)
{
    QString text = sql;
    if (conn.isServer()) {
        // The same rows as on the file: "*" without the server's identity
        // column, and in the order they were added.
        static const QRegularExpression one(u"^select (.+) from (\\S+)(.*)$"_s, QRegularExpression::CaseInsensitiveOption);
        const auto m = one.match(sql);
        // A statement of another form, or on a table the schema does not know, runs unchanged.
        if (const schema::Table* t = m.hasMatch() ? schema::find(m.captured(2)) : nullptr) {
            const QString id = schema::identityColumn(t->name);
            QString cols = m.captured(1).trimmed() == u"*"_s ? schema::columnList(*t) : m.captured(1);
            QString rest = m.captured(3);
            rest.replace(u"order by rowid"_s, u"order by "_s + id);
            rest.replace(u"rowid"_s, id);
            // Counts and groups have no single row to order by, so they get no added order.
            if (!rest.contains(u"order by"_s) && !rest.contains(u"group by"_s) && !cols.contains(u"count(")) {
                const qsizetype limit = rest.indexOf(u" limit "_s);
                // The order has to stand before a limit: "select * from t limit 2" becomes the
                // listed columns from t, ordered by the identity column, then limit 2.
                rest.insert(limit < 0 ? rest.size() : limit, u" order by "_s + id);
            }
            text = u"select "_s + cols + u" from "_s + t->name + rest;
        }
    }
    Statement st(conn, text, binds);
    QStringList rows;
    while (st.step()) {
        QStringList cols;
        for (int c = 0; c < st.columnCount(); ++c) cols << st.value(c).toString();
        rows << cols.join(u'|');
    }
    return rows.join(u'\n');
}

void TestLibrary::addBookCategory(const QString& name, const QString& no)
{
    exec(u"insert into 图书类别 values (?, ?)"_s, {name, no});
}

void TestLibrary::addBook(const QString& no, const QString& title, const QString& category, const QString& author,
                          const QString& publisher, const QString& lent)
{
    books::add(conn(), {no, title, category, author, publisher, u"2001-01-01"_s, u"2020-05-06"_s, lent});
}

// Numbers start at 0 and are padded to the given digits: 3 books with 4 digits are B0000, B0001
// and B0002. Keep n within the digits, since lpad cuts longer numbers and printf does not.
void TestLibrary::addNumberedBooks(int n, int digits)
{
    if (onServer())
        exec(u"insert into 书籍信息 select 'B' || lpad(i::text, ?::int, '0'), '书' || i, '文学', '作者', '出版社', "
             "'2001-01-01', '2020-05-06', '否' from generate_series(0, ?::int - 1) as i"_s,
             {digits, n});
    else
        exec(u"insert into 书籍信息 with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
             "select printf('B%0*d', ?, i), '书' || i, '文学', '作者', '出版社', '2001-01-01', '2020-05-06', '否' from n"_s,
             {n, digits});
}

void TestLibrary::addReaderCategory(const QString& name, int quota, int weeks, int validity)
{
    exec(u"insert into 读者类别 values (?, ?, ?, ?)"_s, {name, quota, weeks, validity});
}

// held is stored as given; no loans are added to match it.
void TestLibrary::addReader(const QString& no, const QString& name, const QString& category, int held)
{
    exec(u"insert into 读者信息 values (?, ?, '男', ?, '单位', '住址', '电话', '2020-01-01', ?)"_s,
         {name, no, category, held});
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// Overwrites the start of the table's root page, leaving the rest of the file intact. Pages count
// from 1, so page 5 of 4096 bytes starts at offset 16384. Page 1 holds the file header and a
// missing table gives 0, so both are refused.
void damageTable(const QString& file, const QString& table)
{
    qint64 page = 0, size = 0;
    {
        Connection conn;
        conn.openReadOnly(file);
        page = conn.scalar(u"select rootpage from sqlite_schema where name = ?"_s, {table}).toLongLong();
        size = conn.scalar(u"PRAGMA page_size"_s).toLongLong();
    }
    QFile f(file);
    if (page < 2 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size) ||
        f.write(QByteArray(24, char(0xA5))) != 24)
        qFatal("cannot damage %s", qPrintable(table));
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QString& dir, const QByteArray& input)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty()) p.write(input);
    // Closing the input lets a program that reads to the end of it finish. One that could not be
    // started also comes back as -1.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, u"timeout"_s};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// An unreadable file gives an empty array, which differs from the digest of an empty file.
QByteArray fileDigest(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

bool sqliteExec(const QString& file, const QByteArray& sql, QString* why)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open(QFile::encodeName(file).constData(), &db);
    char* err = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
    // The message belongs to the handle, so it is copied before closing. SQLite can give a handle
    // even when opening fails, so closing is not conditional.
    if (why) *why = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}
