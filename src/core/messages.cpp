#include "messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace msg {
namespace {
Sink& sink()
{
    static Sink s;
    return s;
}

bool show(Kind kind, Title title, const QString& text)
{
    const QString caption = title == Title::Default ? defaultTitle() : QString();
    if (sink()) return sink()(kind, caption, text);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    // Texts may quote names from a file; they are never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setTextFormat(Qt::PlainText); // a description may quote stored data
    box.setIcon(kind == Kind::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (kind == Kind::Question) {
        QPushButton* yes = box.addButton(u"是(&Y)"_qs, QMessageBox::YesRole);
        QPushButton* no = box.addButton(u"否(&N)"_qs, QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }
    QPushButton* ok = box.addButton(u"确定"_qs, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return true;
}
} // namespace

QString defaultTitle() { return u"图书管理系统"_qs; }

void warning(const QString& text, Title title) { show(Kind::Warning, title, text); }
void plain(const QString& text, Title title) { show(Kind::Plain, title, text); }
bool question(const QString& text, Title title) { return show(Kind::Question, title, text); }
void setSink(Sink s) { sink() = std::move(s); }

} // namespace msg
