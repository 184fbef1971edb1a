/*
 * Delivers each event inside guarded(), adds Qt's Chinese texts and fallback fonts, and can turn
 * message boxes into lines on standard error.
 */
#include "application.h"
#include "guard.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

using namespace Qt::StringLiterals;

LendraApplication::LendraApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // No display name: Qt would append it to every window's caption.
    setApplicationName(u"lendra"_s);
}

bool LendraApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when a handler throws, so Qt is told that the event was not handled.
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void LendraApplication::loadChinese()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qt = new QTranslator(this);
    // When no matching translation is found, nothing is installed and the program goes on with the
    // texts it has.
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qt);
    QFont f = font();
    // The present family stays first; the others serve when it is not installed or lacks a
    // character.
    f.setFamilies({f.family(), u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s, u"Microsoft YaHei"_s});
    setFont(f);
}

void installStderrMessages()
{
    msg::setSink([](msg::Kind kind, const QString& title, const QString& text) {
        const char* k = kind == msg::Kind::Warning ? "warning" : kind == msg::Kind::Plain ? "message" : "question";
        std::fprintf(stderr, "[%s] %s%s%s\n", k, title.toUtf8().constData(), title.isEmpty() ? "" : ": ",
                     text.toUtf8().constData());
        std::fflush(stderr);
        return false;
    });
}
