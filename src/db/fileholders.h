#pragma once
#include <QString>
#include <QStringList>

// Who else holds a file: what restore and upgrade ask before they replace
// or rewrite a library another program may be using.
namespace fileholders {

// The other processes (as "name（进程 pid）") that hold `file` open, as far as
// /proc lets this user see. SQLite holds no lock while a program is idle,
// so only this finds a library that is open but quiet.
QStringList processesUsing(const QString& file);

// Whether another program holds a lock on the file: every connection keeps
// a shared flock on its file. The descriptor stays open as long as the
// probe lives: on Linux, closing any descriptor of a file drops every
// record lock this process holds on it, SQLite's exclusive lock among them,
// so a probe that must not end such a lock is made before it and ended after.
class OpenProbe {
public:
    explicit OpenProbe(const QString& file);
    ~OpenProbe();
    OpenProbe(const OpenProbe&) = delete;
    OpenProbe& operator=(const OpenProbe&) = delete;
    bool held() const;

private:
    int fd_ = -1;
};

// A probe made and ended at once: for callers that hold no lock of their own.
bool heldOpen(const QString& file);

} // namespace fileholders
