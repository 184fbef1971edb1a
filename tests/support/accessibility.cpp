/*
 * Records the accessibility events Qt sends and finds which accessibles claim the focus. Qt's
 * update handler is a plain function, so it reaches the living recorder through one static
 * pointer, which the constructor sets and the destructor clears. Only one recorder should
 * therefore live at a time.
 */
#include "accessibility.h"

#include <QAccessibleTableCellInterface>
#include <QWidget>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>

using namespace Qt::StringLiterals;

namespace {
AccessibilityRecorder*& current()
{
    static AccessibilityRecorder* r = nullptr;
    return r;
}

void record(QAccessibleEvent* e)
{
    AccessibilityRecorder* r = current();
    if (!r) return;
    QString name;
    if (QAccessibleInterface* i = e->accessibleInterface()) name = i->text(QAccessible::Name);
    r->events.append({e->type(), e->object(), e->child(), name});
}

QPlatformAccessibility* platform()
{
    QPlatformIntegration* p = QGuiApplicationPrivate::platformIntegration();
    return p ? p->accessibility() : nullptr;
}

// Goes depth first, parents before children. The depth limit ends the walk should an interface
// lead back to itself.
void walk(QAccessibleInterface* i, QStringList& out, int depth)
{
    if (!i || depth > 40) return;
    if (i->state().focused) {
        QString name = i->object() ? i->object()->objectName() : QString();
        if (QAccessibleTableCellInterface* cell = i->tableCellInterface()) {
            QObject* view = cell->table() ? cell->table()->object() : nullptr;
            // A cell often has no object of its own, so it is named after its table, as in
            // DataGrid1[0,2].
            name = u"%1[%2,%3]"_s.arg(view ? view->objectName() : QString()).arg(cell->rowIndex()).arg(cell->columnIndex());
        }
        out << name;
    }
    for (int c = 0; c < i->childCount(); ++c) walk(i->child(c), out, depth + 1);
}
} // namespace

AccessibilityRecorder::AccessibilityRecorder()
{
    // The pointer is set before the handler is installed and cleared after it is removed, so
    // events in between find their recorder.
    current() = this;
    QAccessible::installUpdateHandler(record);
    if (QPlatformAccessibility* p = platform()) p->setActive(true);
}

AccessibilityRecorder::~AccessibilityRecorder()
{
    if (QPlatformAccessibility* p = platform()) p->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    current() = nullptr;
}

QStringList AccessibilityRecorder::namesOf(const QObject* object) const
{
    QStringList out;
    for (const Event& e : events)
        if (e.type == QAccessible::NameChanged && e.object == object) out << e.name;
    return out;
}

QObject* AccessibilityRecorder::lastFocus() const
{
    for (auto it = events.crbegin(); it != events.crend(); ++it)
        if (it->type == QAccessible::Focus) return it->object;
    return nullptr;
}

QStringList focusedAccessibles(QWidget* window)
{
    QStringList out;
    walk(QAccessible::queryAccessibleInterface(window), out, 0);
    return out;
}
