// The floor of the start: a program linked to Qt Widgets alone that shows
// what the login window shows (its title, the two labelled boxes, the two
// buttons, in Chinese, with the CJK fonts and Qt's Chinese texts loaded)
// and quits on its first paint.
//   lendra-bench-start-floor
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace {
// The filter sees only events sent to the object it is installed on, here the dialog itself; the
// boxes and buttons get their paint events separately and those do not count. It lets each event
// through, so the dialog still paints as usual.
class QuitOnPaint : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !done_) {
            // Later paints may arrive before the queued quit has run; the flag keeps them from
            // queuing another.
            done_ = true;
            // Queued, so the quit runs once control is back in the event loop, after the paint now
            // in progress.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool done_ = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A run that never paints ends with exit code 3 after ten seconds instead of hanging the
    // measurement.
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(3); });
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qt;
    // If the texts cannot be loaded, the translator is not installed and the window comes up all
    // the same.
    if (qt.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt);
    QFont f = QApplication::font();
    // The default family stays first; the CJK families are tried, in this order, for characters it
    // lacks.
    f.setFamilies({f.family(), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Microsoft YaHei")});
    QApplication::setFont(f);

    QDialog w;
    w.setWindowTitle(QStringLiteral("登录"));
    auto* user = new QLineEdit;
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto* grid = new QGridLayout;
    auto* userLabel = new QLabel(QStringLiteral("用户名"));
    userLabel->setBuddy(user);
    auto* passwordLabel = new QLabel(QStringLiteral("密码"));
    passwordLabel->setBuddy(password);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(user, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(password, 1, 1);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Widgets added through the nested layouts become children of w, which deletes them.
    auto* outer = new QVBoxLayout(&w);
    outer->addStretch();
    outer->addLayout(grid);
    outer->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();
    w.resize(325, 220);
    // 162 and 110 are half of 325 (rounded down) and 220, so the window is centred on the
    // available area.
    if (QScreen* s = QGuiApplication::primaryScreen()) w.move(s->availableGeometry().center() - QPoint(162, 110));
    QuitOnPaint quit;
    // Installed before show(), so the first paint cannot be missed.
    w.installEventFilter(&quit);
    w.show();
    return app.exec();
}
