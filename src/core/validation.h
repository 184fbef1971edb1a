#pragma once
#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "rowrules.h"

class QLineEdit;
class Recordset;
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

// The date step of the add screens: the box must hold a date (the one
// date test); when it does, the date is kept in `date` for the insertion.
Step dateStep(QLineEdit* box, std::optional<QDate>& date);

// The add screens' side of the row rules: a refusal shows its warning,
// moves the focus into the control of its column and, for a key that is
// taken, empties that control. true when there was no refusal.
bool accept(const std::optional<rowrules::Refusal>& refusal, const std::map<int, QWidget*>& controls);

// The key lookup of an add screen: opens rs on the table's row with the
// trimmed key (records::byKey), so that the duplicate test and the
// insertion share one result set.
rowrules::Lookups keyLookupIn(Recordset& rs, const QString& table);

} // namespace validation
