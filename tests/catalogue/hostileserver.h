#pragma once
// Small catalogue servers that answer the way an attacker's would: a local
// port on 127.0.0.1 whose every connection gets the request read and then
// whatever `answer` writes (it may write without end; it stops when the
// client goes or the server is destroyed).
#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class HostileServer {
public:
    // Writes all of `bytes`; false once the client has gone or the server stops.
    using Send = std::function<bool(const QByteArray& bytes)>;
    using Answer = std::function<void(const Send& send)>;

    explicit HostileServer(Answer answer) : answer_(std::move(answer))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HostileServer()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        for (std::thread& t : clients_) t.join();
        ::close(fd_);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:PORT/x SYNTAX"
    QString target(const QString& syntax) const { return QStringLiteral("127.0.0.1:%1/x %2").arg(port_).arg(syntax); }

    // An SRU (HTTP) answer: the status line and headers, then the body.
    static QByteArray http(const QByteArray& body, const QByteArray& contentLength = {})
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
               (contentLength.isEmpty() ? QByteArray::number(body.size()) : contentLength) + "\r\n\r\n" + body;
    }
    // The start and the end of an SRU searchRetrieve answer around `records`.
    static QByteArray sruHead(qint64 hits)
    {
        return "<?xml version=\"1.0\"?>\n<zs:searchRetrieveResponse xmlns:zs=\"http://www.loc.gov/zing/srw/\">"
               "<zs:version>1.1</zs:version><zs:numberOfRecords>" +
               QByteArray::number(hits) + "</zs:numberOfRecords><zs:records>";
    }
    static QByteArray sruTail() { return "</zs:records></zs:searchRetrieveResponse>\n"; }
    static QByteArray sruRecord(int position, const QByteArray& marcxmlFields)
    {
        return "<zs:record><zs:recordSchema>marcxml</zs:recordSchema><zs:recordPacking>xml</zs:recordPacking>"
               "<zs:recordData><record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nam a2200000 a 4500</leader>" +
               marcxmlFields + "</record></zs:recordData><zs:recordPosition>" + QByteArray::number(position) +
               "</zs:recordPosition></zs:record>";
    }
    static QByteArray title(const QByteArray& text)
    {
        return "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">" + text + "</subfield></datafield>";
    }

private:
    void run()
    {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0 || stop_) {
                if (c >= 0) ::close(c);
                return;
            }
            clients_.emplace_back([this, c] {
                // The request (or the Z39.50 init): whatever comes within a moment.
                char buf[65536];
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 2000) > 0) (void)!::read(c, buf, sizeof buf);
                answer_([this, c](const QByteArray& bytes) {
                    qsizetype at = 0;
                    while (at < bytes.size()) {
                        if (stop_) return false;
                        pollfd w{c, POLLOUT, 0};
                        if (::poll(&w, 1, 100) <= 0) continue;
                        const ssize_t n = ::send(c, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                        if (n <= 0) return false;
                        at += n;
                    }
                    return !stop_;
                });
                ::close(c);
            });
        }
    }

    Answer answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic_bool stop_{false};
    std::thread thread_;
    std::vector<std::thread> clients_;
};
