#include "filechooser.h"
#include "messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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
    if (hook()) return hook()(mode, caption, suggested);
    // The caller goes on with its screen once the dialog returns.
    const msg::ModalScope scope;
    const QString filter = suggested.endsWith(u".pdf"_qs, Qt::CaseInsensitive) ? u"PDF 文件 (*.pdf);;所有文件 (*)"_qs
                                                                               : u"CSV 文件 (*.csv);;所有文件 (*)"_qs;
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
    return msg::question(u"文件“%1”已经存在。要替换它吗？"_qs.arg(QDir::toNativeSeparators(file)));
}

} // namespace filechooser
