#pragma once
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// The print dialog that label printing asks through, in one place so that
// every screen printing labels sets up its printer the same way, and tests
// can answer it with a PDF file instead of a dialog.
namespace printersetup {

// Sets up the printer as the print dialog would; false when cancelled.
using Setup = std::function<bool(QPrinter&, QWidget* parent)>;

// Shows the print dialog titled `title` (or runs the replacement).
bool ask(QPrinter& printer, QWidget* parent, const QString& title);

// Replaces the dialog; an empty function brings it back.
void replace(Setup setup);

} // namespace printersetup
