/*
 * Gives the commands their console output, a progress display and a parser for options. Args reads
 * the whole line in its constructor, and a command then asks it for values and plain arguments.
 * Help and usage errors leave by throwing Exit with the process code, so nothing after a failed
 * check runs.
 */
#include "cli.h"

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cli {

void out(const QString& line) { std::fprintf(stdout, "%s\n", line.toUtf8().constData()); }
void err(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

bool Percent::operator()(qint64 done, qint64 total)
{
    if (total <= 0 || total < minimum_) return true;
    static const bool tty = isatty(STDERR_FILENO);
    const int p = int(done * 100 / total);
    // A terminal gets each new percentage, other outputs only multiples of ten: 37 is skipped in a
    // log and 40 printed. A jump from 39 to 41 prints no 40.
    if (p == shown_ || (!tty && p % 10 != 0 && p != 100)) return true;
    shown_ = p;
    std::fprintf(stderr, tty ? "\r%s：%3d%%" : "%s：%d%%\n", what_.constData(), p);
    if (tty && p == 100) std::fprintf(stderr, "\n");
    std::fflush(stderr);
    return true;
}

QString entriesOf(const QString& usage, const QString& command)
{
    const QString head = u"  lendra-admin "_s;
    QStringList picked;
    bool in = false;
    for (const QString& line : usage.split(u'\n')) {
        if (line.startsWith(head)) {
            // The space after the command keeps "import" from matching "import-marc".
            const QString rest = line.mid(head.size());
            in = rest == command || rest.startsWith(command + u' ');
        } else if (!line.startsWith(u"   "_s)) {
            in = false; // a note of the whole text, not of one entry
        }
        if (in) picked << line;
    }
    return picked.join(u'\n');
}

Args::Args(const QStringList& args, const QString& usage, std::initializer_list<Option> options) : usage_(usage)
{
    QHash<QString, Kind> kinds;
    for (const Option& o : options) kinds.insert(QString::fromUtf16(o.name), o.kind);
    // A pass of its own, so that help wins over any mistake elsewhere on the line.
    for (const QString& a : args)
        if (a == u"--help"_s || a == u"-h"_s) {
            std::fprintf(stdout, "用法：\n%s\n", usage_.toUtf8().constData());
            throw Exit{0};
        }
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto kind = kinds.constFind(a);
        if (kind == kinds.cend()) {
            // A lone "-" is a name like any other; "-x" and "--x" are options.
            if (a.size() > 1 && a.startsWith(u'-')) fail(u"不认识的参数“%1”"_s.arg(a));
            plain_ << a;
            continue;
        }
        if (*kind == Flag) {
            if (given_.contains(a)) fail(u"“%1”只能给一次"_s.arg(a));
            given_.insert(a, {});
            continue;
        }
        if (i + 1 >= args.size()) fail(u"“%1”后面缺少值"_s.arg(a));
        if (*kind == Value && given_.contains(a)) fail(u"“%1”只能给一次"_s.arg(a));
        // The next argument is taken as the value even if it starts with a dash. Repeated options
        // append, in command-line order.
        given_[a] << args[++i];
    }
}

QString Args::value(const QString& option) const
{
    const auto it = given_.constFind(option);
    return it == given_.cend() || it->isEmpty() ? QString() : it->first();
}

void Args::expectPlain(int min, int max) const
{
    // at(max) is the first argument beyond the limit.
    if (plain_.size() > max) fail(u"多余的参数“%1”"_s.arg(plain_.at(max)));
    if (plain_.size() < min) fail(u"缺少参数"_s);
}

void Args::fail(const QString& why) const
{
    if (!why.isEmpty()) err(why);
    std::fprintf(stderr, "用法：\n%s\n", usage_.toUtf8().constData());
    throw Exit{64};
}

} // namespace cli
