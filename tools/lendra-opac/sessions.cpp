/*
 * Keeps logins and wrong-PIN counts in two in-memory maps, each guarded by its own mutex. A
 * session is opened under a fresh random token, found again by that token, which restarts its idle
 * time, and dropped when closed or idle too long. Failed PINs build up per reader number until a
 * timed lock is set; a success erases the entry.
 */
#include "sessions.h"

#include <QRandomGenerator>

namespace opac {

std::string randomToken()
{
    quint32 words[8];
    // The system generator: the kernel's (getrandom), meant for secrets.
    QRandomGenerator::system()->fillRange(words);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The lowest four bits come first: 0x12345678 is written as "87654321".
    for (quint32 w : words)
        for (int i = 0; i < 8; ++i) out += hex[(w >> (i * 4)) & 0xf];
    return out;
}

bool sameToken(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the whole length; stopping at the first would let the timing
    // show where it is.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

namespace {
// Sessions kept at most; visitors' sessions go first when there are more.
constexpr std::size_t kMaxSessions = 20000;
} // namespace

// The caller must already hold m_, which is not recursive.
void Sessions::prune(Clock::time_point now)
{
    std::erase_if(all_, [&](const auto& e) { return now - e.second.seen > idle_; });
    if (all_.size() >= kMaxSessions) std::erase_if(all_, [](const auto& e) { return e.second.readerNo.isEmpty(); });
}

std::optional<Sessions::View> Sessions::find(const std::string& token)
{
    if (token.empty()) return std::nullopt;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_);
    auto it = all_.find(token);
    if (it == all_.end()) return std::nullopt;
    // Checked here too, since open() prunes only from 10000 entries on.
    if (now - it->second.seen > idle_) {
        all_.erase(it);
        return std::nullopt;
    }
    it->second.seen = now;
    return View{it->first, it->second.csrf, it->second.readerNo};
}

Sessions::View Sessions::open(const QString& readerNo)
{
    const Clock::time_point now = Clock::now();
    View v{randomToken(), randomToken(), readerNo};
    std::lock_guard lock(m_);
    if (all_.size() >= kMaxSessions / 2) prune(now);
    all_[v.token] = {v.csrf, readerNo, now};
    return v;
}

void Sessions::close(const std::string& token)
{
    std::lock_guard lock(m_);
    all_.erase(token);
}

bool Lockout::locked(const QString& readerNo)
{
    std::lock_guard lock(m_);
    auto it = all_.find(readerNo);
    return it != all_.end() && it->second.until > Clock::now();
}

void Lockout::failed(const QString& readerNo)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_);
    // Numbers nobody tried for a while are forgotten.
    if (all_.size() > 100000)
        std::erase_if(all_, [&](const auto& e) { return e.second.until < now && now - e.second.last > kLock; });
    Entry& e = all_[readerNo];
    // A lock that ran out, or failures long ago, start the count anew.
    if ((e.until != Clock::time_point{} && e.until <= now) || now - e.last > kLock) e = {};
    e.last = now;
    // A fifth failure at 10:00 locks until 10:15; another recorded at 10:05 moves that to 10:20.
    if (++e.fails >= kTries) e.until = now + kLock;
}

void Lockout::succeeded(const QString& readerNo)
{
    std::lock_guard lock(m_);
    all_.erase(readerNo);
}

} // namespace opac
