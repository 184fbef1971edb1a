#include "printersetup.h"
#include "messages.h"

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
    if (replacement()) return replacement()(printer, parent);
    const msg::ModalScope scope; // the dialog is the parent's child, on this stack
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

void replace(Setup setup) { replacement() = std::move(setup); }

} // namespace printersetup
