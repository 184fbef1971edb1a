#pragma once
#include <QFile>
#include <QString>

// Every file the program and lendra-admin write for people (CSV, PDF,
// labels, backups, lendra.connection) is made here. Those files hold
// names, addresses and phone numbers, so:
// - the file is created new (O_CREAT|O_EXCL|O_NOFOLLOW) under a hidden
//   temporary name beside the target and takes the target's name only
//   when complete, so a failure or a kill never leaves a file that looks
//   whole;
// - it gets the library's own permission bits, never wider (0600 when
//   there is no library file to go by);
// - a symbolic link at the target, dangling or not, is refused and never
//   followed; so is anything that is not a plain file;
// - an existing file is refused, unless the caller asked the user and
//   passes Existing::Replace.
namespace output {

enum class Existing { Refuse, Replace };

// The permission bits of `library` (following a link), without any
// execute bit; 0600 when it cannot be read.
int libraryMode(const QString& library = QStringLiteral("lendra.mdb"));

// Throws DbError when `path` could not be written as asked: a symbolic
// link, not a plain file, or (with Refuse) an existing file. The
// constructor below checks the same; call this to refuse before long work.
void refuseTarget(const QString& path, Existing existing = Existing::Refuse);

// A name beside `source` that no file has yet: "books.mrc" with the tag
// "-不合格" is "books-不合格.mrc", else "books-不合格-2.mrc" and so on.
QString besideFile(const QString& source, const QString& tag);

class NewFile {
public:
    // Creates the temporary file; `mode` < 0 means libraryMode().
    // Throws DbError.
    explicit NewFile(const QString& path, Existing existing = Existing::Refuse, int mode = -1);
    // Removes the temporary file unless commit() put it in place.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Where to write: write(), QTextStream, QPdfWriter(&file.device()).
    QFile& device() { return file_; }
    // For writers that can only open a file by name (SQLite's backup):
    // the temporary file, already created with the right mode.
    QString temporaryPath() const { return temp_; }
    QString path() const { return path_; }

    // Flushes, syncs and gives the file its name: with Refuse it never
    // replaces whatever appeared there meanwhile; with Replace it
    // replaces a plain file but still refuses a symbolic link. Throws
    // DbError (the temporary file is removed then).
    void commit();

private:
    QString path_, temp_;
    Existing existing_;
    QFile file_;
    int lockFd_ = -1;
    bool placed_ = false;
};

// A whole file at once through NewFile.
void write(const QString& path, const QByteArray& bytes, Existing existing = Existing::Refuse, int mode = -1);

// Temporary files of a killed writer in `dir` (no process holds their
// lock) are removed; NewFile does this for its own folder.
void dropStale(const QString& dir);

} // namespace output
