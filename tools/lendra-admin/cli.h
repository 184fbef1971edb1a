#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>

// What every lendra-admin command shares: its output lines, its percent
// on standard error, and the reading of its arguments with --help.
namespace cli {

// One line on standard output or standard error (a line break added).
void out(const QString& line);
void err(const QString& line);

// Ends the command with `code`: thrown by Args once it has said why (or
// printed the help), caught in main.
struct Exit {
    int code;
};

// The percent of a long piece of work, on standard error: every percent on
// a terminal, every tenth otherwise; nothing for work under `minimum`
// units, which ends before anyone waits.
class Percent {
public:
    explicit Percent(const QString& what, qint64 minimum = 0) : what_(what.toUtf8()), minimum_(minimum) {}
    bool operator()(qint64 done, qint64 total);

private:
    QByteArray what_;
    qint64 minimum_;
    int shown_ = -1;
};

// The lines of `usage` (the whole usage text) that describe `command`:
// each entry begins with "  lendra-admin COMMAND" and runs to the next.
QString entriesOf(const QString& usage, const QString& command);

// A command's arguments, read once against the options it declares.
// "--help" (or "-h") anywhere prints the command's usage on standard output
// and ends it with 0; an unknown option, a missing value, an option given
// twice or a wrong count of plain arguments prints why and the command's
// usage on standard error and ends it with 64.
class Args {
public:
    enum Kind {
        Flag,     // --force
        Value,    // --sheet NAME, at most once
        Repeated, // --category NAME, any number of times
    };
    struct Option {
        const char16_t* name;
        Kind kind;
    };
    // `usage`: the command's own lines of the usage text.
    Args(const QStringList& args, const QString& usage, std::initializer_list<Option> options);

    bool has(const QString& option) const { return given_.contains(option); }
    // The value of a Value option; a null QString when it was not given.
    QString value(const QString& option) const;
    QStringList values(const QString& option) const { return given_.value(option); }
    // The plain arguments (not options or their values), in order.
    const QStringList& plain() const { return plain_; }
    // Requires between `min` and `max` plain arguments.
    void expectPlain(int min, int max) const;
    // Says why and the usage on standard error; ends the command with 64.
    [[noreturn]] void fail(const QString& why = QString()) const;

private:
    QString usage_;
    QHash<QString, QStringList> given_;
    QStringList plain_;
};

} // namespace cli
