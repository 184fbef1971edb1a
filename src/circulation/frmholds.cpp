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

frmholds::frmholds() : Screen(u"frmholds"_qs, u"预约"_qs)
{
    setDesign(13200, 9000, Placement::Centred, true);

    titleRows_ = new TextRows({u"书目编号"_qs, u"书名"_qs, u"等待"_qs, u"到书"_qs}, {0, 2, 3}, this);
    lsttitles = rowList(u"lsttitles"_qs, titleRows_, u"有预约的书目"_qs);
    queueRows_ = new TextRows({u"顺序"_qs, u"预约编号"_qs, u"读者编号"_qs, u"读者姓名"_qs, u"工作单位"_qs, u"状态"_qs,
                               u"预约日期"_qs, u"保留至"_qs, u"书籍编号"_qs},
                              {1}, this);
    lstqueue = rowList(u"lstqueue"_qs, queueRows_, u"预约队列"_qs);
    shelfRows_ = new TextRows({u"预约编号"_qs, u"书籍编号"_qs, u"书名"_qs, u"读者编号"_qs, u"读者姓名"_qs, u"工作单位"_qs,
                               u"保留至"_qs},
                              {0}, this);
    lstshelf = rowList(u"lstshelf"_qs, shelfRows_, u"预约架"_qs);
    // The lists are short (open holds are few): each column as wide as what it holds.
    for (RowView* v : {lsttitles, lstqueue, lstshelf}) {
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        v->horizontalHeader()->setStretchLastSection(true);
    }
    // The title takes what the counts leave.
    lsttitles->horizontalHeader()->setStretchLastSection(false);
    lsttitles->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto* fraTitles = frame(u"fraTitles"_qs, u"有预约的书目"_qs, lsttitles);
    auto* fraQueue = frame(u"fraQueue"_qs, u"预约队列（先到书，再按预约先后）"_qs, lstqueue);
    auto* fraShelf = frame(u"fraShelf"_qs, u"预约架（为读者保留的图书）"_qs, lstshelf);

    lblstatus = new StatusLine(u"lblstatus"_qs, u"状态"_qs);
    lblstatus->setWordWrap(true);
    cmdcancel = pushButton(u"cmdcancel"_qs, u"取消预约"_qs);
    cmdcancel->setToolTip(u"取消在预约队列或预约架中选中的预约；保留的图书留给下一位预约的读者"_qs);
    cmdprint = pushButton(u"cmdprint"_qs, u"打印取书单…"_qs);
    cmdprint->setToolTip(u"把预约架上的图书按班级（工作单位）写成 PDF，交给班主任通知学生来借"_qs);
    cmdrefresh = pushButton(u"cmdrefresh"_qs, u"刷新"_qs);
    cmdclose = pushButton(u"cmdclose"_qs, u"关闭"_qs);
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
    if (event->type() == QEvent::FocusIn && (watched == lstqueue || watched == lstshelf))
        last_ = static_cast<RowView*>(watched);
    return Screen::eventFilter(watched, event);
}

void frmholds::refresh()
{
    const int chosenTitle = lsttitles->chosenRow();
    const qint64 titleId = chosenTitle >= 0 && size_t(chosenTitle) < titles_.size() ? titles_[size_t(chosenTitle)].titleId : 0;
    titles_ = holddesk::titles(Module1::db_conn);
    std::vector<TextRows::Row> rows;
    int again = titles_.empty() ? -1 : 0;
    for (size_t i = 0; i < titles_.size(); ++i) {
        const holddesk::TitleQueue& t = titles_[i];
        if (t.titleId == titleId) again = int(i);
        rows.push_back({{QString::number(t.titleId), t.title, QString::number(t.waiting), QString::number(t.kept)}, t.titleId});
    }
    titleRows_->setRows(std::move(rows));
    lsttitles->chooseRow(again);
    showQueue();

    shelf_ = holds::kept(Module1::db_conn);
    const QDate today = QDate::currentDate();
    rows.clear();
    for (const holds::Hold& h : shelf_)
        // A copy past its 保留至 stands out: the next start passes it on.
        rows.push_back({{QString::number(h.id), h.bookNo, h.title, h.readerNo, h.readerName, h.readerUnit,
                         values::formatDate(h.keptUntil)},
                        h.id,
                        h.keptUntil.isValid() && h.keptUntil < today});
    const int shelfRow = lstshelf->chosenRow();
    shelfRows_->setRows(std::move(rows));
    choose(lstshelf, std::min(shelfRow, shelfRows_->rowCount() - 1));
    int waiting = 0;
    for (const holddesk::TitleQueue& t : titles_) waiting += t.waiting;
    lblstatus->say(u"等待中的预约 %1 个（%2 种书），预约架上 %3 本"_qs.arg(waiting).arg(titles_.size()).arg(shelf_.size()));
}

void frmholds::showQueue()
{
    const int row = lsttitles->chosenRow();
    const qint64 titleId = row >= 0 && size_t(row) < titles_.size() ? titles_[size_t(row)].titleId : 0;
    queue_ = titleId ? holds::queue(Module1::db_conn, titleId) : std::vector<holds::Hold>{};
    std::vector<TextRows::Row> rows;
    int place = 0;
    for (const holds::Hold& h : queue_) {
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
    refreshing_ = true;
    list->chooseRow(row);
    refreshing_ = false;
}

qint64 frmholds::chosenHold() const
{
    if (!last_) return 0;
    const TextRows* model = last_ == lstqueue ? queueRows_ : shelfRows_;
    const int row = last_->chosenRow();
    return row >= 0 && row < model->rowCount() ? model->row(row).key : 0;
}

void frmholds::cancelChosen()
{
    if (!Module1::may(rights::Action::CancelHold)) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::CancelHold), msg::Title::Default);
        return;
    }
    const qint64 id = chosenHold();
    const holds::Hold* hold = nullptr;
    for (const std::vector<holds::Hold>* list : {&queue_, &shelf_})
        for (const holds::Hold& h : *list)
            if (h.id == id) hold = &h;
    if (!hold) {
        lblstatus->refuse(u"请先在预约队列或预约架中选中要取消的预约"_qs);
        return;
    }
    QString what = u"要取消 %1 %2 对《%3》的预约吗？"_qs.arg(hold->readerNo, hold->readerName, hold->title);
    if (hold->state == holds::kReady)
        what += u"为他保留的 %1 将留给下一位预约的读者，没有人预约时放回书架。"_qs.arg(hold->bookNo);
    if (!msg::question(what, msg::Title::Default)) return;
    const holds::CancelResult r = holddesk::cancel(Module1::db_conn, id);
    refresh();
    if (r.outcome == holds::CancelOutcome::Cancelled) lblstatus->say(r.message);
    else lblstatus->refuse(r.message);
}

void frmholds::printList()
{
    const std::vector<holds::Hold> kept = holds::kept(Module1::db_conn);
    if (kept.empty()) {
        msg::plain(u"预约架上没有为读者保留的图书，不用打印取书单。"_qs, msg::Title::Default);
        return;
    }
    const QString file =
        filechooser::choose(this, filechooser::Mode::Save, u"预约取书单（.pdf）"_qs, u"预约取书单.pdf"_qs);
    if (file.isEmpty()) return;
    const int pages = holdslist::writePdf(file, settings::value(Module1::db_conn, settings::kLibraryName), kept,
                                          QDate::currentDate(), filechooser::mayReplace(file));
    msg::plain(u"已把预约架上 %1 本书的取书单（%2 页，每个班级单独成页）写入“%3”。"_qs.arg(kept.size()).arg(pages).arg(file),
               msg::Title::Default);
    refresh();
}
