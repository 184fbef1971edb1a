#pragma once
#include <QObject>
#include <QString>
#include <cstdio>

// The control called `name` (its object name) on a screen or dialog; the
// test stops at once when there is none, naming both, rather than failing
// later on a null pointer.
template <class T>
T* child(const QObject* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no control %s on %s", name, qPrintable(parent->objectName()));
    return w;
}
