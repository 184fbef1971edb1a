#pragma once
#include <QString>
#include <functional>

// The three kinds of modal box the screens show. Tests replace the sink
// with a recorder; nothing in a test waits for a real box.
namespace msg {

enum class Kind { Warning, Plain, Question };
enum class Title { Empty, Default };

QString defaultTitle(); // "图书管理系统"

void warning(const QString& text, Title title = Title::Empty);
void plain(const QString& text, Title title = Title::Empty);
// The button that Enter presses in a question box. No unless the caller
// says Yes is harmless: a Yes that deletes, overwrites, withdraws or drops
// typed work is never one key away.
enum class Default { No, Yes };
// true when the answer is Yes.
bool question(const QString& text, Title title = Title::Empty, Default preferred = Default::No);
// While a sink answers a question: the default its box would have.
Default askedDefault();
// The description of a failure, as the guard shows it: a plain box with
// the default title (said as a refusal where boxes are inline).
void failure(const QString& text);

// Receives every box: its kind, its title text and its text; returns the
// answer to a question (ignored for the other kinds).
using Sink = std::function<bool(Kind, const QString& title, const QString& text)>;
// Installs a sink; an empty one restores the real boxes.
void setSink(Sink sink);

// While one lives, no window but a modal one closes: a screen deletes
// itself on close, and a child it runs modally (a box, a dialog, a
// progress box) lives in the handler that opened it, on the screen's
// stack or as its child. A close asked for meanwhile (a screen reader can
// close a window a modal child blocks) is carried out once the last scope
// has ended. Every box runs inside one; so must every modal child.
class ModalScope;

// While one lives, no box is shown: each one asked for goes to say, the
// innermost Inline's, with its text and whether it refuses (a warning, a
// failure, or a question, which is answered No). The screens a scanner
// types into say them on their status line (scanbox.h).
class Inline {
public:
    using Say = std::function<void(const QString& text, bool refusal)>;
    explicit Inline(Say say);
    ~Inline();
    Inline(const Inline&) = delete;
    Inline& operator=(const Inline&) = delete;
};

class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

} // namespace msg
