#pragma once
#include <QApplication>

// The program's QApplication: the last safety net, so that no exception
// ever reaches Qt's event loop. Handlers use guarded() themselves; whatever
// escapes them is shown here the same way.
class LendraApplication : public QApplication {
public:
    LendraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Loads Qt's own zh_CN texts (standard buttons, edit menus) and the font.
    void loadChinese();
};

// Routes every message box to standard error, for scripted and headless
// runs (LENDRA_MESSAGES=stderr); questions are answered No.
void installStderrMessages();
