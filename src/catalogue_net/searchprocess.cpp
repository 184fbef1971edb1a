// The parent's side of copy cataloguing: every target is searched by a
// search process of its own, so that nothing a server sends (a reply YAZ
// cannot take, one that never ends, one that fills memory) reaches this
// process. The limits the search process keeps are kept here again.
#include "z3950.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(searchprocess)
};
} // namespace

extern char** environ;

namespace z3950 {

QString helperProgram()
{
    // The program's own file, not the name it was started by: a link to it
    // elsewhere must not find a program beside the link.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const QByteArray exe(self, qsizetype(n));
    const QByteArray dir = exe.left(exe.lastIndexOf('/') + 1);
    for (const QByteArray& p : {dir + "lendra-catalogue-search", dir + "../lib/lendra/lendra-catalogue-search"})
        if (::access(p.constData(), X_OK) == 0) return QFile::decodeName(p);
    return {};
}

namespace {

struct Child {
    const Target* target = nullptr;
    pid_t pid = -1;
    int fd = -1;
    int pidfd = -1; // readable once the process has ended
    QByteArray reply;
    bool exited = false;
    int status = 0;
    QString error; // set when this side ended it (or could not start it)

    void closeFd()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void kill()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            exited = true;
        }
        closeFd();
    }
    // Whether the process has ended (reaped without waiting).
    bool reap()
    {
        if (exited || pid <= 0) return true;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) exited = true;
        return exited;
    }
};

// Kills and reaps whatever is still running when the search ends, however
// it ends.
struct Children {
    std::vector<Child> all;
    ~Children()
    {
        for (Child& c : all) {
            c.kill();
            if (c.pidfd >= 0) ::close(c.pidfd);
        }
    }
};

void limit(pid_t pid)
{
    // The search process sets these itself first thing; set here again, in
    // case it is not the program it should be.
    const rlimit as{rlim_t(kSearchAddressSpace), rlim_t(kSearchAddressSpace)};
    ::prlimit(pid, RLIMIT_AS, &as, nullptr);
    const rlimit core{0, 0};
    ::prlimit(pid, RLIMIT_CORE, &core, nullptr);
}

void start(Child& c, const QByteArray& program, const Query& q, int timeoutMs, int maxRecords)
{
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) {
        c.error = Texts::tr("无法开始检索 %1：%2").arg(c.target->address(), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Byte for byte what the search process reads back: no shell, no
    // decoding on the way.
    QByteArrayList args{program,
                        c.target->text().toUtf8(),
                        q.isbn.isEmpty() ? QByteArray("title") : QByteArray("isbn"),
                        (q.isbn.isEmpty() ? q.title : q.isbn).toUtf8(),
                        QByteArray::number(timeoutMs),
                        QByteArray::number(maxRecords)};
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    // Nothing else of this process (the library file, sockets) is handed on.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &defaults);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, program.constData(), &fa, &at, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    ::close(p[1]);
    if (r != 0) {
        ::close(p[0]);
        c.error = Texts::tr("无法运行检索程序“%1”（%2）：程序的安装不完整。").arg(QFile::decodeName(program),
                                                                         QString::fromLocal8Bit(std::strerror(r)));
        return;
    }
    c.pid = pid;
    c.fd = p[0];
    c.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
    limit(pid);
}

// Reads what is there; false once the answer is over its budget.
bool drain(Child& c)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n > 0) {
            if (c.reply.size() + n > kReplyBytes) return false;
            c.reply.append(buf, qsizetype(n));
            continue;
        }
        if (n == 0) c.closeFd();
        else if (errno == EINTR) continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK) c.closeFd();
        return true;
    }
}

} // namespace

Outcome search(const std::vector<Target>& targets, const Query& q, int timeoutMs, const std::atomic_bool* cancel,
               int maxRecords)
{
    Outcome out;
    const QString program = helperProgram();
    Children children;
    children.all.resize(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        Child& c = children.all[i];
        c.target = &targets[i];
        if (program.isEmpty())
            c.error = Texts::tr("找不到检索程序 lendra-catalogue-search：程序的安装不完整。");
        else
            start(c, QFile::encodeName(program), q, timeoutMs, maxRecords);
    }

    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(timeoutMs) + kGraceMs;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Child*> which;
        bool running = false, ending = false;
        for (Child& c : children.all) {
            if (c.pid <= 0 || !c.error.isEmpty()) continue;
            if (c.fd >= 0) {
                fds.push_back({c.fd, POLLIN, 0});
                which.push_back(&c);
                running = true;
            } else if (!c.reap()) {
                // Its answer is complete: wait for its end, not a slice.
                running = true;
                if (c.pidfd >= 0) {
                    fds.push_back({c.pidfd, POLLIN, 0});
                    which.push_back(nullptr);
                } else {
                    ending = true;
                }
            }
        }
        if (!running) break;
        if (cancel && cancel->load()) {
            out.cancelled = true;
            for (Child& c : children.all)
                if (c.pid > 0 && c.error.isEmpty() && (c.fd >= 0 || !c.exited)) {
                    c.kill();
                    c.error = Texts::tr("%1：已取消。").arg(c.target->address());
                }
            break;
        }
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0) {
            for (Child& c : children.all)
                if (c.pid > 0 && c.error.isEmpty() && (c.fd >= 0 || !c.exited)) {
                    c.kill();
                    c.error = timeoutText(c.target->address(), timeoutMs);
                }
            break;
        }
        // Short slices, so that a cancel is seen at once; a process that has
        // closed its end is looked at again soon.
        const int slice = int(std::min<qint64>(left, ending ? 1 : 50));
        const int r = ::poll(fds.data(), nfds_t(fds.size()), slice);
        if (r <= 0) continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!fds[k].revents || !which[k]) continue;
            Child& c = *which[k];
            if (!drain(c)) {
                c.kill();
                c.error = tooLargeText(c.target->address());
            }
        }
    }

    for (Child& c : children.all) {
        Outcome one;
        const QString where = c.target->address();
        QString error = c.error;
        if (error.isEmpty()) {
            QString why;
            if (WIFSIGNALED(c.status) || !WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0)
                error = Texts::tr("目标 %1 的回答无法解读（检索进程异常退出）。").arg(where);
            else if (!decodeReply(c.reply, where, maxRecords, one, why))
                error = Texts::tr("目标 %1 的回答无法解读（检索进程的结果有误：%2）。").arg(where, why);
        }
        if (!error.isEmpty()) {
            one = Outcome();
            TargetOutcome t;
            t.target = where;
            t.error = error;
            one.targets.push_back(t);
        }
        out.targets.push_back(one.targets.front());
        for (Match& m : one.matches) out.matches.push_back(std::move(m));
        c.reply.clear();
    }
    return out;
}

} // namespace z3950
