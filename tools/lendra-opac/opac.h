#pragma once
#include "httpd.h"
#include "sessions.h"

#include <QHostAddress>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class Connection;

// The readers' catalogue: what each request is answered with. The library
// is read through a few read-only connections, one per request at a time.
namespace opac {

struct Config {
    std::vector<std::pair<QHostAddress, int>> allow; // networks (address, prefix length)
    double rate = 20;                                // requests per second per address (0: no limit)
    bool logRequests = true;                         // the access log on standard output
    std::chrono::seconds sessionIdle{30 * 60};       // a login ends after this long unused
};

// Networks as the command line gives them ("192.168.1.0/24", "10.0.0.7",
// "fd00::/8"); throws std::runtime_error naming the one that does not read.
std::vector<std::pair<QHostAddress, int>> parseNetworks(const QStringList& texts);
// The network of the address the catalogue listens on: the network of the
// interface that has it (127.0.0.0/8 for a loopback address); for the
// wildcard address, every interface's network.
std::vector<std::pair<QHostAddress, int>> ownNetworks(const QHostAddress& listen);

// A few open connections, each used by one request at a time.
class Pool {
public:
    explicit Pool(int size); // opens them all; throws DbError
    ~Pool();
    class Lease {
    public:
        Lease(Pool& p);
        ~Lease();
        Connection& conn() { return *c_; }

    private:
        Pool& p_;
        Connection* c_;
    };

private:
    std::mutex m_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Connection>> all_;
    std::vector<Connection*> idle_;
};

// Requests per second per address: a bucket of `rate` requests that fills
// again at `rate` a second.
class RateLimit {
public:
    explicit RateLimit(double rate) : rate_(rate) {}
    bool take(const std::string& peer);

private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double rate_;
    std::mutex m_;
    std::map<std::string, Bucket> buckets_;
};

class Catalogue {
public:
    // `holds`: the connection that places and cancels readers' holds, or
    // none (the catalogue then offers no holds).
    Catalogue(Config config, Pool& pool, Connection* holds = nullptr);
    httpd::Response handle(const httpd::Request& req);
    // The page of a status the server answers by itself.
    static httpd::Response errorPage(int status);

private:
    Config config_;
    Pool& pool_;
    Connection* holds_;
    std::mutex holdsMutex_;
    RateLimit rate_;
    Sessions sessions_;
    Lockout lockout_;
    std::mutex logMutex_;

    httpd::Response route(const httpd::Request& req);
    httpd::Response login(Connection& conn, const httpd::Request& req, const std::optional<Sessions::View>& session,
                          const QString& name);
    void log(const httpd::Request& req, int status);
    httpd::Response hold(Connection& conn, const httpd::Request& req, const Sessions::View& session, const QString& name);
};

} // namespace opac
