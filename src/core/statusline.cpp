/*
 * Turns a label into a status line that assistive technology hears. say() sets colour and text on
 * the widget and makes sure a name-change event goes out. A client that reacts to the event reads
 * through StatusLineAccessible, which the factory creates for a StatusLine and which keeps no
 * copy: it asks the widget for text, caption and spoken name at each query. The factory therefore
 * has to be installed before the first line is queried, which the constructor sees to.
 */
#include "statusline.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPalette>
#include <mutex>

namespace {

// What assistive technology sees of a StatusLine: a status bar whose name
// is its text, readable through the text interface as well.
class StatusLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusLineAccessible(StatusLine* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    StatusLine* line() const { return static_cast<StatusLine*>(widget()); }

    // An empty line still has a name, since spokenName() falls back to the caption, while its
    // value stays empty.
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return line()->spokenName();
        case QAccessible::Description:
            return line()->caption();
        case QAccessible::Value:
            return line()->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast has to come before the conversion to void*: the text interface is the second
        // base, so its address differs from that of the object.
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read-only text: no selection, no caret.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString all = line()->text();
        // start is clamped first because it is the lower bound for end, and a negative end means
        // the end of the text. With five characters, (2, -1) gives the last three and (4, 1) gives
        // an empty string.
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(line()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }
};

QAccessibleInterface* statusLineFactory(const QString& className, QObject* object)
{
    // Returning nullptr for other classes leaves them to Qt's remaining factories.
    if (className == QLatin1String("StatusLine"))
        if (auto* line = qobject_cast<StatusLine*>(object)) return new StatusLineAccessible(line);
    return nullptr;
}

} // namespace

StatusLine::StatusLine(const QString& objectName, const QString& caption, QWidget* parent)
    : QLabel(parent), caption_(caption)
{
    // One factory serves all lines, so later constructions skip the installation.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(statusLineFactory); });
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QString StatusLine::spokenName() const { return text().isEmpty() ? caption_ : text(); }

void StatusLine::say(const QString& text, Tone tone)
{
    if (tone != tone_) {
        tone_ = tone;
        QPalette p = palette();
        p.setColor(QPalette::WindowText, tone == Tone::Refusal ? QColor(190, 0, 0)
                                                                : QApplication::palette(this).color(QPalette::WindowText));
        setPalette(p);
    }
    // QLabel sends the event itself only when the text changes and the
    // widget has no fixed accessible name; the rest is sent here, so that
    // every say() is heard once.
    const bool labelSends = text != this->text() && accessibleName().isEmpty();
    // labelSends had to be worked out before this call, as it compares with the old text. When "x"
    // is said twice, the second call finds it false and the event is sent below.
    setText(text);
    if (!labelSends) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // Text and tone are already set here, so a slot connected to alerted() can read both from the
    // line.
    if (tone == Tone::Refusal) {
        QApplication::beep();
        emit alerted(text);
    }
}
