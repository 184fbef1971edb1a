/*
 * Turns Enter in a box into an action of the screen's choosing, so the key press ends there. An
 * event filter parented to the box catches the press and runs a stored callback. For a scan the
 * callback goes through inlined(), which puts messages and exceptions on the status line and
 * reports whether one was a refusal. The line is held as a plain pointer, so it must live as long
 * as the box takes keys.
 */
#include "scanbox.h"
#include "dberror.h"
#include "messages.h"
#include "statusline.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(scanbox)
};
} // namespace

namespace scanbox {

namespace {
bool isEnter(QEvent* e)
{
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Takes the box's Enter before the box and its window see it.
class EnterFilter : public QObject {
public:
    EnterFilter(QWidget* box, std::function<void()> onEnter) : QObject(box), onEnter_(std::move(onEnter))
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!isEnter(e)) return false;
        // Qt passes an unaccepted key press on to the parent widget even when a filter returned
        // true, so both are needed.
        e->accept();
        onEnter_();
        return true;
    }

private:
    std::function<void()> onEnter_;
};
} // namespace

bool inlined(StatusLine* line, const std::function<void()>& step)
{
    bool refused = false;
    const msg::Inline said([&](const QString& text, bool refusal) {
        // The flag stays set: a normal message after a refusal still gives false.
        if (refusal) refused = true;
        line->say(text, refusal ? StatusLine::Tone::Refusal : StatusLine::Tone::Normal);
    });
    try {
        step();
    } catch (const DbError& e) {
        line->refuse(e.description());
        return false;
    } catch (const std::exception& e) {
        line->refuse(QString::fromLocal8Bit(e.what()));
        return false;
    } catch (...) {
        line->refuse(Texts::tr("发生了未知错误"));
        return false;
    }
    return !refused;
}

void take(QLineEdit* box, StatusLine* line, std::function<void()> scan)
{
    new EnterFilter(box, [box, line, scan = std::move(scan)] {
        if (inlined(line, scan)) return;
        if (box->isEnabled()) box->setFocus();
        box->selectAll();
    });
}

void enterMovesOn(std::initializer_list<QWidget*> boxes)
{
    for (QWidget* box : boxes)
        new EnterFilter(box, [box] {
            // The Tab passes this same filter, but isEnter() is false for it, so it does not
            // recurse.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &tab);
        });
}

} // namespace scanbox
