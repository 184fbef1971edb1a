#include "sqlite_check.h"
#include "sqlite_engine.h"

#include <chrono>
#include <cstring>
#include <sqlite3.h>

namespace {
// One row's values, compared by type and bytes (what "is" compares).
bool sameRow(sqlite3_stmt* a, sqlite3_stmt* b)
{
    const int n = sqlite3_column_count(a);
    if (n != sqlite3_column_count(b)) return false;
    for (int c = 0; c < n; ++c) {
        const int type = sqlite3_column_type(a, c);
        if (type != sqlite3_column_type(b, c)) return false;
        switch (type) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER:
            if (sqlite3_column_int64(a, c) != sqlite3_column_int64(b, c)) return false;
            break;
        case SQLITE_FLOAT:
            if (sqlite3_column_double(a, c) != sqlite3_column_double(b, c)) return false;
            break;
        default: {
            const void* x = sqlite3_column_blob(a, c);
            const int nx = sqlite3_column_bytes(a, c);
            const void* y = sqlite3_column_blob(b, c);
            const int ny = sqlite3_column_bytes(b, c);
            if (nx != ny || (nx > 0 && std::memcmp(x, y, size_t(nx)) != 0)) return false;
        }
        }
    }
    return true;
}

// Runs one probe: SQLITE_OK with `found` set, or SQLite's code.
int runProbe(sqlite3* db, const OpenProbe& p, bool& found)
{
    sqlite3_stmt* a = nullptr;
    sqlite3_stmt* b = nullptr;
    const QByteArray sa = p.rows.toUtf8(), sb = p.against.toUtf8();
    int rc = sqlite3_prepare_v2(db, sa.constData(), int(sa.size()), &a, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, sb.constData(), int(sb.size()), &b, nullptr);
    found = false;
    if (rc == SQLITE_OK) {
        int ra = sqlite3_step(a), rb = sqlite3_step(b);
        while (ra == SQLITE_ROW && rb == SQLITE_ROW) {
            if (p.kind == OpenProbe::Kind::Equal) {
                if (!sameRow(a, b)) {
                    found = true;
                    break;
                }
                ra = sqlite3_step(a);
                rb = sqlite3_step(b);
                continue;
            }
            // Within: both ascending integers; `against` is stepped up to the row.
            const sqlite3_int64 x = sqlite3_column_int64(a, 0), y = sqlite3_column_int64(b, 0);
            if (sqlite3_column_type(a, 0) != SQLITE_INTEGER || x < y) {
                found = true;
                break;
            }
            if (x == y) ra = sqlite3_step(a);
            else rb = sqlite3_step(b);
        }
        if (!found) {
            if (ra == SQLITE_ROW && rb == SQLITE_DONE) found = true; // rows left over
            else if (p.kind == OpenProbe::Kind::Equal && ra == SQLITE_DONE && rb == SQLITE_ROW) found = true;
            else if (ra != SQLITE_ROW && ra != SQLITE_DONE) rc = ra;
            else if (rb != SQLITE_ROW && rb != SQLITE_DONE) rc = rb;
        }
    }
    if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(a);
    sqlite3_finalize(b);
    return rc;
}

std::function<void(const SqliteBackgroundCheck&)>& beforeStep()
{
    static std::function<void(const SqliteBackgroundCheck&)> hook;
    return hook;
}
} // namespace

void SqliteBackgroundCheck::setBeforeStepHook(std::function<void(const SqliteBackgroundCheck&)> hook)
{
    beforeStep() = std::move(hook);
}

SqliteBackgroundCheck::SqliteBackgroundCheck(QByteArray path, std::vector<OpenProbe> probes)
    : probes_(std::move(probes)), thread_([this, p = std::move(path)] { run(p); })
{
}

void SqliteBackgroundCheck::cancel()
{
    cancelled_.store(true, std::memory_order_release);
    // Asked again until the thread ends: an interrupt that lands before the
    // step begins is dropped by SQLite, and the progress handler is not
    // asked while the check walks the pages of the file (one step of its
    // machine, all of a large file).
    {
        std::unique_lock lock(mutex_);
        while (!done()) {
            if (db_) sqlite3_interrupt(db_);
            ended_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    wait();
}

bool SqliteBackgroundCheck::cancelling() const
{
    const std::lock_guard lock(mutex_);
    return cancelled_.load(std::memory_order_acquire);
}

void SqliteBackgroundCheck::wait()
{
    if (thread_.joinable()) thread_.join();
}

// SQLite asks this every few thousand steps of a statement: an interrupt
// that came before the statement started (and so was lost) still stops it.
int SqliteBackgroundCheck::progress(void* self)
{
    return static_cast<SqliteBackgroundCheck*>(self)->cancelled_.load(std::memory_order_acquire) ? 1 : 0;
}

void SqliteBackgroundCheck::run(const QByteArray& path)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    {
        const std::lock_guard lock(mutex_);
        db_ = db;
        if (cancelled_.load(std::memory_order_acquire)) rc = SQLITE_INTERRUPT;
    }
    if (rc == SQLITE_OK && !harden(db)) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_progress_handler(db, 4096, &SqliteBackgroundCheck::progress, this);
        // Every page is read once: a cache would only hold memory.
        sqlite3_exec(db, "PRAGMA cache_size=-" LENDRA_CHECK_CACHE_KIB, nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            if (beforeStep()) beforeStep()(*this);
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                result_ = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK) code_ = sqlite3_extended_errcode(db);
        sqlite3_finalize(st);
        st = nullptr;
        // The probes read rows, which is sound only once every page is.
        for (std::size_t i = 0; rc == SQLITE_OK && result_ == QLatin1String("ok") && i < probes_.size(); ++i) {
            bool found = false;
            rc = runProbe(db, probes_[i], found);
            if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_INTERRUPT) {
                // Sound pages whose rows a probe cannot read: that is its finding.
                found = true;
                rc = SQLITE_OK;
            }
            if (rc == SQLITE_OK) findings_.push_back(found);
            else code_ = rc;
        }
    }
    if (rc != SQLITE_OK && code_ == 0) code_ = rc;
    {
        const std::lock_guard lock(mutex_);
        db_ = nullptr;
    }
    sqlite3_close_v2(db);
    {
        const std::lock_guard lock(mutex_);
        done_.store(true, std::memory_order_release);
    }
    ended_.notify_all();
}
