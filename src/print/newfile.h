#pragma once
#include <QFile>
#include <QString>

// A new output file that appears under its name only when it is whole:
// written under a temporary name beside it and moved into place without
// replacing anything. An existing file (or link) of that name is refused
// before anything is written; on failure nothing is left behind.
class NewFile {
public:
    explicit NewFile(const QString& file); // throws DbError
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    QIODevice& device() { return file_; }
    // Flushes to disk and moves the file into place; throws DbError.
    void commit();
    static void refuseExisting(const QString& file); // throws DbError

private:
    QString name_, temp_;
    QFile file_;
    bool done_ = false;
};
