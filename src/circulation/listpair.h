#pragma once
#include <QComboBox>
#include <QString>

// The editable lists of the circulation screens: a prompt in the edit
// field that is no item of the list, typed text taken literally, and
// pairs of lists whose position k names the same record.
namespace listpair {

// An editable drop-down list with its object name. Typed text is never
// completed or added to the list.
QComboBox* makeList(const QString& objectName);

// Shows the prompt in the edit field with no item chosen (after filling).
void showPrompt(QComboBox* list, const QString& prompt);

// Picking an item in either list selects the same position in the other;
// typing into an edit field leaves the other list alone.
void pair(QComboBox* a, QComboBox* b);

} // namespace listpair
