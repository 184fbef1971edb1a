#include "screen.h"
#include "guard.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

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
    if (placement_ == Placement::Maximized) {
        showMaximized();
    } else {
        if (placement_ == Placement::Centred) {
            if (QScreen* s = QGuiApplication::primaryScreen()) {
                const QRect avail = s->availableGeometry();
                const QSize sz = size().expandedTo(sizeHint());
                move(avail.center() - QPoint(sz.width() / 2, sz.height() / 2));
            }
        }
        show();
    }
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
