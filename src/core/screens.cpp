/*
 * Keeps one factory and at most one live instance for a screen name. open() brings a live screen
 * back, or else creates it, records it, runs its opening steps under the error guard and presents
 * it. Instances are held as QPointers, so a closed screen's entry turns null and the next open()
 * creates a new one.
 */
#include "screens.h"
#include "guard.h"
#include "screen.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>

namespace screens {
namespace {
QMap<QString, Factory>& factories()
{
    // Built on first use, so registrations during static initialization find it ready.
    static QMap<QString, Factory> f;
    return f;
}
QMap<QString, QPointer<Screen>>& instances()
{
    static QMap<QString, QPointer<Screen>> i;
    return i;
}
std::function<void()>& exitAction()
{
    static std::function<void()> a = [] { QCoreApplication::exit(0); };
    return a;
}
} // namespace

void registerScreen(const QString& name, Factory factory) { factories().insert(name, std::move(factory)); }

bool isRegistered(const QString& name) { return factories().contains(name); }

Screen* handOver(const QString& name, const QString& what, const QStringList& items)
{
    Screen* s = open(name);
    if (s) s->receive(what, items);
    return s;
}

Screen* find(const QString& name)
{
    const auto it = instances().constFind(name);
    return it == instances().constEnd() ? nullptr : it->data();
}

QList<Screen*> openScreens()
{
    QList<Screen*> out;
    for (const auto& p : instances())
        if (p) out << p.data();
    return out;
}

Screen* open(const QString& name)
{
    if (Screen* s = find(name)) {
        s->bringBack();
        return s;
    }
    const auto f = factories().constFind(name);
    if (f == factories().constEnd()) return nullptr;
    // The opening steps may close and so delete the screen; the QPointer shows that.
    QPointer<Screen> s = (*f)();
    if (!s) return nullptr;
    // Recorded before opening(), so an open() of the same name from within those steps finds this
    // instance instead of creating a second.
    instances().insert(name, s);
    if (!guarded([&] { s->opening(); })) {
        if (s) delete s.data();
        return nullptr;
    }
    // The opening steps may have refused the screen or closed it already.
    if (s && s->openingRefused()) delete s.data();
    if (!s) return nullptr;
    s->present();
    return s.data();
}

void exitProgram() { exitAction()(); }
void setExitAction(std::function<void()> action) { exitAction() = std::move(action); }

} // namespace screens
