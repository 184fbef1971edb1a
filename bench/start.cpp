// Start to the first paint of the login window, one process per run.
//   lendra-bench-start login [DIR]    the program's own start (lendra.mdb in DIR, default the working
//                                     directory); quits on the first paint, stopping the check of the file
//   lendra-bench-start checked [DIR]  the same, but quits once the check of every page is done too
// Both quit as soon as the window has painted once (and, for checked, the check is done).
// The floor is lendra-bench-start-floor, a program of its own linked to Qt Widgets alone.
#include "all_screens.h"
#include "application.h"
#include "dberror.h"
#include "login.h"
#include "module1.h"

#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {
class QuitOnPaint : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            if (!waitForCheck) {
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            } else {
                // Polled: the check's thread knows nothing of the event loop.
                auto* poll = new QTimer(this);
                connect(poll, &QTimer::timeout, this, [] {
                    if (!Module1::db_conn.checkPending()) QCoreApplication::quit();
                });
                poll->start(1);
            }
        }
        return QObject::eventFilter(o, e);
    }
    bool waitForCheck = false;

private:
    bool done_ = false;
};
} // namespace

int main(int argc, char** argv)
{
    const bool checked = argc > 1 && !std::strcmp(argv[1], "checked");
    if (argc < 2 || (!checked && std::strcmp(argv[1], "login"))) {
        std::fprintf(stderr, "usage: lendra-bench-start login [DIR] | checked [DIR]\n");
        return 64;
    }
    QuitOnPaint quit;
    quit.waitForCheck = checked;
    // A start that never paints must not hang the measurement.
    auto watchdog = [] { QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); }); };
    if (argc > 2 && !QDir::setCurrent(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "no directory %s\n", argv[2]);
        return 64;
    }
    // What main() does, up to the login window.
    LendraApplication app(argc, argv);
    watchdog();
    app.loadChinese();
    register_all_screens();
    QPointer<login> screen = new login;
    try {
        screen->opening();
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    }
    screen->installEventFilter(&quit);
    screen->present();
    const int rc = app.exec();
    delete screen.data(); // screens may delete themselves
    return rc;
}
