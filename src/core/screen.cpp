#include "screen.h"
#include "guard.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

Screen::Screen(const QString& objectName, const QString& caption, QWidget* parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setSizeGripEnabled(false);
}

void Screen::setDesign(int widthTwips, int heightTwips, Placement placement, bool maximizeButton)
{
    placement_ = placement;
    Qt::WindowFlags f = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
    if (maximizeButton) f |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(f);
    resize(twips(widthTwips), twips(heightTwips));
}

void Screen::present()
{
    if (placement_ == Placement::Centred || placement_ == Placement::Maximized) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect avail = s->availableGeometry();
            const QSize sz = size().expandedTo(sizeHint());
            move(avail.center() - QPoint(sz.width() / 2, sz.height() / 2));
        }
    }
    if (placement_ == Placement::Maximized || placement_ == Placement::MaximizedSystemPlaced) showMaximized();
    else show();
    raise();
    activateWindow();
}

void Screen::onClick(QAbstractButton* button, std::function<void()> handler)
{
    connect(button, &QAbstractButton::clicked, this, [h = std::move(handler)] { guarded(h); });
}

QLabel* Screen::buddyLabel(const QString& objectName, const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    l->setBuddy(buddy);
    if (buddy) buddy->setAccessibleName(text);
    return l;
}

void Screen::reject()
{
    // QDialog::reject() would only hide the window; a screen closes.
    if (cancel_ && cancel_->isEnabled()) cancel_->click();
    else if (!cancel_) close();
}

void Screen::closeEvent(QCloseEvent* event) { event->accept(); }

QLineEdit* Screen::textBox(const QString& objectName, bool password)
{
    auto* e = new QLineEdit;
    e->setObjectName(objectName);
    if (password) {
        e->setEchoMode(QLineEdit::Password);
        // One "*" per character, whatever the style's own mask is.
        e->setStyleSheet(u"lineedit-password-character: 42;"_qs);
    }
    return e;
}

QPushButton* Screen::pushButton(const QString& objectName, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    return b;
}

QCheckBox* Screen::checkBox(const QString& objectName, const QString& caption)
{
    auto* c = new QCheckBox(caption);
    c->setObjectName(objectName);
    return c;
}

void Screen::layoutForm(const std::vector<Field>& rows, QPushButton* ok, QPushButton* cancel)
{
    auto* grid = new QGridLayout;
    for (int r = 0; r < int(rows.size()); ++r) {
        grid->addWidget(buddyLabel(rows[size_t(r)].labelName, rows[size_t(r)].caption, rows[size_t(r)].input), r, 0);
        grid->addWidget(rows[size_t(r)].input, r, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addLayout(grid);
    outer->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();

    QWidget* previous = nullptr;
    for (const Field& f : rows) {
        if (previous) setTabOrder(previous, f.input);
        previous = f.input;
    }
    if (previous) setTabOrder(previous, ok);
    setTabOrder(ok, cancel);
    if (!rows.empty()) rows.front().input->setFocus();

    ok->setDefault(true);
    setCancelButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}
