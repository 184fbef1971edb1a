#pragma once
#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

// What a screen reader would be told, recorded through Qt's accessibility
// interface. While one lives, accessibility is switched on (as an assistive
// technology connecting does) and every event is kept.
class AccessibilityRecorder {
public:
    AccessibilityRecorder();
    ~AccessibilityRecorder();
    AccessibilityRecorder(const AccessibilityRecorder&) = delete;
    AccessibilityRecorder& operator=(const AccessibilityRecorder&) = delete;

    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        int child;
        QString name; // the object's accessible name as the event was sent
    };
    QList<Event> events;
    void clear() { events.clear(); }
    // The names sent with name-change events of this object, in order.
    QStringList namesOf(const QObject* object) const;
    // The object that the last focus event named, or nullptr.
    QObject* lastFocus() const;
};

// Every accessible under window (the window included) whose state says
// focused, as "objectName" (a cell of a list: "objectName[row,column]").
QStringList focusedAccessibles(QWidget* window);
