// lendra-opac: the readers' catalogue, served over HTTP from the library
// of the working directory, read-only.
#include "cli.h"
#include "dberror.h"
#include "httpd.h"
#include "opac.h"
#include "opacviews.h"
#include "connection.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
QString usageText()
{
    return u"  lendra-opac [--listen 地址:端口] [--allow 网络…] [--rate 次数]\n"
           "      在当前目录的图书馆（lendra.mdb 或 lendra.connection）上提供读者查询网页，只读。\n"
           "      --listen：监听的地址和端口（默认 127.0.0.1:8080；给出局域网地址才对外提供）。\n"
           "      --allow：允许访问的网络，如 192.168.1.0/24（可以给多次；默认监听地址所在的网络）。\n"
           "      --rate：每个地址每秒最多的请求数（默认 20，超出时回答 429；0 为不限）。\n"
           "      --session-idle：读者登录后多少秒不用即退出（默认 1800）。"_s;
}

// The address is kept without brackets, so it can go straight to QHostAddress and the bind; run()
// puts them back when it prints an IPv6 URL.
struct Listen {
    QString address;
    quint16 port = 8080;
};

// Splits at "]:" for a bracketed IPv6 address, else at the last colon. For "[::1]:8080" the "]" is
// at 4, so the host is the 3 characters from 1, "::1", and the port starts at 6. The code after
// each a.fail() relies on that call not returning.
Listen parseListen(const cli::Args& a, const QString& text)
{
    Listen l;
    QString host;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u"]:"_s);
        if (close < 0) a.fail(u"--listen 应写成 地址:端口，例如 192.168.1.10:8080 或 [::1]:8080"_s);
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else {
        const qsizetype colon = text.lastIndexOf(u':');
        // Zero is refused as well as -1: ":8080" has a colon but no address before it.
        if (colon <= 0) a.fail(u"--listen 应写成 地址:端口，例如 192.168.1.10:8080"_s);
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    bool ok = false;
    const uint p = port.toUInt(&ok);
    if (!ok || p > 65535) a.fail(u"--listen 的端口应是 0 到 65535 之间的数"_s);
    // Only numeric addresses pass; no host name is looked up. ownNetworks() later needs the same
    // text as a QHostAddress.
    if (QHostAddress(host).isNull()) a.fail(u"--listen 的地址应是一个 IP 地址：%1"_s.arg(host));
    l.address = host;
    l.port = quint16(p);
    return l;
}

// Options are checked first, then signals are blocked, then connections are opened, and only then
// does the server bind. The objects on this stack refer to one another: the catalogue holds the
// pool and the holds connection, and the server's handler holds the catalogue, so each is declared
// before its user and destroyed after it.
int run(const QStringList& args)
{
    const cli::Args a(args, usageText(),
                      {{u"--listen", cli::Args::Value}, {u"--allow", cli::Args::Repeated}, {u"--rate", cli::Args::Value},
                       {u"--threads", cli::Args::Value}, {u"--quiet", cli::Args::Flag},
                       {u"--session-idle", cli::Args::Value}});
    a.expectPlain(0, 0);
    const Listen listen = parseListen(a, a.has(u"--listen"_s) ? a.value(u"--listen"_s) : u"127.0.0.1:8080"_s);
    opac::Config config;
    try {
        config.allow = a.has(u"--allow"_s) ? opac::parseNetworks(a.values(u"--allow"_s))
                                           : opac::ownNetworks(QHostAddress(listen.address));
    } catch (const std::runtime_error& e) {
        a.fail(QString::fromUtf8(e.what()));
    }
    if (a.has(u"--rate"_s)) {
        bool ok = false;
        config.rate = a.value(u"--rate"_s).toDouble(&ok);
        if (!ok || config.rate < 0 || config.rate > 1e6) a.fail(u"--rate 应是 0 或正数"_s);
    }
    // As many threads as the processors it may run on (taskset, cgroups):
    // more only take turns on them.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // A failed affinity call falls back to the hardware count, which may be 0; the clamp then
    // still gives 4. Two processors also give 4, and 64 give 16. An explicit --threads skips the
    // clamp and may be 1 to 256.
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : int(std::thread::hardware_concurrency());
    int threads = std::clamp(usable, 4, 16);
    if (a.has(u"--threads"_s)) {
        bool ok = false;
        threads = a.value(u"--threads"_s).toInt(&ok);
        if (!ok || threads < 1 || threads > 256) a.fail(u"--threads 应是 1 到 256 之间的数"_s);
    }
    config.logRequests = !a.has(u"--quiet"_s);
    if (a.has(u"--session-idle"_s)) {
        bool ok = false;
        const int seconds = a.value(u"--session-idle"_s).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 24 * 3600) a.fail(u"--session-idle 应是 1 到 86400 之间的秒数"_s);
        config.sessionIdle = std::chrono::seconds(seconds);
    }

    // The signals that end the catalogue are taken by one thread of ours.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the server's threads and the stopper start, since a new thread inherits the
    // mask. A thread with these signals unblocked could take SIGINT by its default action and end
    // the process before sigwait() sees it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a pipe or socket closed at the other end now returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // One reading connection for each server thread: a request leases at most one, so with equal
    // numbers none has to wait for another's.
    opac::Pool pool(threads);
    // The one write: readers' own holds, on a connection of its own. A
    // library the catalogue may not write (or one without holds) is served
    // without them.
    Connection holds;
    bool holdsOn = false;
    try {
        opacviews::openForHolds(holds);
        holdsOn = true;
    } catch (const DbError& e) {
        cli::err(u"读者不能在网页上预约：%1"_s.arg(e.description()));
    }
    opac::Catalogue catalogue(config, pool, holdsOn ? &holds : nullptr);
    httpd::Server server([&](const httpd::Request& r) { return catalogue.handle(r); },
                         [](int status) { return opac::Catalogue::errorPage(status); });
    try {
        server.listen(listen.address.toStdString(), listen.port);
    } catch (const std::runtime_error& e) {
        cli::err(u"无法在 %1:%2 上监听：%3"_s.arg(listen.address).arg(listen.port).arg(QString::fromUtf8(e.what())));
        return 69;
    }
    const QHostAddress shown(listen.address);
    const QString host = shown.protocol() == QAbstractSocket::IPv6Protocol ? u"["_s + listen.address + u"]"_s : listen.address;
    // Asked of the server rather than taken from the option, because port 0 lets the system choose
    // a free one.
    const quint16 port = server.port();
    // Host and port are captured by value, as the callback runs later. The flush lets a program
    // reading our output through a pipe see the line at once.
    server.whenServing([host, port] {
        std::fprintf(stdout, "listening on http://%s:%u/\n", host.toUtf8().constData(), unsigned(port));
        std::fflush(stdout);
    });
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    stopper.detach();
    server.run(threads);
    return 0;
}
} // namespace

// Turns whatever ends run() into an exit code. The application object comes first because it
// supplies the arguments and the translations; removeFirst() drops the program's own name, which
// cli::Args should not see.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    try {
        return run(args);
    } catch (const cli::Exit& e) {
        return e.code;
    } catch (const DbError& e) {
        cli::err(e.description());
        return 66;
    } catch (const std::exception& e) {
        cli::err(QString::fromUtf8(e.what()));
        return 70;
    }
}
