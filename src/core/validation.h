#pragma once
#include <QString>
#include <functional>
#include <vector>

class QWidget;

// The checks an add screen runs on "确定": a list of steps in order. The
// first step whose test fails shows its warning (empty title), moves the
// keyboard focus into its control, empties the inputs it names and ends
// the press; the later steps do not run.
namespace validation {

struct Step {
    std::function<bool()> fails; // true when the input does not pass
    QString message;
    QWidget* focus = nullptr;
    std::vector<QWidget*> empty = {}; // line edits or combo boxes emptied after the warning
};

// true when every step passed.
bool run(const std::vector<Step>& steps);

// The common test "the text, trimmed of spaces, is empty".
bool blank(const QString& text);

} // namespace validation
