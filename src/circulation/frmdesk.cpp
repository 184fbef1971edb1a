#include "frmdesk.h"
#include "counter.h"
#include "dberror.h"
#include "guard.h"
#include "holddesk.h"
#include "holds.h"
#include "messages.h"
#include "module1.h"
#include "returnnote.h"
#include "rowview.h"
#include "scanbox.h"
#include "search.h"
#include "statusline.h"
#include "textrows.h"
#include "values.h"

#include <QButtonGroup>
#include <QDate>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(frmdesk)
};
} // namespace

namespace {

// Widths set once, wide enough for the header and for a sample of the
// column's values, and the stretch column takes the rest: measuring every
// cell again at each scan would cost more than the scan's transaction.
void fixColumns(QTableView* t, const QStringList& samples, int stretch)
{
    QHeaderView* h = t->horizontalHeader();
    h->setStretchLastSection(false);
    const QFontMetrics cells(t->font()), heads(h->font());
    const int pad = 2 * t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 16;
    for (int c = 0; c < t->model()->columnCount(); ++c) {
        const QString head = t->model()->headerData(c, Qt::Horizontal).toString();
        h->resizeSection(c, std::max(heads.horizontalAdvance(head), cells.horizontalAdvance(samples.value(c))) + pad);
        h->setSectionResizeMode(c, c == stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
}

QString bookTitle(const QString& title) { return Texts::tr("《") + title + Texts::tr("》"); }

QString noReaderSaid() { return Texts::tr("没有这个读者编号的读者！"); }

// What each refusal adds to say what to do next.
QString noReaderText(const QString& no) { return noReaderSaid() + Texts::tr("（“%1”）请核对读者证后重新扫描").arg(no); }
QString noBookText(const QString& no)
{
    return Texts::tr("没有这个图书编号的图书！（“%1”）请核对编号，或在“查找图书”中按书名查找").arg(no);
}

} // namespace

frmdesk::frmdesk(Connection& db) : Screen(u"frmdesk"_s, tr("借还台")), db_(db)
{
    setDesign(12600, 9300, Placement::Centred, true);

    txtreader = textBox(u"txtreader"_s);
    lblname = valueLabel(u"lblname"_s);
    lblcategory = valueLabel(u"lblcategory"_s);
    lblcount = valueLabel(u"lblcount"_s);
    for (QLabel* l : {lblname, lblcategory, lblcount}) l->setMinimumWidth(twips(1500));

    auto* fraReader = new QGroupBox(tr("读者"));
    fraReader->setObjectName(u"fraReader"_s);
    auto* hr = new QHBoxLayout(fraReader);
    hr->addWidget(buddyLabel(u"labreader"_s, tr("读者编号"), txtreader));
    hr->addWidget(txtreader, 1);
    hr->addWidget(buddyLabel(u"labname"_s, tr("姓名"), nullptr));
    hr->addWidget(lblname, 1);
    hr->addWidget(buddyLabel(u"labcategory"_s, tr("类别"), nullptr));
    hr->addWidget(lblcategory, 1);
    hr->addWidget(lblcount, 1);

    optborrow = new QRadioButton(tr("借书"));
    optborrow->setObjectName(u"optborrow"_s);
    optborrow->setToolTip(u"F2"_s);
    optback = new QRadioButton(tr("还书"));
    optback->setObjectName(u"optback"_s);
    optback->setToolTip(u"F3"_s);
    // A scanned book is held for the reader instead: its title's next copy back is kept for them.
    opthold = new QRadioButton(tr("预约"));
    opthold->setObjectName(u"opthold"_s);
    opthold->setToolTip(tr("F4：为读者预约扫描的图书，有书归还时为该读者保留"));
    auto* modes = new QButtonGroup(this);
    modes->addButton(optborrow);
    modes->addButton(optback);
    modes->addButton(opthold);
    optborrow->setChecked(true);
    txtbook = textBox(u"txtbook"_s);

    auto* fraBook = new QGroupBox(tr("借还"));
    fraBook->setObjectName(u"fraBook"_s);
    auto* hb = new QHBoxLayout;
    hb->addWidget(optborrow);
    hb->addWidget(optback);
    hb->addWidget(opthold);
    hb->addSpacing(twips(300));
    hb->addWidget(buddyLabel(u"labbook"_s, tr("图书编号"), txtbook));
    hb->addWidget(txtbook, 1);
    // The last scanned book's details, for the spine and the price at hand.
    lbldetails = valueLabel(u"lbldetails"_s);
    lbldetails->setAccessibleName(tr("图书详情"));
    // A long note is cut by the window, never widens it; its whole text is the tip.
    lbldetails->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* vb = new QVBoxLayout(fraBook);
    vb->addLayout(hb);
    vb->addWidget(lbldetails);

    loans_ = new TextRows({tr("借阅编号"), tr("书籍编号"), tr("书名"), tr("借书日期"), tr("应还日期"), tr("逾期天数")},
                          {0, 5}, this);
    gridloans = rowList(u"gridloans"_s, loans_, tr("当前借阅"));
    fixColumns(gridloans, {u"00000"_s, u"0000000000"_s, {}, u"0000-00-00"_s, u"0000-00-00"_s, u"000"_s}, 2);
    cmdrenew = pushButton(u"cmdrenew"_s, tr("续借"));
    auto* fraLoans = new QGroupBox(tr("当前借阅"));
    fraLoans->setObjectName(u"fraLoans"_s);
    auto* vl = new QVBoxLayout(fraLoans);
    vl->addWidget(gridloans, 1);
    auto* renewRow = new QHBoxLayout;
    renewRow->addStretch();
    renewRow->addWidget(cmdrenew);
    vl->addLayout(renewRow);

    txtfind = textBox(u"txtfind"_s);
    txtfind->setPlaceholderText(tr("书名、作者或编号的一部分"));
    hits_ = new TextRows({tr("书籍编号"), tr("书名"), tr("作者"), tr("状态")}, {}, this);
    lstfind = rowList(u"lstfind"_s, hits_, tr("查找结果"));
    fixColumns(lstfind, {u"0000000000"_s, {}, tr("作者作者"), tr("已借出")}, 1);
    cmdhold = pushButton(u"cmdhold"_s, tr("预约"));
    cmdhold->setToolTip(tr("为读者预约查找结果中选中的图书"));
    auto* fraFind = new QGroupBox(tr("查找图书"));
    fraFind->setObjectName(u"fraFind"_s);
    auto* vf = new QVBoxLayout(fraFind);
    auto* hf = new QHBoxLayout;
    hf->addWidget(buddyLabel(u"labfind"_s, tr("查找图书"), txtfind));
    hf->addWidget(txtfind, 1);
    vf->addLayout(hf);
    vf->addWidget(lstfind, 1);
    auto* holdRow = new QHBoxLayout;
    holdRow->addStretch();
    holdRow->addWidget(cmdhold);
    vf->addLayout(holdRow);

    lblstatus = new StatusLine(u"lblstatus"_s, tr("状态"));
    cmdclose = pushButton(u"cmdclose"_s, tr("关闭"));
    // No default button: Enter acts in the box it is pressed in (below).
    for (QPushButton* b : {cmdrenew, cmdhold, cmdclose}) b->setAutoDefault(false);
    setCancelButton(cmdclose);

    auto* lists = new QHBoxLayout;
    lists->addWidget(fraLoans, 3);
    lists->addWidget(fraFind, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblstatus, 1);
    bottom->addWidget(cmdclose);

    auto* v = new QVBoxLayout(this);
    v->addWidget(fraReader);
    v->addWidget(fraBook);
    v->addLayout(lists, 1);
    v->addLayout(bottom);

    tabChain({txtreader, optborrow, optback, opthold, txtbook, gridloans, cmdrenew, txtfind, lstfind, cmdhold, cmdclose});
    txtreader->setFocus();

    findTimer_ = new QTimer(this);
    findTimer_->setSingleShot(true);
    findTimer_->setInterval(250);

    // A failure is said on the line in place of the scan before, and the
    // number stays selected for the next scan.
    scanbox::take(txtreader, lblstatus, [this] { scanReader(); });
    scanbox::take(txtbook, lblstatus, [this] { scanBook(); });
    connect(txtfind, &QLineEdit::textChanged, findTimer_, qOverload<>(&QTimer::start));
    connect(findTimer_, &QTimer::timeout, this, [this] { scanbox::inlined(lblstatus, [this] { find(); }); });
    scanbox::take(txtfind, lblstatus, [this] { findNow(); });
    // Enter on a result or a double click on it.
    connect(lstfind, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { scanbox::inlined(lblstatus, [this, row = index.row()] { takeHit(row); }); });
    // Said on the line too: the next scan may come right after the press.
    connect(cmdrenew, &QPushButton::clicked, this, [this] { scanbox::inlined(lblstatus, [this] { renewCurrent(); }); });
    connect(cmdhold, &QPushButton::clicked, this, [this] { scanbox::inlined(lblstatus, [this] { holdHit(); }); });
    connect(cmdclose, &QPushButton::clicked, this, &QWidget::close);

    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] { chooseMode(Mode::Lend); });
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, [this] { chooseMode(Mode::Return); });
    auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), this);
    connect(f4, &QShortcut::activated, this, [this] { chooseMode(Mode::Hold); });
    for (QRadioButton* o : {optborrow, optback, opthold})
        connect(o, &QRadioButton::clicked, this, [this] { txtbook->setFocus(); });
}

void frmdesk::keyPressEvent(QKeyEvent* event)
{
    // The boxes handle their own Enter; on a button Enter presses it, and
    // nowhere does it press a button the focus is not on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) b->click();
        event->accept();
        return;
    }
    Screen::keyPressEvent(event);
}

void frmdesk::chooseMode(Mode mode)
{
    (mode == Mode::Lend ? optborrow : mode == Mode::Return ? optback : opthold)->setChecked(true);
    txtbook->setFocus();
    txtbook->selectAll();
}

void frmdesk::status(const QString& text) { lblstatus->say(text); }

void frmdesk::focusBox(QLineEdit* box)
{
    box->setFocus();
    box->selectAll();
}

void frmdesk::refuse(QLineEdit* box, const QString& text)
{
    showBook({});
    lblstatus->refuse(text);
    focusBox(box);
}

void frmdesk::sayReader()
{
    if (!reader_) return;
    QString text = tr("读者：%1").arg(reader_->name);
    // Told at every scan of the card, so the books can be asked for.
    if (overdue_ > 0) text += tr("（有 %1 本逾期）").arg(overdue_);
    // And the books kept for the reader, to be fetched from the 预约架.
    if (const QStringList kept = holddesk::keptFor(db_, reader_->no); !kept.isEmpty())
        text += tr("（预约的书已到：%1，在预约架上）").arg(kept.join(u"、"_data));
    if (overdue_ > 0) lblstatus->refuse(text);
    else status(text);
}

bool frmdesk::switchToReader(const QString& readerNo) { return takeReader(lending::findReader(db_, readerNo)); }

bool frmdesk::takeReader(const std::optional<lending::ReaderCard>& card)
{
    if (!card) return false;
    txtreader->setText(card->no);
    showReader(card);
    showBook({});
    sayReader();
    txtbook->clear();
    txtbook->setFocus();
    return true;
}

void frmdesk::showBook(const QString& text)
{
    lbldetails->setText(text);
    lbldetails->setToolTip(text);
}

void frmdesk::scanReader()
{
    showBook({});
    const QString no = values::trimSpaces(txtreader->text());
    std::optional<lending::ReaderCard> card;
    if (!no.isEmpty()) card = lending::findReader(db_, no);
    // An unknown number also puts the last reader away: no book of the
    // queue may go to the reader before.
    showReader(card);
    if (!card) {
        refuse(txtreader, no.isEmpty() ? tr("请先输入读者编号！扫描读者证即可") : noReaderText(no));
        return;
    }
    sayReader();
    focusBox(txtbook);
}

void frmdesk::showReader(const std::optional<lending::ReaderCard>& card)
{
    reader_ = card;
    lblname->setText(card ? card->name : QString());
    lblcategory->setText(card ? card->category : QString());
    if (!card) lblcount->clear();
    else
        lblcount->setText(tr("已借 %1 / 可借 %2").arg(card->held).arg(card->quota ? QString::number(*card->quota)
                                                                                   : tr("—（类别不存在）")));

    const QDate today = QDate::currentDate();
    static const std::vector<lending::Loan> none;
    const std::vector<lending::Loan>& loans = card ? card->loans : none;
    std::vector<TextRows::Row> rows;
    rows.reserve(loans.size());
    overdue_ = 0;
    for (const lending::Loan& l : loans) {
        const int late = l.overdueDays(today);
        if (late > 0) ++overdue_;
        // Overdue rows stand out by colour and by the number of days.
        rows.push_back({{QString::number(l.loanNo), l.bookNo, l.title, values::formatDate(l.lent),
                         values::formatDate(l.due), QString::number(late)},
                        l.loanNo,
                        late > 0});
    }
    loans_->setRows(std::move(rows));
    // The chosen row stays where it was while it exists.
    if (!loans.empty() && gridloans->chosenRow() < 0) gridloans->chooseRow(0);
}

void frmdesk::refreshReader(qint64 loanNo)
{
    if (!reader_) return;
    showReader(lending::findReader(db_, reader_->no));
    for (int r = 0; loanNo && r < loans_->rowCount(); ++r)
        if (loans_->row(r).key == loanNo && gridloans->chosenRow() != r) gridloans->chooseRow(r);
}

void frmdesk::scanBook()
{
    const QString no = values::trimSpaces(txtbook->text());
    if (no.isEmpty()) return;
    if (optborrow->isChecked()) lendBook(no);
    else if (optback->isChecked()) returnBook(no);
    else placeHold(no);
    // The hits show whether each book is lent; keep them true.
    if (!values::trimSpaces(txtfind->text()).isEmpty()) find();
}

void frmdesk::lendBook(const QString& bookNo)
{
    if (!reader_) {
        // Most often the reader's card, scanned before the reader box was reached.
        if (switchToReader(bookNo)) return;
        refuse(txtbook, lending::bookExists(db_, bookNo)
                            ? tr("请先输入读者编号！扫描读者证，再扫描这本书")
                            : noBookText(bookNo));
        return;
    }
    using lending::LendOutcome;
    // One call: the loan and all that is said about it.
    const counter::LendAnswer a = counter::lend(db_, bookNo, reader_->no, QDate::currentDate());
    const lending::LendResult& r = a.result;
    switch (r.outcome) {
    case LendOutcome::NoReader:
        // Deleted since it was shown.
        showReader(std::nullopt);
        refuse(txtbook, noReaderSaid() + tr("该读者已被删除，请重新扫描读者证"));
        return;
    case LendOutcome::NoBook:
        // The next reader's card scanned where a book was expected.
        if (takeReader(a.cardScanned)) return;
        refuse(txtbook, noBookText(bookNo));
        return;
    case LendOutcome::AlreadyLent: {
        QString text = lending::refusalText(r.outcome);
        if (const std::optional<lending::Loan>& held = a.holder)
            text += tr("（读者：%1，应还日期 %2）").arg(held->readerName, values::formatDate(held->due));
        refuse(txtbook, text + tr("按 F3 还书"));
        return;
    }
    case LendOutcome::QuotaFull:
        showReader(a.reader);
        refuse(txtbook, lending::refusalText(r.outcome) +
                            (reader_ && reader_->quota
                                 ? tr("（已借 %1 / 可借 %2）").arg(reader_->held).arg(*reader_->quota)
                                 : QString()));
        return;
    case LendOutcome::NoCategory:
        refuse(txtbook, lending::refusalText(r.outcome) + tr("请先在读者信息中改正该读者的读者类别"));
        return;
    case LendOutcome::Overdue:
        // Refused before the book is looked at: the number may be the next reader's card.
        if (takeReader(a.cardScanned)) return;
        refuse(txtbook, lending::refusalText(r.outcome) + tr("（有 %1 本逾期，逾期时禁止借书）按 F3 还书").arg(r.overdue));
        return;
    case LendOutcome::Withdrawn:
    case LendOutcome::KeptForOther:
        refuse(txtbook, lending::refusalText(r));
        return;
    case LendOutcome::Lent:
        break;
    }
    showReader(a.reader);
    showBook(a.details);
    status(tr("已借出%1，应还日期 %2").arg(bookTitle(r.title), values::formatDate(r.due)) +
           (r.holdCollected ? tr("（预约的书已取）") : QString()));
    txtbook->clear();
    txtbook->setFocus();
}

void frmdesk::returnBook(const QString& bookNo)
{
    // One call: the return and all that is said about it.
    const counter::ReturnAnswer a = counter::giveBack(db_, bookNo, QDate::currentDate());
    const std::optional<lending::BookReturn>& back = a.back;
    if (!back) {
        if (a.bookKnown) refuse(txtbook, tr("此书未被借出！按 F2 借书"));
        else if (!takeReader(a.cardScanned)) refuse(txtbook, noBookText(bookNo));
        return;
    }
    const lending::Loan* loan = &back->loan;
    const int late = loan->overdueDays(QDate::currentDate());
    QString text = tr("已归还%1（读者：%2）").arg(bookTitle(loan->title), loan->readerName);
    if (late > 0) text += tr("，逾期 %1 天").arg(late);
    // The panel shows whose book came back: the next F2 loan goes to the
    // person standing at the desk, never to the reader shown before.
    const bool another = !reader_ || reader_->no != loan->readerNo;
    showReader(a.reader);
    if (another) txtreader->setText(a.reader ? a.reader->no : QString());
    showBook(a.details);
    // A return that could not update the book's or the reader's row (gone
    // from the file) stands, and the line says what is left to mend.
    // A copy kept for a hold is news the librarian must act on: said with the warning tone.
    bool alert = false;
    if (back->facts.trap) {
        text += tr("。") + holds::trapText(*back->facts.trap);
        alert = true;
    }
    if (const QStringList missed = unfinishedReturn(back->facts, loan->bookNo, loan->readerNo); !missed.isEmpty()) {
        text += tr("。") + missed.join(QString()) + tr("用 lendra-admin check 可以查看其余不一致的地方。");
        alert = true;
    }
    if (alert) lblstatus->refuse(text);
    else status(text);
    txtbook->clear();
    txtbook->setFocus();
}

void frmdesk::placeHold(const QString& bookNo)
{
    if (!reader_) {
        if (switchToReader(bookNo)) return;
        refuse(txtbook, lending::bookExists(db_, bookNo) ? tr("请先输入读者编号！扫描读者证，再扫描要预约的书")
                                                         : noBookText(bookNo));
        return;
    }
    // Every refusal of the library says why, and nothing is written then.
    const holds::PlaceResult r = holds::place(db_, reader_->no, bookNo);
    switch (r.outcome) {
    case holds::PlaceOutcome::Placed:
        break;
    case holds::PlaceOutcome::NoReader:
        // Deleted since it was shown; said as a loan would say it.
        showReader(std::nullopt);
        refuse(txtbook, noReaderSaid() + tr("该读者已被删除，请重新扫描读者证"));
        return;
    case holds::PlaceOutcome::NoBook:
        // The next reader's card scanned where a book was expected.
        if (switchToReader(bookNo)) return;
        refuse(txtbook, noBookText(bookNo));
        return;
    case holds::PlaceOutcome::OnShelf:
        refuse(txtbook, r.message + tr("，按 F2 借书"));
        return;
    case holds::PlaceOutcome::OnLoan:
    case holds::PlaceOutcome::AlreadyHeld:
    case holds::PlaceOutcome::LimitReached:
    case holds::PlaceOutcome::MayNotBorrow:
        refuse(txtbook, r.message);
        return;
    }
    showBook(counter::details(db_, bookNo));
    status(r.message);
    txtbook->clear();
    txtbook->setFocus();
}

void frmdesk::holdHit()
{
    const int row = lstfind->chosenRow();
    if (row < 0 || row >= hits_->rowCount()) {
        refuse(txtfind, tr("请先查找图书，在查找结果中选中要预约的书"));
        return;
    }
    const QString no = hits_->row(row).texts.value(0);
    txtbook->setText(no);
    placeHold(no);
    if (!values::trimSpaces(txtfind->text()).isEmpty()) find();
}

qint64 frmdesk::currentLoan() const
{
    const int row = gridloans->chosenRow();
    return row >= 0 ? loans_->row(row).key : 0;
}

void frmdesk::renewCurrent()
{
    // Whatever happens, the next scan finds the cursor in 图书编号: an Enter
    // left on 续借 would renew again instead of taking the scan.
    struct Back {
        frmdesk* d;
        ~Back() { d->txtbook->setFocus(); }
    } back{this};
    const qint64 loanNo = currentLoan();
    if (!loanNo) {
        refuse(txtbook, tr("请先在借阅列表中选中要续借的书！"));
        return;
    }
    lending::RenewResult r;
    // A loan gone meanwhile shows its description; the list is read again either way.
    const bool ran = guarded([&] { r = lending::renew(db_, loanNo, QDate::currentDate()); });
    if (!ran) {
        refreshReader();
        return;
    }
    using lending::RenewOutcome;
    switch (r.outcome) {
    case RenewOutcome::Overdue:
        refuse(txtbook, tr("此书已逾期，请先还书！按 F3 还书"));
        return;
    case RenewOutcome::NoReader:
        refuse(txtbook, noReaderSaid());
        return;
    case RenewOutcome::NoCategory:
        refuse(txtbook, tr("该读者的读者类别不存在，无法续借！请先在读者信息中改正该读者的读者类别"));
        return;
    case RenewOutcome::LimitReached:
        refuse(txtbook, lending::limitText(r));
        return;
    case RenewOutcome::NothingToGain:
        status(tr("%1的应还日期已是 %2，无需续借").arg(bookTitle(r.loan.title), values::formatDate(r.loan.due)));
        return;
    case RenewOutcome::Renewed:
        break;
    }
    refreshReader(loanNo);
    status(tr("已续借%1，新的应还日期 %2").arg(bookTitle(r.loan.title), values::formatDate(r.due)));
}

void frmdesk::find()
{
    findTimer_->stop();
    const std::vector<search::BookHit> hits = search::booksContaining(db_, txtfind->text());
    std::vector<TextRows::Row> rows;
    rows.reserve(hits.size());
    for (const search::BookHit& h : hits)
        rows.push_back({{h.no, h.title, h.author,
                         h.withdrawn ? tr("已注销") : h.lent == u"是"_data ? tr("已借出") : tr("在架")}});
    hits_->setRows(std::move(rows));
    // Chosen, not made current: the typing goes on in the search box.
    lstfind->chooseRow(hits.empty() ? -1 : 0);
}

void frmdesk::findNow()
{
    find();
    if (hits_->rowCount() == 0) {
        if (!values::trimSpaces(txtfind->text()).isEmpty())
            refuse(txtfind, tr("没有书名、作者或编号含有“%1”的图书").arg(values::trimSpaces(txtfind->text())));
        return;
    }
    takeHit(std::max(0, lstfind->chosenRow()));
}

void frmdesk::takeHit(int row)
{
    if (row < 0 || row >= hits_->rowCount()) return;
    txtbook->setText(hits_->row(row).texts.value(0));
    txtbook->setFocus();
    scanBook();
}
