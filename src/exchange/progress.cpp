/*
 * Shows long work as a percentage in a modal box; the callback returns false once the user
 * cancels.
 */
#include "progress.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(progress)
};
} // namespace

WorkProgress::WorkProgress(QWidget* parent, const QString& label)
    : box_(std::make_unique<QProgressDialog>(label, Texts::tr("取消"), 0, 100, parent))
{
    box_->setWindowTitle(Texts::tr("图书管理系统"));
    box_->setWindowModality(Qt::ApplicationModal);
    box_->setMinimumDuration(400);
    // With these two left on, reaching 100 would reset and hide the box.
    box_->setAutoClose(false);
    box_->setAutoReset(false);
    box_->setValue(0);
}

WorkProgress::~WorkProgress() { box_->close(); }

exchange::Progress WorkProgress::callback()
{
    // Holds a bare pointer, so it must not outlive this object; 50 of 200 shows 25, a zero total
    // 100.
    return [box = box_.get()](qint64 done, qint64 total) {
        // setValue lets the box paint and take the 取消 press.
        box->setValue(total > 0 ? int(done * 100 / total) : 100);
        return !box->wasCanceled();
    };
}
