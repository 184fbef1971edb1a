#include "all_screens.h"
#include "application.h"
#include "connection.h"
#include "dberror.h"
#include "login.h"
#include "messages.h"
#include "password.h"
#include "upgradeoffer.h"

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    password::disableCoreDumps();
    LendraApplication app(argc, argv);
    app.loadChinese();
    if (qEnvironmentVariable("LENDRA_MESSAGES") == u"stderr"_s) installStderrMessages();
    register_all_screens();

    auto* screen = new login;
    try {
        try {
            screen->opening();
        } catch (const FileRefused& e) {
            // An older file is upgraded only when the librarian says so; a
            // server never is (a desk is not where it is done).
            if (e.reason() != FileRefused::Reason::Outdated ||
                !Connection::serverOf(Connection::workingLibraryText()).isEmpty())
                throw;
            if (upgradeoffer::offer(Connection::dataSource(Connection::libraryText())) ==
                upgradeoffer::Outcome::Declined) {
                delete screen;
                return 1;
            }
            screen->opening();
        }
    } catch (const DbError& e) {
        // Without its library file the program can do nothing: say which
        // file and how to make one, then end.
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        msg::plain(e.description(), msg::Title::Default);
        delete screen;
        return 2;
    }
    screen->present();
    return app.exec();
}
