#pragma once
#include "holddesk.h"
#include "screen.h"

#include <vector>

class QPushButton;
class RowView;
class StatusLine;
class TextRows;

// 预约: the titles readers wait for, each title's queue in order, the
// 预约架 (the copies kept, with their reader and 保留至), cancelling a
// hold, and the list of kept copies by class for the class teachers (PDF).
// Every account may look; cancelling needs the right to (rights.h).
class frmholds : public Screen {
    Q_OBJECT
public:
    frmholds();
    void opening() override;

    // Reads the titles, the chosen title's queue and the 预约架 again; the chosen rows stay where they can.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showQueue();
    void cancelChosen();
    void printList();
    // Chooses a row of the queue or the shelf for the user, which names no list for a cancel.
    void choose(RowView* list, int row);
    // The hold chosen in the list last worked in (the queue or the shelf), or 0.
    qint64 chosenHold() const;

    std::vector<holddesk::TitleQueue> titles_;
    std::vector<holds::Hold> queue_, shelf_;
    RowView* lsttitles;
    TextRows* titleRows_;
    RowView* lstqueue;
    TextRows* queueRows_;
    RowView* lstshelf;
    TextRows* shelfRows_;
    RowView* last_ = nullptr; // the list a cancel acts on: the one last chosen in by the user
    bool refreshing_ = false; // while choose() runs
    StatusLine* lblstatus;
    QPushButton* cmdcancel;  // 取消预约
    QPushButton* cmdprint;   // 打印取书单…
    QPushButton* cmdrefresh; // 刷新
    QPushButton* cmdclose;   // 关闭
};
