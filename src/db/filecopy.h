#pragma once
#include <QString>
#include <functional>

class Connection;

// What backup and restore need of a library file's engine: a copy that is
// consistent while others write, and a lock that keeps every other program
// out. Both are SQLite's own (its online backup, its exclusive lock).
namespace filecopy {

using Progress = std::function<void(int done, int total)>;

// Copies the open library file `src` into the existing empty file `dest`,
// `pagesPerStep` pages at a time so that the program's saves get through
// between the steps; `progress(done, total)` after every step, in pages.
// Throws DbError.
void copyInto(Connection& src, const QString& dest, const Progress& progress, int pagesPerStep);

// The exclusive lock on a library file, held while the object lives (or
// until release()). The file is not checked (it may be why one restores);
// nothing in it runs on this connection. Taking the lock rolls back a
// half-done write of a crashed program.
class ExclusiveLock {
public:
    enum class State { Held, Busy, Unusable };
    // Throws DbError when the file cannot be opened at all.
    explicit ExclusiveLock(const QString& file);
    ~ExclusiveLock() { release(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    // Held; Busy while another program reads or writes; Unusable when the
    // file is no database SQLite can lock (it is then replaced as it is).
    State state() const { return state_; }
    void release();

private:
    void* db_ = nullptr;
    State state_ = State::Unusable;
};

} // namespace filecopy
