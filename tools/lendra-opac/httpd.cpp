/*
 * Serves HTTP/1.1 with Boost.Beast and passes the requests it accepts to one callback. listen()
 * opens the port and queues the first accept, run() lends threads to the io_context, and stop()
 * makes them return. Each admitted connection becomes a Session that reads a request, calls the
 * handler, writes the answer, then reads again or closes; the shared_ptr held by its pending
 * operation keeps it alive. A request over a limit is answered through the error callback and ends
 * the connection. Sessions share the limits, the callbacks and a mutex-guarded count of
 * connections per address.
 */
#include "httpd.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace httpd {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {
bool sameName(const std::string& a, const std::string& b)
{
    // The size test comes first because equal() walks b for as long as a lasts; the casts are
    // needed as tolower() is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string Request::header(const std::string& name) const
{
    for (const auto& [k, v] : headers)
        if (sameName(k, name)) return v;
    return {};
}

struct Server::Impl {
    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    // Runs on the threads in run(), possibly for several connections at once, so it must cope with
    // concurrent calls.
    std::function<Response(const Request&)> handle;
    std::function<Response(int)> error;
    Limits limits;
    std::mutex peersMutex;
    std::map<std::string, int> peers; // open connections by address

    void accept();
    bool admit(const std::string& peer)
    {
        std::lock_guard lock(peersMutex);
        // operator[] starts an unknown address at 0. With a limit of 2, the third open connection
        // finds n at 2 and is refused without being counted.
        int& n = peers[peer];
        if (n >= limits.connectionsPerPeer) return false;
        ++n;
        return true;
    }
    void leave(const std::string& peer)
    {
        std::lock_guard lock(peersMutex);
        auto it = peers.find(peer);
        if (it != peers.end() && --it->second <= 0) peers.erase(it);
    }
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Server::Impl& server, std::string peer)
        : stream_(std::move(socket)), server_(server), peer_(std::move(peer))
    {
    }
    // Gives back the place admit() took, so a Session may only be made after admit() returned
    // true.
    ~Session() { server_.leave(peer_); }

    void start()
    {
        // Moves onto the connection's strand for the first read; shared_from_this() needs an
        // owning shared_ptr, so the constructor could not do this.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

private:
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Server::Impl& server_;
    std::string peer_;
    bool first_ = true;
    std::shared_ptr<http::response<http::string_body>> answer_;

    const Limits& limits() const { return server_.limits; }

    void read()
    {
        // A parser serves one message, so each request gets a new one; buffer_ stays, as it may
        // already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(std::uint32_t(limits().headers));
        parser_->body_limit(limits().body);
        // A whole request within the limit (a kept-alive connection may
        // first be idle that long): a slow client costs a socket, for a while.
        stream_.expires_after(std::chrono::seconds(first_ ? limits().requestSeconds : limits().idleSeconds));
        first_ = false;
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    // Whether the start line alone is over the target's limit.
    bool longStartLine() const
    {
        const auto data = buffer_.data();
        const std::string_view seen(static_cast<const char*>(data.data()), data.size());
        const std::size_t end = seen.find("\r\n");
        // With no line end seen yet, all bytes so far count. For a target limit of 2000, more than
        // 2016 gives 414, otherwise 431.
        return (end == std::string_view::npos ? seen.size() : end) > limits().target + 16;
    }

    void onRead(beast::error_code ec)
    {
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
            ec == net::error::connection_reset || ec == net::error::operation_aborted)
            return close();
        if (ec == http::error::header_limit) return answer(server_.error(longStartLine() ? 414 : 431), false);
        if (ec == http::error::body_limit) return answer(server_.error(413), false);
        // Matches any error of the HTTP parser's category, not just bad_target, so the cases above
        // must be tested first.
        if (ec && ec.category() == http::make_error_code(http::error::bad_target).category()) return answer(server_.error(400), false);
        if (ec) return close();

        const auto& msg = parser_->get();
        if (msg.target().size() > limits().target) return answer(server_.error(414), false);
        Request req;
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        req.peer = peer_;
        for (const auto& f : msg) {
            if (f.name_string().size() + f.value().size() > limits().headerField)
                return answer(server_.error(431), false);
            req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        }
        req.body = msg.body();
        Response res;
        try {
            res = server_.handle(req);
        } catch (...) {
            // An exception let out here would leave through run() and, on a pool thread, end the
            // process.
            res = server_.error(500);
        }
        answer(std::move(res), msg.keep_alive());
    }

    void answer(Response res, bool keepAlive)
    {
        auto a = std::make_shared<http::response<http::string_body>>();
        a->version(11);
        a->result(static_cast<unsigned>(res.status));
        for (const auto& [k, v] : res.headers) a->insert(k, v);
        a->body() = std::move(res.body);
        a->keep_alive(keepAlive && !res.close);
        a->prepare_payload();
        // async_write only refers to the message and returns at once; this keeps it alive until
        // the handler resets it.
        answer_ = a;
        stream_.expires_after(std::chrono::seconds(limits().requestSeconds));
        http::async_write(stream_, *a, [self = shared_from_this(), keep = a->keep_alive()](beast::error_code ec, std::size_t) {
            self->answer_.reset();
            if (ec || !keep) return self->close();
            self->read();
        });
    }

    // No new operation is started here, so the Session goes with its last handler and its
    // destructor frees the address's place.
    void close()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }
};

} // namespace

void Server::Impl::accept()
{
    // The strand keeps one connection's handlers from running at the same time on different
    // threads.
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
            beast::error_code e;
            const tcp::endpoint remote = socket.remote_endpoint(e);
            if (!e) {
                std::string peer = remote.address().to_string();
                // An IPv4 client of a dual-stack socket as its IPv4 address.
                if (remote.address().is_v6() && remote.address().to_v6().is_v4_mapped())
                    peer = net::ip::make_address_v4(net::ip::v4_mapped, remote.address().to_v6()).to_string();
                if (admit(peer)) std::make_shared<Session>(std::move(socket), *this, std::move(peer))->start();
                else socket.close(e);
            }
        }
        // Only one accept waits at a time; without this call no further client would be taken.
        accept();
    });
}

Server::Server(std::function<Response(const Request&)> handle, std::function<Response(int)> error, Limits limits)
    : d(std::make_unique<Impl>())
{
    d->handle = std::move(handle);
    d->error = std::move(error);
    d->limits = limits;
}

Server::~Server() = default;

void Server::listen(const std::string& address, std::uint16_t port)
{
    beast::error_code ec;
    const net::ip::address addr = net::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("不是一个 IP 地址：" + address);
    const tcp::endpoint ep(addr, port);
    d->acceptor.open(ep.protocol(), ec);
    if (!ec) d->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) d->acceptor.bind(ep, ec);
    if (!ec) d->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error(ec.message());
    d->accept();
}

std::uint16_t Server::port() const
{
    // After listen() with port 0 this gives the port the system chose; on error the result is 0.
    beast::error_code ec;
    return d->acceptor.local_endpoint(ec).port();
}

void Server::run(int threads)
{
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread serves too: 4 means three more threads, and 1 or less
    // means none.
    for (int i = 1; i < threads; ++i) pool.emplace_back([this] { d->ioc.run(); });
    d->ioc.run();
    for (std::thread& t : pool) t.join();
}

void Server::stop() { d->ioc.stop(); }

// f is queued, so it runs on a serving thread and not before run().
void Server::whenServing(std::function<void()> f) { net::post(d->ioc, std::move(f)); }

} // namespace httpd
