// Output files: created new beside the target and put in place whole, with
// the library's mode, never through a symbolic link; lendra.connection.
#include "admin.h"
#include "connection.h"
#include "dberror.h"
#include "outputfile.h"
#include "testlibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Looks at a link itself rather than at what it points to. The mask removes the file type and
// keeps the permission bits; -1 means that there is nothing at the path.
int modeOf(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The file is closed when f goes out of scope, so the bytes are on hand for whatever reads the
// path next.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the folder holds besides the library: every name, hidden ones too.
QStringList names(const QString& dir)
{
    // The System filter is needed for dangling links, which would otherwise be left out. Sorting
    // by name makes two listings comparable.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Restores the umask when a test ends.
struct Umask {
    // The umask belongs to the whole process. Restoring it in the destructor also covers a failed
    // check, which leaves the test early.
    mode_t old;
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
};
} // namespace

class TestOutputFile : public QObject {
    Q_OBJECT
private slots:
    void target_data();
    void target();
    void modeFollowsLibrary_data();
    void modeFollowsLibrary();
    void unfinishedLeavesNothing();
    void connectionFile();
};

void TestOutputFile::target_data()
{
    QTest::addColumn<QString>("there"); // none, file, dangling, link, dir
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("refusal"); // empty: written
    QTest::newRow("new") << u"none"_qs << false << QString();
    // Without a request to replace, an existing file stays as it is.
    QTest::newRow("existing file") << u"file"_qs << false << u"已经存在，不会覆盖它"_qs;
    QTest::newRow("existing file, replace asked") << u"file"_qs << true << QString();
    // A check that follows links would find nothing at this path and take it for free, so the link
    // itself has to be looked at.
    QTest::newRow("dangling link") << u"dangling"_qs << false << u"符号链接"_qs;
    QTest::newRow("dangling link, replace asked") << u"dangling"_qs << true << u"符号链接"_qs;
    // Permission to replace covers regular files only; it extends neither to a link nor to the
    // folder in the next row.
    QTest::newRow("link to a file, replace asked") << u"link"_qs << true << u"符号链接"_qs;
    QTest::newRow("folder") << u"dir"_qs << true << u"不是普通文件"_qs;
}

void TestOutputFile::target()
{
    QFETCH(QString, there);
    QFETCH(bool, replace);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString out = dir.filePath(u"out.csv"_qs), aim = dir.filePath(u"aim"_qs);
    put(aim, "kept");
    if (there == u"file"_qs) put(out, "old");
    if (there == u"dangling"_qs) QVERIFY(QFile::link(dir.filePath(u"nowhere"_qs), out));
    if (there == u"link"_qs) QVERIFY(QFile::link(aim, out));
    if (there == u"dir"_qs) QVERIFY(QDir(dir.path()).mkdir(u"out.csv"_qs));
    // Taken after the scene is set, so that a temporary file left by a refused write shows up as
    // an extra name.
    const QStringList before = names(dir.path());
    try {
        output::write(out, "new", replace ? output::Existing::Replace : output::Existing::Refuse, 0600);
        // Reaching this point in a row with a refusal means that the write went through.
        QVERIFY2(refusal.isEmpty(), "written where it must be refused");
        QCOMPARE(fileBytes(out), QByteArray("new"));
        QCOMPARE(modeOf(out), 0600);
    } catch (const DbError& e) {
        QVERIFY2(!refusal.isEmpty() && e.description().contains(refusal), qPrintable(e.description()));
        // Nothing changed: no file where a link pointed, no temporary left.
        QCOMPARE(names(dir.path()), before);
        // Writing through the dangling link would have created this file.
        QVERIFY(!QFile::exists(dir.filePath(u"nowhere"_qs)));
        QCOMPARE(fileBytes(aim), QByteArray("kept"));
        if (there == u"file"_qs) QCOMPARE(fileBytes(out), QByteArray("old"));
    }
    // Holds after a successful write as well: the link's target is untouched in every row.
    QCOMPARE(fileBytes(aim), QByteArray("kept"));
}

void TestOutputFile::modeFollowsLibrary_data()
{
    QTest::addColumn<int>("library"); // -1: no library file
    QTest::addColumn<int>("expected");
    QTest::newRow("private library") << 0600 << 0600;
    // A umask of 022 would cut 0660 down to 0640, so the group keeps its write access only if the
    // mode is set regardless of the umask.
    QTest::newRow("library shared with a group") << 0660 << 0660;
    // Only read and write bits are passed on: 0750 & 0666 = 0640.
    QTest::newRow("no execute bit") << 0750 << 0640;
    // With no library file to copy from, the mode falls back to the owner alone.
    QTest::newRow("no library (a desk on a server)") << -1 << 0600;
}

void TestOutputFile::modeFollowsLibrary()
{
    QFETCH(int, library);
    QFETCH(int, expected);
    // The usual umask would give 0644 to a file made the plain way.
    Umask mask(022);
    QTemporaryDir dir;
    const QString lib = dir.filePath(u"lendra.mdb"_qs);
    if (library >= 0) {
        put(lib, "x");
        // chmod is not subject to the umask, so the library gets exactly the mode of the row.
        QVERIFY(::chmod(QFile::encodeName(lib).constData(), mode_t(library)) == 0);
    }
    const QString out = dir.filePath(u"list.csv"_qs);
    output::write(out, "a", output::Existing::Refuse, output::libraryMode(lib));
    QCOMPARE(modeOf(out), expected);
}

void TestOutputFile::unfinishedLeavesNothing()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"big.csv"_qs);
    {
        // The temporary file exists from the start, while the target's name stays free until
        // commit.
        output::NewFile f(out);
        f.device().write("half");
        QVERIFY(QFile::exists(f.temporaryPath()));
        // Another file already there when the first is put in place.
        put(out, "other");
        // The target appeared after the NewFile was made, so commit has to notice it at the last
        // moment and must not overwrite it.
        QVERIFY_THROWS_EXCEPTION(DbError, f.commit());
    }
    // The failed commit and the end of the scope have removed the temporary file; what is left is
    // the other file with its own content.
    QCOMPARE(names(dir.path()), QStringList{u"big.csv"_qs});
    QCOMPARE(fileBytes(out), QByteArray("other"));
    {
        output::NewFile f(dir.filePath(u"never.csv"_qs));
        f.device().write("dropped");
    } // no commit: an error or a cancel on the way
    QCOMPARE(names(dir.path()), QStringList{u"big.csv"_qs});
}

void TestOutputFile::connectionFile()
{
    // With this umask a plainly created file would get 0664, so the 0600 expected below must come
    // from the writer.
    Umask mask(002);
    QTemporaryDir dir;
    // The connection file is looked up in the current folder, which belongs to the whole process.
    // The results are therefore collected first and compared only after the old folder is back,
    // since a failed check returns at once.
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    admin::writeConnectionFile(u"host=db1 dbname=lendra"_qs);
    const int written = modeOf(Connection::serverFileName());
    const QString quiet = Connection::connectionFileWarning();
    ::chmod(QFile::encodeName(Connection::serverFileName()).constData(), 0664);
    // Asked again after the mode was opened up to 0664: the warning must name the mode found and
    // the command that corrects it.
    const QString loud = Connection::connectionFileWarning();
    QDir::setCurrent(old);
    QCOMPARE(written, 0600);
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet));
    QVERIFY2(loud.contains(u"0664"_qs) && loud.contains(u"chmod 600"_qs), qPrintable(loud));
}

QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_outputfile.moc"
