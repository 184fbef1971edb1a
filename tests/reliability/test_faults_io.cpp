// The file held by another process, read-only, or on a full disk: a clear
// message, nothing half-written, and the file in step afterwards.
#include "admin.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "all_screens.h"
#include "testlibrary.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
QByteArray digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The least that a loan needs, a reader with a quota of 3 and one book, plus the category that
// diskFull() gives its new book. The counts of 0 and 1 in the tests rest on there being one book
// and no loan.
void seed(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"红楼梦"_s);
}

// Opens the borrow screen on book B1 and picks reader R1.
Screen* borrowScreen()
{
    Module1::borrow_book_no = u"B1"_s;
    Screen* s = screens::open(u"frmborrowbook"_s);
    if (s) s->findChild<QComboBox*>(u"Combo1"_s)->setEditText(u"R1"_s);
    return s;
}

// click() runs the handler before it returns, so a message it raises is already in the recorder
// when the caller looks.
void press(Screen* s, const char* button) { s->findChild<QPushButton*>(QString::fromLatin1(button))->click(); }
} // namespace

class TestFaultsIo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void lockedByAnotherProcess();
    void readOnlyFile();
    void diskFull();
};

void TestFaultsIo::lockedByAnotherProcess()
{
    TestLibrary lib;
    MessageRecorder rec;
    seed(lib);
    QProcess holder;
    holder.setWorkingDirectory(lib.dir());
    holder.start(u"sqlite3"_s, {u"lendra.mdb"_s});
    QVERIFY(holder.waitForStarted());
    // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write. The select
    // prints only after that, so its output tells the test that the lock is held.
    holder.write("BEGIN IMMEDIATE;\nselect 'locked';\n");
    QVERIFY(holder.waitForReadyRead(5000));

    Screen* s = borrowScreen();
    QVERIFY(s);
    QElapsedTimer waited;
    waited.start();
    press(s, "Command1");
    QVERIFY(waited.elapsed() >= 4500); // the busy timeout is waited out first
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QVERIFY2(rec.lastText().contains(u"其他程序"_s), qPrintable(rec.lastText()));
    QCOMPARE(lib.count(u"借阅信息"_s), 0);
    // The screen has to stay open, as the same button is pressed again below.
    QVERIFY(s->isVisible());

    // Waiting for the process to end makes sure that the lock is released before the second press.
    holder.write("COMMIT;\n.quit\n");
    QVERIFY(holder.waitForFinished(5000));
    press(s, "Command1"); // the same loan, once the lock is gone
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_s);
    QCOMPARE(lib.count(u"借阅信息"_s), 1);
    QVERIFY(admin::check(lib.file()).ok());
}

void TestFaultsIo::readOnlyFile()
{
    // Root ignores file modes: the check runs again as an ordinary user.
    if (::geteuid() == 0) {
        // The variable marks the child started below: if that one is still root it fails here
        // instead of starting a child of its own without end.
        if (qEnvironmentVariableIsSet("LENDRA_AS_USER")) QFAIL("still root");
        QTemporaryDir home;
        // QTemporaryDir gives access to its owner alone, while the child runs as nobody and must
        // create its library in here.
        QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LENDRA_AS_USER"_s, u"1"_s);
        env.insert(u"TMPDIR"_s, home.path());
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_RUNTIME_DIR"_s, home.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The last argument makes the child run this one test function.
        child.start(u"setpriv"_s, {u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s,
                                    QCoreApplication::applicationFilePath(), u"readOnlyFile"_s});
        if (!child.waitForStarted()) QSKIP("setpriv is not available to run as an ordinary user");
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        // Without the Totals line that Qt Test prints at the end, the test program did not get
        // through its run, so a refused permission is a reason to skip. With that line the exit
        // code below decides.
        if (out.contains(u"Permission denied"_s) && !out.contains(u"Totals"_s))
            QSKIP(qPrintable(u"an ordinary user cannot run the test here: "_s + out.left(300)));
        QVERIFY2(child.exitCode() == 0, qPrintable(out));
        return;
    }
    TestLibrary lib;
    MessageRecorder rec;
    seed(lib);
    // File modes are checked when a file is opened, so a connection left open would keep its right
    // to write.
    Module1::db_conn.close();
    QFile::setPermissions(lib.file(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Hashed while no connection is open, here and at the end, so that the two digests compare the
    // file at rest.
    const QByteArray before = digest(lib.file());
    Module1::db_conn.open(Module1::connectionText()); // browsing works

    Screen* grid = screens::open(u"frmmodifybookinfo"_s);
    QVERIFY(grid);
    // Reading raises no message, so the one counted after the press below comes from the refused
    // loan.
    QCOMPARE(rec.count(), 0);
    Screen* s = borrowScreen();
    QVERIFY(s);
    press(s, "Command1");
    QCOMPARE(rec.count(), 1);
    QVERIFY2(rec.lastText().contains(u"只读"_s), qPrintable(rec.lastText()));

    Screen* add = screens::open(u"frmaddbookstyle"_s);
    add->findChild<QLineEdit*>(u"Text1"_s)->setText(u"历史"_s);
    add->findChild<QLineEdit*>(u"Text2"_s)->setText(u"02"_s);
    press(add, "Command1");
    QVERIFY2(rec.lastText().contains(u"只读"_s), qPrintable(rec.texts().join(u'|')));
    Module1::db_conn.close();
    QCOMPARE(digest(lib.file()), before);
    // The right to write comes back before the connection is opened again, so the library is left
    // usable when the test ends.
    QFile::setPermissions(lib.file(), QFile::ReadOwner | QFile::WriteOwner);
    Module1::db_conn.open(Module1::connectionText());
}

void TestFaultsIo::diskFull()
{
    if (::geteuid() != 0) QSKIP("mounting a small file system needs root");
    TestLibrary lib;
    MessageRecorder rec;
    seed(lib);
    Module1::db_conn.close();
    const QString mnt = lib.dir() + u"/small"_s;
    QDir().mkpath(mnt);
    const qint64 size = QFileInfo(lib.file()).size();
    // Room for the file and a little more: a large write cannot fit.
    const QByteArray opts = "size=" + QByteArray::number(size + 96 * 1024);
    if (::mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, opts.constData()) != 0)
        QSKIP("this machine does not allow mounting a small file system");
    // A failed QVERIFY returns from the function at once, so the unmounting sits in a destructor.
    // It is declared after lib and therefore runs before lib is destroyed. MNT_DETACH lets it
    // succeed even while something on the mount is still in use.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(mnt)};
    QVERIFY(QFile::copy(lib.file(), mnt + u"/lendra.mdb"_s));
    const QString oldCwd = QDir::currentPath();
    // Changing directory before the connection opens makes it use the copy on the small mount, not
    // the original.
    QDir::setCurrent(mnt);
    Module1::db_conn.open(Module1::connectionText());

    // A filler leaves 16 KB: the longest book the rules take (three texts
    // of 1,000 characters, each also in an index) and its journal do not fit.
    struct statvfs fs{};
    QVERIFY(::statvfs(QFile::encodeName(mnt).constData(), &fs) == 0);
    {
        QFile filler(mnt + u"/filler"_s);
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // With 24 free blocks of 4,096 bytes, 98,304 in all, the filler takes 81,920 and leaves
        // 16,384. The block around it closes the file, so the space is really taken before the
        // book is added.
        const qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - 16 * 1024;
        QCOMPARE(filler.write(QByteArray(fill, 'x')), fill);
    }
    Screen* add = screens::open(u"frmaddbookinfo"_s);
    QVERIFY(add);
    // 书 is three bytes in UTF-8, so a text takes 3,000 bytes, the three fields 9,000 and their
    // index entries as much again: 18,000 bytes, more than the 16,384 left even before the
    // journal.
    const QString big(1000, u'书');
    const QStringList fields = {u"Text1"_s, u"Text2"_s, u"Text3"_s, u"Text4"_s};
    for (const QString& f : fields) add->findChild<QLineEdit*>(f)->setText(f == u"Text1"_s ? u"B9"_s : big);
    add->findChild<QComboBox*>(u"Combo1"_s)->setEditText(u"文学"_s);
    add->findChild<QLineEdit*>(u"Text5"_s)->setText(u"2001-01-01"_s);
    add->findChild<QLineEdit*>(u"Text6"_s)->setText(u"2001-01-01"_s);
    press(add, "Command1");
    QVERIFY2(rec.lastText().contains(u"磁盘已满"_s), qPrintable(rec.texts().join(u'|')));
    // The one row is B1 from seed(); B9 left nothing behind.
    QCOMPARE(lib.count(u"书籍信息"_s), 1);

    // Once there is room again, a loan works after the failure.
    QVERIFY(QFile::remove(mnt + u"/filler"_s));
    Screen* s = borrowScreen();
    press(s, "Command1");
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_s);
    // The windows go before the connection they use, and the connection before the check reads the
    // file.
    closeAllWindows();
    Module1::db_conn.close();
    const admin::CheckReport r = admin::check(mnt + u"/lendra.mdb"_s);
    QVERIFY2(r.ok(), qPrintable(r.integrity + r.problems.join(u'\n')));
    // The working directory has to leave the mount before it is detached, and the connection then
    // opens the original library again for the end of the test.
    QDir::setCurrent(oldCwd);
    QDir::setCurrent(lib.dir());
    Module1::db_conn.open(Module1::connectionText());
}

QTEST_MAIN(TestFaultsIo)
#include "test_faults_io.moc"
