#pragma once
#include <QString>
#include <functional>
#include <initializer_list>

class QLineEdit;
class QWidget;
class StatusLine;

// The rule for a box a scanner types into (the counter, 盘点, 编目, the
// label ranges). A scanner sends the next number and its Enter right after
// the last, 8 ms a key, into whatever has the focus: a modal box up by then
// takes that Enter as its answer and the number is lost, and a default
// button takes it as a press. So a scan answers inline, on the screen's
// status line, asks nothing, and never prints or writes on Enter.
namespace scanbox {

// Enter in box runs scan, and goes no further (no default button sees it).
// The scan runs under inlined() below; after a refusal the box keeps the
// focus with its text selected, ready for the next scan.
void take(QLineEdit* box, StatusLine* line, std::function<void()> scan);

// Runs a step of a scanning screen with nothing modal: a box the step
// asks for (a warning, a plain box, a failure's description) is said on
// line instead, a question said and answered No, and an exception is said
// as its description. True when the step ran to its end without a refusal.
bool inlined(StatusLine* line, const std::function<void()>& step);

// Enter in each of these boxes moves the focus on, as Tab does, and
// presses no button: on a screen whose buttons print or write a file, a
// scanned number's Enter must not be a press.
void enterMovesOn(std::initializer_list<QWidget*> boxes);

} // namespace scanbox
