#pragma once
#include "openprobe.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

// The full check of every page of a library file, on a connection of its
// own in a thread of its own. Cancelling stops it within a few thousand
// steps of SQLite's machine, so closing (or quitting) during the check does
// not wait for the whole file to be read, however the cancel and the start
// of the check fall.
class SqliteBackgroundCheck {
public:
    // `probes`: run in order once the pages were found sound.
    explicit SqliteBackgroundCheck(QByteArray path, std::vector<OpenProbe> probes = {});
    ~SqliteBackgroundCheck() { cancel(); }
    SqliteBackgroundCheck(const SqliteBackgroundCheck&) = delete;
    SqliteBackgroundCheck& operator=(const SqliteBackgroundCheck&) = delete;

    bool done() const { return done_.load(std::memory_order_acquire); }
    void cancel();
    void wait();
    // After wait(): "ok", or what the check found, with SQLite's code when it failed.
    const QString& result() const { return result_; }
    int code() const { return code_; }
    // After wait() with "ok": for each probe in order, whether it found something.
    const std::vector<bool>& findings() const { return findings_; }
    // Whether a cancel was asked for; once true, the interrupt was sent too.
    bool cancelling() const;

    // Runs on the check's thread just before its statement steps, where an
    // interrupt alone would be lost: tests land a cancel there.
    static void setBeforeStepHook(std::function<void(const SqliteBackgroundCheck&)> hook);

private:
    void run(const QByteArray& path);
    static int progress(void* self);

    mutable std::mutex mutex_;
    std::condition_variable ended_; // done_ became true
    sqlite3* db_ = nullptr;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    QString result_;
    int code_ = 0;
    std::vector<OpenProbe> probes_;
    std::vector<bool> findings_;
    std::thread thread_; // last: it starts once every member above exists
};
