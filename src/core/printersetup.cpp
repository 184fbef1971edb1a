/*
 * Sets up a printer through a replaceable function: ask() runs the stored replacement if there is
 * one, and otherwise a print dialog working directly on the caller's QPrinter.
 */
#include "printersetup.h"

#include <QPrintDialog>
#include <QPrinter>

namespace printersetup {

namespace {
Setup& replacement()
{
    static Setup setup;
    return setup;
}
} // namespace

bool ask(QPrinter& printer, QWidget* parent, const QString& title)
{
    // The replacement is not given the title.
    if (replacement()) return replacement()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

void replace(Setup setup) { replacement() = std::move(setup); }

} // namespace printersetup
