#pragma once
#include "rights.h"

#include <QMainWindow>
#include <optional>

class QLabel;
class QMenu;

// The main window: the title and the menu that reaches every screen.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    // The menu items in display order: object name, caption, screen name
    // (empty for exit_sys). Groups have an empty screen name and a level.
    struct Entry {
        int level;          // 1, 2 or 3 (3 = an item that acts)
        QString objectName;
        QString caption;
        QString screen;
        // What the item does that a right may be refused: disabled then,
        // before it is tried (the screen and the data layer refuse as well).
        std::optional<rights::Action> needs = {};
    };
    static const QList<Entry>& menuTable();

private:
    void exitProgram();
    QLabel* Label1;
};
