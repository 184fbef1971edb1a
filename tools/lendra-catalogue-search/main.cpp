// The search process of copy cataloguing: searches one catalogue with YAZ
// and writes what it found to standard output in the small format that
// z3950::decodeReply() checks. The program and lendra-admin start it
// (z3950::search) and kill it at their own limits; whatever a server does
// to it takes this process down, never theirs. Not a command of its own.
#include "dberror.h"
#include "marc.h"
#include "z3950.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
std::atomic<qint64> received{0};
} // namespace

// Every byte YAZ takes from a server comes through here (this program
// exports it, so YAZ's recv is this one): past the reply's budget the
// connection is cut, however fast the server sends, before YAZ has
// gathered more of it.
extern "C" ssize_t recv(int fd, void* buf, size_t n, int flags)
{
    const qint64 left = z3950::kReplyBytes - received.load();
    if (left <= 0) {
        z3950::replyOverBudget = true;
        errno = ECONNRESET;
        return -1;
    }
    const long r = ::syscall(SYS_recvfrom, fd, buf, std::min<size_t>(n, size_t(left)), flags, nullptr, nullptr);
    if (r > 0) received += r;
    return ssize_t(r);
}

namespace {

void writeAll(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= n;
    }
}

int answer(const QString& target, const QString& error)
{
    z3950::Outcome o;
    z3950::TargetOutcome t;
    t.target = target;
    t.error = error;
    o.targets.push_back(t);
    writeAll(z3950::encodeReply(o));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is allocated: what a server sends can take no more
    // than this, and a crash leaves no core of it.
    const rlimit as{rlim_t(z3950::kSearchAddressSpace), rlim_t(z3950::kSearchAddressSpace)};
    ::setrlimit(RLIMIT_AS, &as);
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    // A search outlives no program that waits for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 6) {
        std::fputs("lendra-catalogue-search 由 lendra 和 lendra-admin lookup 启动，不能单独使用。\n", stderr);
        return 64;
    }
    const QString text = QString::fromUtf8(argv[1]);
    const QByteArray kind(argv[2]);
    const QString query = QString::fromUtf8(argv[3]);
    bool okTime = false, okCount = false;
    const int timeoutMs = QByteArray(argv[4]).toInt(&okTime);
    const int maxRecords = QByteArray(argv[5]).toInt(&okCount);
    z3950::Target t;
    QString why;
    if (!z3950::parseTarget(text, t, &why)) return answer(text.left(200), why);
    if (!okTime || timeoutMs < 1 || timeoutMs > 600000 || !okCount || maxRecords < 1 || maxRecords > 1000 ||
        (kind != "isbn" && kind != "title"))
        return answer(t.address(), u"检索参数不对。"_s);
    z3950::Query q;
    if (kind == "isbn") q.isbn = query;
    else q.title = query.simplified();
    marc::routeLibraryMessages();
    z3950::Outcome o;
    try {
        o = z3950::searchHere(t, q, timeoutMs, maxRecords);
    } catch (const DbError& e) {
        return answer(t.address(), e.description());
    } catch (const std::exception& e) {
        return answer(t.address(), QString::fromUtf8(e.what()));
    }
    writeAll(z3950::encodeReply(o));
    // Nothing to tidy: the libraries' exit handlers only cost time.
    _exit(0);
}
