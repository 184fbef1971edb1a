#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on Boost.Beast: asynchronous sockets on a few
// threads, so that a slow or idle client holds a socket and a timer, never
// a thread, and keep-alive costs nothing while a client reads a page.
// Every request is read whole (with limits) before the handler sees it;
// what cannot be read as HTTP is answered here, through the same page
// maker, and the connection is closed.
namespace httpd {

struct Request {
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string peer; // the client's address, as text
    std::string header(const std::string& name) const; // the first, case-insensitive; empty when absent
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool close = false; // end the connection after this answer
};

struct Limits {
    std::size_t target = 2048;        // longer request target: 414
    std::size_t headerField = 4096;   // a longer header line: 431
    std::size_t headers = 8192;       // the whole header, start line included: 431 beyond
    std::size_t body = 16 * 1024;     // a larger body: 413
    int requestSeconds = 10;          // a whole request must arrive within this
    int idleSeconds = 15;             // between requests on a kept-alive connection
    int connectionsPerPeer = 128;     // open at once from one address; beyond: closed at once
};

class Server {
public:
    // `handle` answers a request that was read whole; `error` makes the page
    // of a status the server answers by itself (400, 413, 414, 431).
    // Both run on the server's threads, any number at once.
    Server(std::function<Response(const Request&)> handle, std::function<Response(int status)> error,
           Limits limits = {});
    ~Server();
    // Binds and listens; throws std::runtime_error with the reason.
    void listen(const std::string& address, std::uint16_t port);
    std::uint16_t port() const;
    // Serves on `threads` threads until stop(); returns after they end.
    void run(int threads);
    void stop();
    // Runs `f` once the server's threads are serving.
    void whenServing(std::function<void()> f);

    struct Impl; // the sessions' view of the server

private:
    std::unique_ptr<Impl> d;
};

} // namespace httpd
