#pragma once
#include <QString>
#include <functional>

class QWidget;

// The file boxes of the 工具 screens (export, import, overdue list). Tests
// answer them through a hook; nothing in a test waits for a real box.
namespace filechooser {

// Folder: an existing folder to write several files into.
enum class Mode { Save, Open, Folder };

// The chosen file, or an empty text when the user cancelled. The box
// shows CSV files first, or PDF files when the suggested name is one.
QString choose(QWidget* parent, Mode mode, const QString& caption, const QString& suggested = {});

// Asks before an existing file is replaced; true when the file is new or
// the user agreed.
bool mayReplace(const QString& file);

// The file a report or an export is written to: the save box, then the
// question before an existing file is replaced. Empty when the user
// cancelled either.
QString saveAs(QWidget* parent, const QString& caption, const QString& suggested = {});

using Hook = std::function<QString(Mode, const QString& caption, const QString& suggested)>;
// Installs a hook; an empty one restores the real boxes.
void setHook(Hook hook);

} // namespace filechooser
