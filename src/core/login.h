#pragma once
#include "screen.h"

class QLineEdit;
class QPushButton;

// The login screen: opens the library file and lets one account in.
class login : public Screen {
    Q_OBJECT
public:
    explicit login(QWidget* parent = nullptr);
    // Opens db_conn; throws DbError when the library file cannot be used.
    // The check of every page goes on in the background (see Connection).
    void opening() override;
    int attempts() const { return attempts_; }

signals:
    void loggedIn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void attempt();
    // Waits (with a progress box) for the background check; false when the
    // file was refused (said, and the window closed) or the program quits.
    bool libraryChecked();

    QLineEdit* txtuser;
    QLineEdit* txtpwd;
    QPushButton* Command1;
    QPushButton* Command2;
    qint16 attempts_ = 0;
    bool painted_ = false;
};
