/*
 * Moves a file name from the open box into a line edit and reads it back trimmed, so a typed name
 * serves as well as a chosen one.
 */
#include "importsteps.h"
#include "filechooser.h"
#include "messages.h"
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(importsteps)
};
} // namespace

namespace importsteps {

bool browse(QWidget* parent, QLineEdit* box, const QString& caption, const QString& suggested)
{
    const QString file = filechooser::choose(parent, filechooser::Mode::Open, caption, suggested);
    // Cancelling leaves the name already in the box untouched.
    if (file.isEmpty()) return false;
    box->setText(file);
    return true;
}

QString source(QLineEdit* box)
{
    const QString file = box->text().trimmed();
    if (file.isEmpty()) {
        msg::warning(Texts::tr("请选择要导入的文件"));
        box->setFocus();
    }
    return file;
}

void done(QLabel* status, const QString& text)
{
    // Set before the box opens, so the line already agrees with it.
    status->setText(text);
    msg::plain(text);
}

} // namespace importsteps
