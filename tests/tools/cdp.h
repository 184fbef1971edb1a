/*
 * Starts a browser process, attaches to one page in it, and turns each request into a blocking
 * write followed by reads until the answer with the same number arrives. The constructor sets up
 * the pipes, the process and the page session in that order. Requests about the page go through
 * page(), which adds the session, to call(), which does the input and output. A command that fails
 * or takes too long gives an empty object instead of an error, so a test has to check ready() and
 * then the results.
 */
#pragma once
// A real browser for the tests: headless Chromium driven over its DevTools
// pipe (--remote-debugging-pipe: commands on its fd 3, answers on its fd 4,
// each message JSON ended by a NUL), with no driver program in between.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class Chromium {
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Starts the browser with one empty page of `width` × `height` (a phone's).
    explicit Chromium(int width = 412, int height = 900)
    {
        // `in` carries commands to the browser and `out` its answers. O_CLOEXEC keeps these
        // descriptors from staying open in the started program beside the copies on 3 and 4.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        const int childIn = in[0], childOut = out[1];
        // Runs in the child between fork and exec, where only async-signal-safe calls such as dup2
        // are allowed; the numbers are captured by value.
        p_.setChildProcessModifier([childIn, childOut] {
            ::dup2(childIn, 3);
            ::dup2(childOut, 4);
        });
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(program(), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--remote-debugging-pipe"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--user-data-dir=") + profile_.path(), QStringLiteral("about:blank")});
        ::close(childIn);
        ::close(childOut);
        // Stored before the wait, so that the destructor closes them even when the browser does
        // not start. With the child's ends closed here, a browser that exits makes read() return 0
        // and call() gives up early.
        write_ = in[1];
        read_ = out[0];
        if (!p_.waitForStarted(10000)) return;
        const QJsonObject target = call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), QStringLiteral("about:blank")}});
        const QString id = target.value(QStringLiteral("targetId")).toString();
        // With flatten, page commands use the same pipe and are told apart by a top-level
        // sessionId, which is how call() sends them.
        session_ = call(QStringLiteral("Target.attachToTarget"), {{QStringLiteral("targetId"), id}, {QStringLiteral("flatten"), true}})
                       .value(QStringLiteral("sessionId"))
                       .toString();
        page(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{QStringLiteral("width"), width}, {QStringLiteral("height"), height}, {QStringLiteral("deviceScaleFactor"), 1},
              {QStringLiteral("mobile"), true}});
    }
    ~Chromium()
    {
        // The polite request comes first, then the kill. The process must be gone before the
        // members are destroyed, because profile_ removes the folder it writes to.
        if (read_ >= 0) call(QStringLiteral("Browser.close"), {}, {}, 3000);
        if (!p_.waitForFinished(5000)) p_.kill();
        p_.waitForFinished(5000);
        if (write_ >= 0) ::close(write_);
        if (read_ >= 0) ::close(read_);
    }
    // The session is the last link of the start-up chain, so a failure in an earlier step leaves
    // it empty.
    bool ready() const { return !session_.isEmpty(); }

    // Goes to `url` and waits until the page has loaded.
    bool open(const QString& url)
    {
        page(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}});
        return settle();
    }
    // Waits until the page that is loading (after a submit) has loaded.
    bool settle()
    {
        QElapsedTimer t;
        t.start();
        // Gives the navigation time to begin; asked at once, the old page could still answer
        // "complete".
        QThread::msleep(100);
        while (t.elapsed() < 20000) {
            if (evaluate(QStringLiteral("document.readyState")) == QStringLiteral("complete")) return true;
            QThread::msleep(50);
        }
        return false;
    }
    // An expression's value in the page, as text (DevTools' own evaluation,
    // which the page's policy against scripts does not govern).
    QString evaluate(const QString& expression)
    {
        const QJsonObject r = page(QStringLiteral("Runtime.evaluate"),
                                   {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}});
        const QJsonValue v = r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
        // A string comes back as it is, any other value wrapped in indented JSON: the number 3
        // gives an object with "v": 3, not "3".
        return v.isString() ? v.toString() : QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), v}}).toJson());
    }
    QString dom() { return evaluate(QStringLiteral("document.documentElement.outerHTML")); }
    // The whole page as PNG.
    QByteArray screenshot()
    {
        const QJsonObject r = page(QStringLiteral("Page.captureScreenshot"),
                                   {{QStringLiteral("format"), QStringLiteral("png")}, {QStringLiteral("captureBeyondViewport"), true}});
        return QByteArray::fromBase64(r.value(QStringLiteral("data")).toString().toLatin1());
    }

private:
    QTemporaryDir profile_;
    QProcess p_;
    int write_ = -1, read_ = -1;
    int next_ = 0;
    QString session_;
    // Bytes read but not yet taken as messages: one read may end in the middle of a message or
    // bring several.
    QByteArray pending_;

    QJsonObject page(const QString& method, const QJsonObject& params) { return call(method, params, session_); }

    // Sends one command and returns its result (events in between are dropped).
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& session = {}, int timeoutMs = 20000)
    {
        QJsonObject msg{{QStringLiteral("id"), ++next_}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
        if (!session.isEmpty()) msg.insert(QStringLiteral("sessionId"), session);
        QByteArray bytes = QJsonDocument(msg).toJson(QJsonDocument::Compact);
        bytes.append('\0');
        // A pipe may accept only part of a long command, so the rest is sent from where the last
        // write stopped.
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(write_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) return {};
            done += n;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            qsizetype end;
            while ((end = pending_.indexOf('\0')) >= 0) {
                const QJsonObject answer = QJsonDocument::fromJson(pending_.left(end)).object();
                pending_.remove(0, end + 1);
                // Compared with the newest number, so a late answer to a command that timed out is
                // dropped like an event.
                if (answer.value(QStringLiteral("id")).toInt() == next_) return answer.value(QStringLiteral("result")).toObject();
            }
            pollfd fd{read_, POLLIN, 0};
            // Waits in slices of 200 ms so that the time limit is checked again even when the
            // browser stays silent.
            if (::poll(&fd, 1, 200) <= 0) continue;
            char buf[65536];
            const ssize_t n = ::read(read_, buf, sizeof buf);
            if (n <= 0) return {};
            pending_.append(buf, n);
        }
        return {};
    }
};
