/*
 * Sets the PIN a reader uses to sign in to the readers' web catalogue. readerPin() reads it from
 * the terminal or from standard input, has readerpins judge it, and opens the library only for one
 * that is accepted.
 */
#include "readerpin_cmd.h"
#include "cli.h"
#include "connection.h"
#include "password.h"
#include "readerpins.h"
#include "textrules.h"

#include <iostream>
#include <string>
#include <string.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace readerpincmd {

QString usage()
{
    return u"  lendra-admin reader-pin 读者编号 [--pin-stdin]\n"
           "      设置读者在读者查询网页（lendra-opac）上登录用的密码（4 到 8 位数字），只保存其散列；\n"
           "      已有密码时替换它。密码在终端上输入两次（不回显）；用 --pin-stdin 从标准输入读一行。\n"_s;
}

namespace {
// One line of standard input, wiped when it goes.
struct Line {
    std::string text;
    bool read = false;
    Line() { text.reserve(256); }
    ~Line() { explicit_bzero(text.data(), text.size()); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
};

void readLine(Line& line, const char* prompt)
{
    termios old{};
    // A null prompt means plain reading: the terminal is left alone even if stdin is one.
    const bool tty = prompt && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    line.read = static_cast<bool>(std::getline(std::cin, line.text));
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fprintf(stderr, "\n");
    }
}
} // namespace

int readerPin(const QStringList& args)
{
    const cli::Args a(args, cli::entriesOf(usage(), u"reader-pin"_s), {{u"--pin-stdin", cli::Args::Flag}});
    a.expectPlain(1, 1);
    const QString readerNo = a.plain()[0];
    QString pin;
    {
        // The braces end the life of the Line buffers, which wipe themselves, so pin is the copy
        // left to wipe by hand.
        Line first;
        // Piped input is read as one line even without the flag.
        if (a.has(u"--pin-stdin"_s) || !isatty(STDIN_FILENO)) {
            readLine(first, nullptr);
        } else {
            Line again;
            readLine(first, "读者密码：");
            readLine(again, "再次输入读者密码：");
            if (first.text != again.text) {
                cli::err(u"两次输入的读者密码不一致，没有做任何修改"_s);
                return 1;
            }
        }
        // Catches input that ended before any line. An empty line passes and is left to refusal().
        if (!first.read) {
            cli::err(u"没有读到读者密码（标准输入没有任何一行），没有做任何修改"_s);
            return 1;
        }
        pin = QString::fromStdString(first.text);
    }
    // An empty reason means the PIN is acceptable. Otherwise the status is 65, bad data, rather
    // than 64 for bad usage.
    if (const QString why = readerpins::refusal(pin); !why.isEmpty()) {
        password::wipe(pin);
        cli::err(why + u"，没有做任何修改"_s);
        return 65;
    }
    Connection conn;
    conn.open(Connection::workingLibraryText());
    readerpins::set(conn, readerNo, pin);
    password::wipe(pin);
    cli::out(u"已为读者“%1”设置读者密码。"_s.arg(textrules::escaped(readerNo)));
    return 0;
}

} // namespace readerpincmd
