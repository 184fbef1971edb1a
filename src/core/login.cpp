#include "login.h"
#include "holds.h"
#include "records.h"
#include "form1.h"
#include "history.h"
#include "messages.h"
#include "module1.h"
#include "password.h"
#include "recordset.h"
#include "values.h"

#include <QGridLayout>
#include <cstdio>
#include <QHBoxLayout>
#include <QLabel>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include "datatext.h"

using namespace Qt::StringLiterals;

login::login(QWidget* parent) : Screen(u"login"_s, tr("登录"), parent)
{
    setDesign(4875, 3300, Placement::Centred, false);

    txtuser = textBox(u"txtuser"_s);
    txtpwd = textBox(u"txtpwd"_s, true);
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    layoutForm({{u"Label1"_s, tr("用户名"), txtuser}, {u"Label2"_s, tr("密码"), txtpwd}}, Command1, Command2);
    onClick(Command1, [this] { attempt(); });
}

void login::opening()
{
    // The window shows while the whole file is still being checked; the
    // first press waits for that check before anything is read. The check
    // starts once the window has painted (paintEvent), so that it does not
    // slow the window down.
    Module1::db_conn.open(Module1::connectionText(), Connection::FullCheck::Deferred);
    attempts_ = 0;
    if (const QString w = Connection::connectionFileWarning(); !w.isEmpty()) msg::warning(w, msg::Title::Default);
}

void login::paintEvent(QPaintEvent* event)
{
    Screen::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        QTimer::singleShot(0, this, [] { Module1::db_conn.startCheck(); });
    }
}

bool login::libraryChecked()
{
    QPointer<login> self(this);
    Module1::db_conn.startCheck(); // a window that never painted has not started it
    if (Module1::db_conn.checkPending()) {
        QProgressDialog progress(tr("正在检查图书馆数据库文件，请稍候……"), QString(), 0, 0, this);
        progress.setWindowTitle(windowTitle());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.show();
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&loop] {
            if (!Module1::db_conn.checkPending()) loop.quit();
        });
        poll.start(20);
        loop.exec();
        // Quitting ends the loop too: then nothing more is done here.
        if (!self || Module1::db_conn.checkPending()) return false;
    }
    try {
        Module1::db_conn.awaitCheck();
        return true;
    } catch (const FileRefused& e) {
        // As at the start without a usable file: say why, then end.
        msg::plain(e.description(), msg::Title::Default);
        if (self) close();
        return false;
    }
}

void login::attempt()
{
    if (!libraryChecked()) return;

    // Every press counts, whatever its outcome (step 6 runs on every path).
    struct Count {
        login* self;
        ~Count()
        {
            if (++self->attempts_ >= 3 && self->isVisible()) self->close();
        }
    } count{this};

    const QString typedUser = txtuser->text();
    if (values::trimSpaces(typedUser).isEmpty()) {
        msg::warning(tr("没有这个用户"));
        txtuser->setFocus();
        return;
    }
    Recordset rs(Module1::db_conn);
    records::byKey(rs, u"系统管理"_data, typedUser);
    if (rs.eof()) {
        msg::warning(tr("没有这个用户"));
        txtuser->setFocus();
        return;
    }
    const QString stored = rs.text(1);
    if (!password::matches(stored, txtpwd->text(), typedUser)) {
        msg::warning(tr("密码不正确"));
        txtpwd->setFocus();
        return;
    }
    if (!password::isHash(stored)) {
        // A legacy plain password is replaced by its hash. Failing to write
        // it (a read-only file) must not keep the librarian out.
        try {
            rs.setValue(1, password::hash(txtpwd->text()));
            rs.update();
        } catch (const DbError&) {
            rs.cancelUpdate();
        }
    }
    Module1::login_user = typedUser;
    Module1::login_right = rs.text(2);
    // From here on the library's own functions refuse what this right may not do.
    rights::logIn(Module1::db_conn, typedUser, Module1::login_right);
    // Readers' names in the history are kept no longer than the library's
    // setting says; a file that cannot be written now keeps them until the
    // next start, which must not keep the librarian out.
    // What the librarian who can mend it is told once the main window is up.
    const bool system = Module1::login_right == u"system"_s;
    QStringList notes;
    try {
        history::applyRetention(Module1::db_conn, QDate::currentDate());
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        if (system)
            notes << tr("没能按“借阅历史保留天数”清除过期借阅历史中的读者编号和姓名：%1\n\n这些记录仍然保留，下次登录时会再试。").arg(
                         e.description());
    }
    if (system && Module1::db_conn.searchTermsOutOfStep())
        notes << tr("图书检索词与图书不一致，请运行 lendra-admin check --repair");
    // Kept copies not collected in time go to the next reader waiting, the same way.
    try {
        holds::expire(Module1::db_conn, QDate::currentDate());
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        if (system) notes << tr("没能处理过了保留期的预约：%1\n\n下次登录时会再试。").arg(e.description());
    }
    rs.close();
    txtpwd->clear();
    // The main window is shown before this one closes, so that the program
    // never finds itself without a window in between.
    auto* main = new Form1;
    main->showMaximized();
    emit loggedIn();
    close();
    for (const QString& note : notes) msg::warning(note);
}
