#include "testlibrary.h"
#include "admin.h"
#include "form1.h"
#include "login.h"
#include "module1.h"
#include "recordset.h"
#include "screen.h"
#include "screens.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {
// Hashing a password costs tens of milliseconds; every fixture copies one
// template file made once per test process.
QString templateFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString f = dir.filePath(u"template.mdb"_qs);
        admin::createLibrary(f, u"admin"_qs, u"secret"_qs);
        return f;
    }();
    return file;
}
} // namespace

TestLibrary::TestLibrary()
{
    const QString tmpl = templateFile();
    oldCwd_ = QDir::currentPath();
    if (!QFile::copy(tmpl, dir_.filePath(u"lendra.mdb"_qs))) qFatal("cannot copy the template library");
    QDir::setCurrent(dir_.path());
    Module1::db_conn.open(Module1::connectionText());
    Module1::login_user = u"admin"_qs;
    Module1::login_right = u"system"_qs;
    Module1::borrow_book_no.clear();
}

TestLibrary::~TestLibrary()
{
    closeAllWindows();
    Module1::db_conn.close();
    QDir::setCurrent(oldCwd_);
}

QString TestLibrary::file() const { return dir_.filePath(u"lendra.mdb"_qs); }
Connection& TestLibrary::conn() { return Module1::db_conn; }
int TestLibrary::exec(const QString& sql, const QVariantList& binds) { return conn().exec(sql, binds); }
QVariant TestLibrary::scalar(const QString& sql, const QVariantList& binds) { return conn().scalar(sql, binds); }

qlonglong TestLibrary::count(const QString& table, const QString& where, const QVariantList& binds)
{
    return scalar(u"select count(*) from "_qs + table + (where.isEmpty() ? QString() : u" where "_qs + where), binds)
        .toLongLong();
}

QString TestLibrary::dump(const QString& sql, const QVariantList& binds) { return dumpRows(conn(), sql, binds); }

QString dumpRows(Connection& conn, const QString& sql, const QVariantList& binds)
{
    Statement st(conn, sql, binds);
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
    exec(u"insert into 图书类别 values (?, ?)"_qs, {name, no});
}

void TestLibrary::addBook(const QString& no, const QString& title, const QString& category, const QString& author,
                          const QString& publisher, const QString& lent)
{
    exec(u"insert into 书籍信息 values (?, ?, ?, ?, ?, '2001-01-01', '2020-05-06', ?)"_qs,
         {no, title, category, author, publisher, lent});
}

void TestLibrary::addReaderCategory(const QString& name, int quota, int weeks, int validity)
{
    exec(u"insert into 读者类别 values (?, ?, ?, ?)"_qs, {name, quota, weeks, validity});
}

void TestLibrary::addReader(const QString& no, const QString& name, const QString& category, int held)
{
    exec(u"insert into 读者信息 values (?, ?, '男', ?, '单位', '住址', '电话', '2020-01-01', ?)"_qs,
         {name, no, category, held});
}

MessageRecorder::MessageRecorder()
{
    msg::setSink([this](msg::Kind kind, const QString& title, const QString& text) {
        messages.append({kind, title, text});
        if (kind != msg::Kind::Question) return true;
        return answers.isEmpty() ? true : answers.takeFirst();
    });
}

MessageRecorder::~MessageRecorder() { msg::setSink({}); }

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const Message& m : messages) out << m.text;
    return out;
}

void closeAllWindows()
{
    for (Screen* s : screens::openScreens()) delete s;
    // Deleting one window deletes its children, which may be in the list too.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parent()) windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
    // Windows closed with WA_DeleteOnClose are deleted later; do it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList boxes(const MessageRecorder& rec)
{
    QStringList out;
    for (const auto& m : rec.messages)
        out << (m.kind == msg::Kind::Warning ? u"W"_qs : m.kind == msg::Kind::Plain ? u"P"_qs : u"Q"_qs) +
                   (m.title.isEmpty() ? QString() : u"["_qs + m.title + u"]"_qs) + u" "_qs + m.text;
    return out;
}

QStringList tabOrder(QWidget* first, int n)
{
    QStringList order;
    // The focus chain is a ring: one turn visits every stop once.
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first && order.size() < n);
    return order;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

void damageTable(const QString& file, const QString& table)
{
    qint64 page = 0, size = 0;
    {
        Connection conn;
        conn.openReadOnly(file);
        page = conn.scalar(u"select rootpage from sqlite_schema where name = ?"_qs, {table}).toLongLong();
        size = conn.scalar(u"PRAGMA page_size"_qs).toLongLong();
    }
    QFile f(file);
    if (page < 2 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size) ||
        f.write(QByteArray(24, char(0xA5))) != 24)
        qFatal("cannot damage %s", qPrintable(table));
}

void type(QLineEdit* box, const QString& text)
{
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 128;
    if (ascii) QTest::keyClicks(box, text);
    else box->setText(box->text() + text);
}

bool logIn(const QString& user, const QString& pw)
{
    // Deleting a main window deletes its menus, which are top-level too.
    QList<QPointer<QWidget>> mains;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Form1*>(w)) mains << w;
    for (const QPointer<QWidget>& w : mains) delete w.data();
    Module1::login_user.clear();
    QPointer<login> l = new login; // db_conn is open already
    l->show();
    type(l->findChild<QLineEdit*>(u"txtuser"_qs), user);
    type(l->findChild<QLineEdit*>(u"txtpwd"_qs), pw);
    l->findChild<QPushButton*>(u"Command1"_qs)->click();
    bool mainShown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Form1*>(w)) mainShown = true;
    delete l.data();
    return mainShown && Module1::login_user == user;
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QString& dir, const QByteArray& input)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, u"timeout"_qs};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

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
    if (why) *why = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}
