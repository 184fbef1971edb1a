// The readers' catalogue: a search answered over HTTP by lendra-opac (its
// own process, kept-alive connection) beside the same search inside the
// program plus a bare HTTP server's round trip of the same size; and 60
// readers searching at once, beside the same 60 against the bare server.
#include "connection.h"
#include "opacviews.h"
#include "pairs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Yields a connected loopback socket that the caller owns and must close, or -1 when the
// connection is refused. Client stores that -1 as it is: send on it then fails, so get answers 0
// instead of throwing.
int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, Nagle's algorithm could hold back a small request while earlier data is
    // unacknowledged, and the wait would be counted as the server's time.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A kept-alive HTTP/1.1 client on a plain socket.
class Client {
public:
    explicit Client(uint16_t port) : fd_(connectTo(port)) {}
    ~Client()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // The descriptor has one owner; a copy would close the same number twice, the second time
    // perhaps on a socket opened since.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    // One GET; the answer's body size (0: it failed).
    size_t get(const std::string& target)
    {
        const std::string req = "GET " + target + " HTTP/1.1\r\nHost: bench\r\n\r\n";
        // A short send counts as a failure. MSG_NOSIGNAL makes a connection closed by the peer an
        // error return here rather than a SIGPIPE that ends the benchmark.
        if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) return 0;
        std::size_t head;
        while ((head = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return 0;
        // A match past the blank line would be text of the body, not a header, hence the
        // comparison with head.
        const std::size_t at = buf_.find("Content-Length: ");
        if (at == std::string::npos || at > head) return 0;
        // 16 is the length of "Content-Length: "; stoul stops at the carriage return after the
        // digits.
        const std::size_t length = std::stoul(buf_.substr(at + 16));
        // The answer ends after the headers, the four bytes of the blank line and the body: with
        // head at 80 and a length of 500, reading goes on until 584 bytes are buffered.
        while (buf_.size() < head + 4 + length)
            if (!fill()) return 0;
        // Only this answer is removed, so the next get on the connection starts its search at the
        // first byte of its own answer.
        buf_.erase(0, head + 4 + length);
        return length;
    }

private:
    int fd_;
    std::string buf_;
    // Appends whatever one recv delivers, which may be part of a header or body, so callers loop
    // until they have enough. False means the peer closed or the read failed.
    bool fill()
    {
        char b[65536];
        const ssize_t n = ::recv(fd_, b, sizeof b, 0);
        if (n <= 0) return false;
        buf_.append(b, size_t(n));
        return true;
    }
};

// The bare server: every request on a connection answered with the same
// bytes at once, a thread per connection.
class BareServer {
public:
    explicit BareServer(std::size_t bodySize)
    {
        // Built once, so that serving a request costs a send and no formatting.
        answer_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(bodySize) + "\r\n\r\n" + std::string(bodySize, 'x');
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port stays 0, which lets the kernel pick a free port; getsockname below reads back
        // which one it chose.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 128);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        accept_ = std::thread([this] {
            for (;;) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                // This is how the thread ends: the destructor shuts the listening socket down, the
                // blocked accept4 fails, and join can return.
                if (c < 0) return;
                int on = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::thread([this, c] {
                    std::string in;
                    char b[8192];
                    for (;;) {
                        const ssize_t n = ::recv(c, b, sizeof b, 0);
                        if (n <= 0) break;
                        in.append(b, size_t(n));
                        std::size_t end;
                        // One read may hold several requests or only part of one. Each blank line
                        // gets one answer, and an unfinished request stays in the buffer for the
                        // next read. Requests are taken to have no body.
                        while ((end = in.find("\r\n\r\n")) != std::string::npos) {
                            in.erase(0, end + 4);
                            ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
                        }
                    }
                    ::close(c);
                }).detach();
            }
        });
    }
    ~BareServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        accept_.join();
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::string answer_;
    std::thread accept_;
};

// lendra-opac on a copy of the library, in a folder of its own.
class Catalogue {
public:
    explicit Catalogue(const benchpairs::Context& ctx)
    {
        const QString dir = ctx.scratch + u"/opac"_qs;
        QDir().mkpath(dir);
        // QFile::copy refuses to overwrite, so a library left from an earlier start has to go
        // first.
        QFile::remove(dir + u"/lendra.mdb"_qs);
        QFile::copy(ctx.source, dir + u"/lendra.mdb"_qs);
        p_.setWorkingDirectory(dir);
        p_.start(QStringLiteral(LENDRA_OPAC_PROGRAM), {u"--listen"_qs, u"127.0.0.1:0"_qs, u"--rate"_qs, u"0"_qs, u"--quiet"_qs});
        static const QRegularExpression line(u"listening on http://127\\.0\\.0\\.1:(\\d+)/"_qs);
        QByteArray out;
        // Output is gathered across reads because the line with the port may arrive in pieces.
        // Port 0 was asked for, so this line is the only source of the real one. If the program
        // exits or stays silent for 60 seconds, port_ remains 0, which the benchmark bodies check
        // for.
        while (!port_ && p_.waitForReadyRead(60000)) {
            out += p_.readAllStandardOutput();
            if (const auto m = line.match(QString::fromUtf8(out)); m.hasMatch()) port_ = uint16_t(m.captured(1).toUInt());
        }
    }
    ~Catalogue()
    {
        p_.terminate();
        p_.waitForFinished(5000);
    }
    uint16_t port() const { return port_; }

private:
    QProcess p_;
    uint16_t port_ = 0;
};

// Percent-encoding the UTF-8 bytes keeps Chinese text, spaces and & from breaking the request
// line: 故 becomes %E6%95%85.
std::string target(const QString& text) { return "/search?q=" + text.toUtf8().toPercentEncoding().toStdString(); }

// Two characters of titles across the catalogue, the first from its middle.
std::vector<QString> texts(Connection& conn)
{
    std::vector<QString> out;
    // With 1000 books the offset is 500, so the titles of the 501st to 560th book numbers are
    // taken.
    Statement st(conn, u"select 书名 from 书籍信息 order by 书籍编号 limit 60 offset (select count(*) / 2 from 书籍信息)"_qs);
    while (st.step()) out.push_back(st.value(0).toString().left(2));
    // Callers rely on at least one entry: front() is called on the list, and crowd takes a
    // remainder by its size.
    if (out.empty()) out.push_back(u"故事"_qs);
    return out;
}

constexpr int kReaders = 60;
constexpr int kEach = 1;

// 60 readers searching at once (each its own connection, all let go
// together); every answer's time into `times` (ms).
void crowd(uint16_t port, const std::vector<QString>& words, std::vector<double>& times)
{
    std::vector<std::thread> readers;
    // Each thread appends only to its own vector, so no lock disturbs the timing; the vectors are
    // merged after the joins.
    std::vector<std::vector<double>> own(kReaders);
    std::atomic<int> ready{0};
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            Client c(port);
            // Counted only once connected, so the individual times leave out connecting; the spin
            // below holds every reader until the last has arrived.
            ready.fetch_add(1);
            while (ready.load() < kReaders) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                // Readers take successive words and wrap round: with 25 words, reader 27 searches
                // for the word at index 2.
                c.get(target(words[std::size_t(r * kEach + i) % words.size()]));
                own[std::size_t(r)].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
        });
    for (std::thread& t : readers) t.join();
    for (const auto& o : own) times.insert(times.end(), o.begin(), o.end());
}

double p95(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // For 60 times the index is 57, the 58th smallest.
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

const benchpairs::Registrar opac("9 readers' catalogue", [](benchpairs::Context& ctx) {
    // Held by shared pointer in the bodies, so the server process runs until the last of them is
    // destroyed.
    auto catalogue = std::make_shared<Catalogue>(ctx);
    const std::vector<QString> words = texts(ctx.conn);
    const QString text = words.front();
    std::size_t page = 0;
    if (catalogue->port()) {
        Client probe(catalogue->port());
        // The size of a real answer sets the bare server's body, so both sides move equally large
        // bodies.
        page = probe.get(target(text));
    }
    auto bare = std::make_shared<BareServer>(page);
    std::vector<benchpairs::Pair> pairs;
    pairs.push_back({"opac_search", 1.3,
                     [catalogue, text](benchmark::State& s) {
                         if (!catalogue->port()) return s.SkipWithError("lendra-opac did not start");
                         // Connected before the loop, so the timed iterations reuse one
                         // connection.
                         Client c(catalogue->port());
                         const std::string t = target(text);
                         for (auto _ : s) benchmark::DoNotOptimize(c.get(t));
                     },
                     [&conn = ctx.conn, bare, text](benchmark::State& s) {
                         Client c(bare->port());
                         for (auto _ : s) {
                             // The floor does the search in this process, then pays for a round
                             // trip separately on the next line.
                             benchmark::DoNotOptimize(opacviews::search(conn, text, 0).titles.size());
                             benchmark::DoNotOptimize(c.get("/"));
                         }
                     }});
    // A goal of 0 means the ratio is reported without being judged met or missed.
    pairs.push_back({"opac_60_readers", 0,
                     [catalogue, words](benchmark::State& s) {
                         if (!catalogue->port()) return s.SkipWithError("lendra-opac did not start");
                         // Collected over all iterations of the run, so the percentile and maximum
                         // cover every crowd, not just the last.
                         std::vector<double> times;
                         for (auto _ : s) crowd(catalogue->port(), words, times);
                         s.counters["p95_ms"] = p95(times);
                         s.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
                     },
                     [bare, words](benchmark::State& s) {
                         std::vector<double> times;
                         for (auto _ : s) crowd(bare->port(), words, times);
                         s.counters["p95_ms"] = p95(times);
                     }});
    return pairs;
});

} // namespace
