#pragma once
#include <QString>
#include <functional>

class Screen;

// Every screen is reached by its name through this registry: each screen
// folder registers its factories at start, the menu and the book search
// open screens by name, and each screen exists at most once.
namespace screens {

using Factory = std::function<Screen*()>;

void registerScreen(const QString& name, Factory factory);
// The one way a screen folder registers a screen class S.
template <class S>
void registerScreen(const QString& name)
{
    registerScreen(name, []() -> Screen* { return new S; });
}
bool isRegistered(const QString& name);

// Creates the screen, runs its opening steps and shows it; when it is open
// already, only shows it and brings it to the front. Returns nullptr when
// no screen of that name exists or its opening failed.
Screen* open(const QString& name);
// Opens the screen (as open() does) and hands it `items` (Screen::receive).
Screen* handOver(const QString& name, const QString& what, const QStringList& items);
// The open screen of that name, or nullptr.
Screen* find(const QString& name);
// Every screen that is open now.
QList<Screen*> openScreens();

// Ends the program at once, closing every window without its closing
// steps. Tests replace the action.
void exitProgram();
void setExitAction(std::function<void()> action);

} // namespace screens
