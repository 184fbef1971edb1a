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
    void opening() override;
    int attempts() const { return attempts_; }

signals:
    void loggedIn();

private:
    void attempt();

    QLineEdit* txtuser;
    QLineEdit* txtpwd;
    QPushButton* Command1;
    QPushButton* Command2;
    qint16 attempts_ = 0;
};
