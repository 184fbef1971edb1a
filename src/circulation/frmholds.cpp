/*
 * Shows the open holds in three lists, the titles with holds, the queue of the chosen title and
 * the shelf of kept copies, and lets the user cancel a hold or write the shelf as a PDF. refresh()
 * reads titles and shelf again and calls showQueue(), which also runs whenever another title is
 * selected. titles_, queue_ and shelf_ hold the records behind the rows, in the same order. last_
 * remembers which of the two lists of holds was used last, and cancelling acts on the row chosen
 * there.
 */
#include "frmholds.h"
#include "filechooser.h"
#include "guard.h"
#include "holdslist.h"
#include "messages.h"
#include "module1.h"
#include "rowview.h"
#include "settings.h"
#include "statusline.h"
#include "textrows.h"
#include "values.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmholds::frmholds() : Screen(u"frmholds"_s, tr("预约"))
{
    setDesign(13200, 9000, Placement::Centred, true);

    titleRows_ = new TextRows({tr("书目编号"), tr("书名"), tr("等待"), tr("到书")}, {0, 2, 3}, this);
    lsttitles = rowList(u"lsttitles"_s, titleRows_, tr("有预约的书目"));
    queueRows_ = new TextRows({tr("顺序"), tr("预约编号"), tr("读者编号"), tr("读者姓名"), tr("工作单位"), tr("状态"),
                               tr("预约日期"), tr("保留至"), tr("书籍编号")},
                              {1}, this);
    lstqueue = rowList(u"lstqueue"_s, queueRows_, tr("预约队列"));
    shelfRows_ = new TextRows({tr("预约编号"), tr("书籍编号"), tr("书名"), tr("读者编号"), tr("读者姓名"), tr("工作单位"),
                               tr("保留至")},
                              {0}, this);
    lstshelf = rowList(u"lstshelf"_s, shelfRows_, tr("预约架"));
    // The lists are short (open holds are few): each column as wide as what it holds.
    for (RowView* v : {lsttitles, lstqueue, lstshelf}) {
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        v->horizontalHeader()->setStretchLastSection(true);
    }
    // The title takes what the counts leave.
    lsttitles->horizontalHeader()->setStretchLastSection(false);
    // Column 1 is the title. This has to follow the loop above, which sets every column of the
    // list to the width of its content.
    lsttitles->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto* fraTitles = frame(u"fraTitles"_s, tr("有预约的书目"), lsttitles);
    auto* fraQueue = frame(u"fraQueue"_s, tr("预约队列（先到书，再按预约先后）"), lstqueue);
    auto* fraShelf = frame(u"fraShelf"_s, tr("预约架（为读者保留的图书）"), lstshelf);

    lblstatus = new StatusLine(u"lblstatus"_s, tr("状态"));
    lblstatus->setWordWrap(true);
    cmdcancel = pushButton(u"cmdcancel"_s, tr("取消预约"));
    cmdcancel->setToolTip(tr("取消在预约队列或预约架中选中的预约；保留的图书留给下一位预约的读者"));
    cmdprint = pushButton(u"cmdprint"_s, tr("打印取书单…"));
    cmdprint->setToolTip(tr("把预约架上的图书按班级（工作单位）写成 PDF，交给班主任通知学生来借"));
    cmdrefresh = pushButton(u"cmdrefresh"_s, tr("刷新"));
    cmdclose = pushButton(u"cmdclose"_s, tr("关闭"));
    // Enter reads the lists again: nothing is cancelled or written by it.
    cmdrefresh->setDefault(true);
    setCancelButton(cmdclose);

    auto* top = new QHBoxLayout;
    top->addWidget(fraTitles, 2);
    top->addWidget(fraQueue, 3);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top, 3);
    v->addWidget(fraShelf, 2);
    v->addWidget(lblstatus);
    v->addLayout(centredRow({cmdcancel, cmdprint, cmdrefresh, cmdclose}));
    tabChain({lsttitles, lstqueue, lstshelf, cmdcancel, cmdprint, cmdrefresh, cmdclose});

    connect(lsttitles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded([this] { showQueue(); }); });
    for (RowView* list : {lstqueue, lstshelf}) {
        list->installEventFilter(this);
        // last_ follows the user's own choice only: rows chosen again by choose() are skipped
        // through refreshing_, and a selection that was merely cleared has no row.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, list] {
            if (!refreshing_ && list->chosenRow() >= 0) last_ = list;
        });
    }
    onClick(cmdcancel, [this] { cancelChosen(); });
    onClick(cmdprint, [this] { printList(); });
    onClick(cmdrefresh, [this] { refresh(); });
    connect(cmdclose, &QPushButton::clicked, this, &QWidget::close);
}

void frmholds::opening()
{
    // A guest looks: the button is off before it is tried.
    cmdcancel->setEnabled(Module1::may(rights::Action::CancelHold));
    refresh();
    lsttitles->setFocus();
}

bool frmholds::eventFilter(QObject* watched, QEvent* event)
{
    // Focus alone is enough to make a list the current one, because clicking a row that is already
    // chosen changes no selection and would send no signal. The event is still passed on.
    if (event->type() == QEvent::FocusIn && (watched == lstqueue || watched == lstshelf))
        last_ = static_cast<RowView*>(watched);
    return Screen::eventFilter(watched, event);
}

void frmholds::refresh()
{
    // The title is remembered by its id before titles_ is replaced, since the row number only fits
    // the old vector. If title 7 was in row 2 and is now in row 1, row 1 is chosen.
    const int chosenTitle = lsttitles->chosenRow();
    const qint64 titleId = chosenTitle >= 0 && size_t(chosenTitle) < titles_.size() ? titles_[size_t(chosenTitle)].titleId : 0;
    titles_ = holddesk::titles(Module1::db_conn);
    std::vector<TextRows::Row> rows;
    // Falls back to the first row when the remembered title has no holds left, and to -1, no row,
    // when the list is empty.
    int again = titles_.empty() ? -1 : 0;
    for (size_t i = 0; i < titles_.size(); ++i) {
        const holddesk::TitleQueue& t = titles_[i];
        if (t.titleId == titleId) again = int(i);
        rows.push_back({{QString::number(t.titleId), t.title, QString::number(t.waiting), QString::number(t.kept)}, t.titleId});
    }
    titleRows_->setRows(std::move(rows));
    lsttitles->chooseRow(again);
    // Called directly and not left to the selection signal, so that the queue is emptied too when
    // there is no title to choose.
    showQueue();

    shelf_ = holds::kept(Module1::db_conn);
    const QDate today = QDate::currentDate();
    // rows was moved from above; clear() brings it back to a known empty state before it is filled
    // again.
    rows.clear();
    for (const holds::Hold& h : shelf_)
        // A copy past its 保留至 stands out: the next start passes it on.
        rows.push_back({{QString::number(h.id), h.bookNo, h.title, h.readerNo, h.readerName, h.readerUnit,
                         values::formatDate(h.keptUntil)},
                        h.id,
                        h.keptUntil.isValid() && h.keptUntil < today});
    // Has to be read before setRows() replaces the rows.
    const int shelfRow = lstshelf->chosenRow();
    shelfRows_->setRows(std::move(rows));
    // Keeps the position, not the hold: after the last of 5 rows (row 4) is cancelled, min(4, 3)
    // chooses row 3. With no row chosen, or an empty shelf, the result is -1.
    choose(lstshelf, std::min(shelfRow, shelfRows_->rowCount() - 1));
    int waiting = 0;
    for (const holddesk::TitleQueue& t : titles_) waiting += t.waiting;
    lblstatus->say(tr("等待中的预约 %1 个（%2 种书），预约架上 %3 本").arg(waiting).arg(titles_.size()).arg(shelf_.size()));
}

void frmholds::showQueue()
{
    const int row = lsttitles->chosenRow();
    const qint64 titleId = row >= 0 && size_t(row) < titles_.size() ? titles_[size_t(row)].titleId : 0;
    // Id 0 stands for no chosen title and gives an empty queue without asking the database.
    queue_ = titleId ? holds::queue(Module1::db_conn, titleId) : std::vector<holds::Hold>{};
    std::vector<TextRows::Row> rows;
    int place = 0;
    for (const holds::Hold& h : queue_) {
        // Only waiting holds are numbered; any other shows its state in the first column and takes
        // no number. One kept copy followed by two waiting holds reads as the state, 1, 2.
        const bool waiting = h.state == holds::kWaiting;
        rows.push_back({{waiting ? QString::number(++place) : h.state, QString::number(h.id), h.readerNo, h.readerName,
                         h.readerUnit, h.state, h.placed, values::formatDate(h.keptUntil), h.bookNo},
                        h.id});
    }
    const int queueRow = lstqueue->chosenRow();
    queueRows_->setRows(std::move(rows));
    choose(lstqueue, std::min(queueRow, queueRows_->rowCount() - 1));
}

void frmholds::choose(RowView* list, int row)
{
    // The selection signal arrives during chooseRow(), so the flag must be set around it. Without
    // it a refresh that chooses a shelf row would point last_ at the shelf, and the next cancel
    // would act there instead of in the queue the user was working in.
    refreshing_ = true;
    list->chooseRow(row);
    refreshing_ = false;
}

// The key of a row in either list is the hold's id, so the caller needn't know which list it came
// from. 0 means that neither list has been used yet or that no row is chosen in it.
qint64 frmholds::chosenHold() const
{
    if (!last_) return 0;
    const TextRows* model = last_ == lstqueue ? queueRows_ : shelfRows_;
    const int row = last_->chosenRow();
    return row >= 0 && row < model->rowCount() ? model->row(row).key : 0;
}

void frmholds::cancelChosen()
{
    // Asked again at the press, because the button's state is set only when the screen opens.
    if (!Module1::may(rights::Action::CancelHold)) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::CancelHold), msg::Title::Default);
        return;
    }
    const qint64 id = chosenHold();
    const holds::Hold* hold = nullptr;
    // A kept hold can stand in both lists; the later match wins, which makes no difference as the
    // id is the same. hold points into queue_ or shelf_ and is valid only until refresh() replaces
    // them.
    for (const std::vector<holds::Hold>* list : {&queue_, &shelf_})
        for (const holds::Hold& h : *list)
            if (h.id == id) hold = &h;
    if (!hold) {
        lblstatus->refuse(tr("请先在预约队列或预约架中选中要取消的预约"));
        return;
    }
    QString what = tr("要取消 %1 %2 对《%3》的预约吗？").arg(hold->readerNo, hold->readerName, hold->title);
    if (hold->state == holds::kReady)
        what += tr("为该读者保留的 %1 将留给下一位预约的读者，没有人预约时放回书架。").arg(hold->bookNo);
    if (!msg::question(what, msg::Title::Default)) return;
    const holds::CancelResult r = holddesk::cancel(Module1::db_conn, id);
    // Must come before the outcome is said, because refresh() writes its own totals to the status
    // line and would overwrite the message. hold may not be used after it.
    refresh();
    if (r.outcome == holds::CancelOutcome::Cancelled) lblstatus->say(r.message);
    else lblstatus->refuse(r.message);
}

void frmholds::printList()
{
    // Reads the shelf afresh instead of using shelf_, so the printed list doesn't depend on when
    // the screen was last refreshed.
    const std::vector<holds::Hold> kept = holds::kept(Module1::db_conn);
    if (kept.empty()) {
        msg::plain(tr("预约架上没有为读者保留的图书，不用打印取书单。"), msg::Title::Default);
        return;
    }
    const QString file =
        filechooser::choose(this, filechooser::Mode::Save, tr("预约取书单（.pdf）"), tr("预约取书单.pdf"));
    if (file.isEmpty()) return;
    const int pages = holdslist::writePdf(file, settings::value(Module1::db_conn, settings::kLibraryName), kept,
                                          QDate::currentDate(), filechooser::mayReplace(file));
    msg::plain(tr("已把预约架上 %1 本书的取书单（%2 页，每个班级单独成页）写入“%3”。").arg(kept.size()).arg(pages).arg(file),
               msg::Title::Default);
    // Brings the lists on the screen up to date, since the PDF was made from a newer reading than
    // theirs.
    refresh();
}
