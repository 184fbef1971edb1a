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

// Receives every box: its kind, its title text and its text; returns the
// answer to a question (ignored for the other kinds).
using Sink = std::function<bool(Kind, const QString& title, const QString& text)>;
// Installs a sink; an empty one restores the real boxes.
void setSink(Sink sink);

} // namespace msg
