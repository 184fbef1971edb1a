#pragma once
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// The steps the import screens (导入, 导入 MARC, 新学年) share around their
// own preview and plan: choosing the file, reading its name back, and
// saying what the import did.
namespace importsteps {

// The open box titled `caption`; the chosen file goes into `box`. False
// when the user cancelled.
bool browse(QWidget* parent, QLineEdit* box, const QString& caption, const QString& suggested = {});
// The file `box` names, trimmed; empty after saying that one is needed
// (the box has the focus then).
QString source(QLineEdit* box);
// What an import did, on the screen's status line and in a plain box.
void done(QLabel* status, const QString& text);

} // namespace importsteps
