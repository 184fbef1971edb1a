#include "messages.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <utility>
#include <vector>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(messages)
};
} // namespace

namespace msg {
namespace {
Sink& sink()
{
    static Sink s;
    return s;
}

// While a box is up, no window closes: a screen deletes itself on close,
// and the handler that asked the question still runs on it when the box
// returns (a screen reader can close a window that the box blocks). A close
// asked for meanwhile is carried out once the last box is gone.
class CloseGuard : public QObject {
public:
    static CloseGuard& instance()
    {
        static CloseGuard* g = new CloseGuard(qApp);
        return *g;
    }
    void enter()
    {
        if (depth_++ == 0) qApp->installEventFilter(this);
    }
    void leave()
    {
        if (--depth_ > 0) return;
        qApp->removeEventFilter(this);
        // Queued: carried out once the handler that showed the box has returned.
        for (const QPointer<QWidget>& w : std::exchange(wanted_, {}))
            if (w) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        // The modal children themselves close as ever.
        if (!w->isWindow() || w->isModal() || qobject_cast<QMessageBox*>(w)) return false;
        if (!wanted_.contains(w)) wanted_ << w;
        event->ignore();
        return true;
    }

private:
    using QObject::QObject;
    int depth_ = 0;
    QList<QPointer<QWidget>> wanted_;
};

Default& asked()
{
    static Default d = Default::No;
    return d;
}

std::vector<Inline::Say>& inlines()
{
    static std::vector<Inline::Say> said;
    return said;
}

bool show(Kind kind, Title title, const QString& text, Default preferred = Default::No, bool failed = false)
{
    if (!inlines().empty()) {
        // Copied: the sayer may itself end an Inline.
        const Inline::Say say = inlines().back();
        say(text, failed || kind != Kind::Plain);
        return false;
    }
    const QString caption = title == Title::Default ? defaultTitle() : QString();
    if (sink()) {
        asked() = preferred;
        return sink()(kind, caption, text);
    }

    const ModalScope scope;
    // On the heap and watched: should its parent go anyway, the box goes
    // with it, once, and counts as answered No.
    QPointer<QMessageBox> owned = new QMessageBox(QApplication::activeWindow());
    struct Drop {
        QPointer<QMessageBox>& b;
        ~Drop() { delete b.data(); }
    } drop{owned};
    QMessageBox& box = *owned;
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    // Texts may quote names from a file; they are never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setTextFormat(Qt::PlainText); // a description may quote stored data
    box.setIcon(kind == Kind::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (kind == Kind::Question) {
        QPushButton* yes = box.addButton(Texts::tr("是(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(Texts::tr("否(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(preferred == Default::Yes ? yes : no);
        box.setEscapeButton(no);
        box.exec();
        return owned && owned->clickedButton() == yes;
    }
    QPushButton* ok = box.addButton(Texts::tr("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return true;
}
} // namespace

QString defaultTitle() { return Texts::tr("图书管理系统"); }

void warning(const QString& text, Title title) { show(Kind::Warning, title, text); }
void plain(const QString& text, Title title) { show(Kind::Plain, title, text); }
bool question(const QString& text, Title title, Default preferred) { return show(Kind::Question, title, text, preferred); }
Default askedDefault() { return asked(); }
void failure(const QString& text) { show(Kind::Plain, Title::Default, text, Default::No, true); }
void setSink(Sink s) { sink() = std::move(s); }

Inline::Inline(Say say) { inlines().push_back(std::move(say)); }
Inline::~Inline() { inlines().pop_back(); }

ModalScope::ModalScope() { CloseGuard::instance().enter(); }
ModalScope::~ModalScope() { CloseGuard::instance().leave(); }

} // namespace msg
