#pragma once
#include <QString>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// The catalogue's logins, kept in the server's memory only: the library is
// read-only to it, and a session or a lock need outlive no restart (a
// restart takes somebody at the server's own machine).
namespace opac {

// A random token of 32 bytes from the system's generator, as hex.
std::string randomToken();
// Compares two tokens in time that does not depend on where they differ.
bool sameToken(const std::string& a, const std::string& b);

class Sessions {
public:
    using Clock = std::chrono::steady_clock;
    explicit Sessions(Clock::duration idle) : idle_(idle) {}
    struct View {
        std::string token, csrf;
        QString readerNo; // empty: a visitor's session, for the login form's token
    };
    // The live session of a cookie's token, its idle time begun anew.
    std::optional<View> find(const std::string& token);
    // A new session (a new token each time: a login never keeps the
    // visitor's token).
    View open(const QString& readerNo);
    void close(const std::string& token);

private:
    struct Entry {
        std::string csrf;
        QString readerNo;
        Clock::time_point seen;
    };
    Clock::duration idle_;
    std::mutex m_;
    std::map<std::string, Entry> all_;
    void prune(Clock::time_point now);
};

// Wrong PINs by reader number: the fifth in a row (each within 15 minutes
// of the one before) locks the card for 15 minutes, during which even the
// right PIN is refused.
class Lockout {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kTries = 5;
    static constexpr std::chrono::minutes kLock{15};
    bool locked(const QString& readerNo);
    void failed(const QString& readerNo);
    void succeeded(const QString& readerNo);

private:
    struct Entry {
        int fails = 0;
        Clock::time_point last{}, until{};
    };
    std::mutex m_;
    std::map<QString, Entry> all_;
};

} // namespace opac
