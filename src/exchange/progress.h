#pragma once
#include "exchange.h"
#include "messages.h"

#include <QProgressDialog>
#include <memory>

class QWidget;

// A progress box for long exports and imports: it appears only when the
// work takes longer than a moment, and its 取消 button stops the work.
class WorkProgress {
public:
    WorkProgress(QWidget* parent, const QString& label);
    ~WorkProgress();
    exchange::Progress callback();

private:
    msg::ModalScope scope_; // the box is its parent's child: the parent stays while it runs
    std::unique_ptr<QProgressDialog> box_;
};
