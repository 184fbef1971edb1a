/*
 * Asks for file names through Qt's dialogs, or through one installed hook that takes their place.
 * saveAs runs choose and then mayReplace, so a cancelled box and a refused replacement both come
 * back as an empty text.
 */
#include "filechooser.h"
#include "messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(filechooser)
};
} // namespace

namespace filechooser {

namespace {
Hook& hook()
{
    static Hook h;
    return h;
}
} // namespace

void setHook(Hook h) { hook() = std::move(h); }

QString choose(QWidget* parent, Mode mode, const QString& caption, const QString& suggested)
{
    // The hook replaces the file boxes only; the question in mayReplace goes through msg and is
    // still asked.
    if (hook()) return hook()(mode, caption, suggested);
    // The caller goes on with its screen once the dialog returns.
    const msg::ModalScope scope;
    const QString filter = suggested.endsWith(u".pdf"_s, Qt::CaseInsensitive) ? Texts::tr("PDF 文件 (*.pdf);;所有文件 (*)")
                                                                               : Texts::tr("CSV 文件 (*.csv);;所有文件 (*)");
    // A bare name such as list.pdf is placed in the current directory, while an absolute path is
    // kept as it is.
    const QString start = suggested.isEmpty() ? QDir::currentPath() : QDir::current().filePath(suggested);
    if (mode == Mode::Folder) return QFileDialog::getExistingDirectory(parent, caption, QDir::currentPath());
    // Replacing is asked by mayReplace, in the same words on every screen.
    if (mode == Mode::Save)
        return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr, QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(parent, caption, QDir::currentPath(), filter);
}

bool mayReplace(const QString& file)
{
    if (!QFileInfo::exists(file)) return true;
    return msg::question(Texts::tr("文件“%1”已经存在。要替换它吗？").arg(QDir::toNativeSeparators(file)));
}


QString saveAs(QWidget* parent, const QString& caption, const QString& suggested)
{
    const QString file = choose(parent, Mode::Save, caption, suggested);
    // The empty test comes first, so a cancelled box is not followed by the question about
    // replacing.
    return file.isEmpty() || !mayReplace(file) ? QString() : file;
}
} // namespace filechooser
