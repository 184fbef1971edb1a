/*
 * Looks a book up in other libraries' catalogues by ISBN or title, fills a form from the record
 * picked and saves it as a book of this library. startSearch() runs the search in a thread,
 * showOutcome() takes the results back in the window's thread and pick() copies one into the
 * boxes. save() stores a book from the boxes, addCopy() adds one to the title in chosen_, and both
 * set saved_, which printLabel() needs. matches_ and ownTitles_ run parallel to the rows of List1
 * and List2.
 */
#include "frmcatalogue.h"
#include "records.h"
#include "bookdetails.h"
#include "cataloguing.h"
#include "cattargets.h"
#include "collection.h"
#include "isbn.h"
#include "labels.h"
#include "lending.h"
#include "labelsettings.h"
#include "labelsource.h"
#include "messages.h"
#include "module1.h"
#include "printersetup.h"
#include "rowrules.h"
#include "scanbox.h"
#include "statusline.h"
#include "titles.h"
#include "values.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include "datatext.h"

using namespace Qt::StringLiterals;

// One search, shared by the window and its thread and kept alive by whichever holds it longer.
// Once the thread has started it reads targets and query and writes outcome or failure; the window
// reads those two only after the thread has finished. Until then it touches nothing but cancel,
// which is atomic for that reason.
struct frmcatalogue::Search {
    std::vector<z3950::Target> targets;
    z3950::Query query;
    std::atomic_bool cancel{false};
    z3950::Outcome outcome;
    QString failure; // an unexpected failure of the search itself
};

frmcatalogue::frmcatalogue() : Screen(u"frmcatalogue"_s, tr("编目"))
{
    setDesign(12600, 8400, Placement::Centred, true);
    if (!Module1::may(rights::Action::Catalogue)) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::Catalogue), msg::Title::Default);
        refuseOpening();
    }
    Text1 = textBox(u"Text1"_s);
    Command1 = pushButton(u"Command1"_s, tr("检索"));
    Command1->setDefault(true);
    Command2 = pushButton(u"Command2"_s, tr("停止检索"));
    Command2->setEnabled(false);
    Label2 = new StatusLine(u"Label2"_s, tr("检索结果"));
    Label2->setWordWrap(true);
    List1 = new QListWidget;
    List1->setObjectName(u"List1"_s);
    List1->setAccessibleName(tr("找到的书目"));

    Text2 = textBox(u"Text2"_s);
    Text3 = textBox(u"Text3"_s);
    Text4 = textBox(u"Text4"_s);
    Text5 = textBox(u"Text5"_s);
    Text6 = textBox(u"Text6"_s);
    Text7 = textBox(u"Text7"_s);
    Text8 = textBox(u"Text8"_s);
    Text9 = textBox(u"Text9"_s);
    Text10 = textBox(u"Text10"_s);
    Combo1 = new QComboBox;
    Combo1->setObjectName(u"Combo1"_s);
    Text11 = textBox(u"Text11"_s);
    Label14 = new StatusLine(u"Label14"_s, tr("已有的复本"));
    Label14->setWordWrap(true);
    Command3 = pushButton(u"Command3"_s, tr("保存"));
    Command4 = pushButton(u"Command4"_s, tr("打印书标"));
    Command4->setEnabled(false);
    Command5 = pushButton(u"Command5"_s, tr("关闭"));
    List2 = new QListWidget;
    List2->setObjectName(u"List2"_s);
    List2->setAccessibleName(tr("本馆书目"));
    List3 = new QListWidget;
    List3->setObjectName(u"List3"_s);
    List3->setAccessibleName(tr("书目的各册"));
    Command6 = pushButton(u"Command6"_s, tr("添加复本"));
    Command6->setEnabled(false);
    Command6->setToolTip(tr("把“图书编号”中的编号作为所选书目的又一册"));

    auto* top = new QHBoxLayout;
    top->addWidget(buddyLabel(u"Label1"_s, tr("ISBN 或书名"), Text1));
    top->addWidget(Text1, 1);
    top->addWidget(Command1);
    top->addWidget(Command2);

    auto* Frame1 = frame(u"Frame1"_s, tr("图书"));
    auto* form = twoColumnForm({{u"Label3"_s, tr("书名"), Text2, 0, 0, 2},
                                {u"Label4"_s, tr("作者"), Text3, 1, 0},
                                {u"Label5"_s, tr("出版社"), Text4, 1, 1},
                                {u"Label6"_s, tr("出版日期"), Text5, 2, 0},
                                {u"Label7"_s, u"ISBN"_s, Text6, 2, 1},
                                {u"Label8"_s, tr("索书号"), Text7, 3, 0},
                                {u"Label9"_s, tr("价格"), Text8, 3, 1},
                                {u"Label10"_s, tr("页数"), Text9, 4, 0},
                                {u"Label11"_s, tr("备注"), Text10, 4, 1},
                                {u"Label12"_s, tr("类别"), Combo1, 5, 0},
                                {u"Label13"_s, tr("图书编号"), Text11, 5, 1}},
                               Frame1);
    (void)form;

    auto* Frame2 = frame(u"Frame2"_s, tr("本馆书目"));
    auto* own = new QGridLayout(Frame2);
    own->addWidget(buddyLabel(u"Label15"_s, tr("书目"), List2), 0, 0);
    own->addWidget(buddyLabel(u"Label16"_s, tr("各册"), List3), 0, 1);
    own->addWidget(List2, 1, 0);
    own->addWidget(List3, 1, 1);
    own->addWidget(Command6, 2, 1, Qt::AlignRight);

    auto* lists = new QHBoxLayout;
    lists->addWidget(List1, 3);
    lists->addWidget(Frame2, 2);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(Label2);
    v->addLayout(lists, 1);
    v->addWidget(Frame1);
    v->addWidget(Label14);
    v->addLayout(centredRow({Command3, Command4, Command5}));
    tabChain({Text1, Command1, Command2, List1, List2, List3, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9,
              Text10, Combo1, Text11, Command6, Command3, Command4, Command5});
    setCancelButton(Command5);
    Text1->setFocus();

    // A scanner types into the ISBN box, and the next ISBN may come right
    // after a save: the screen answers on its line, never in a box.
    scanbox::take(Text1, Label2, [this] { startSearch(); });
    connect(Command1, &QPushButton::clicked, this, [this] { scanbox::inlined(Label2, [this] { startSearch(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { cancelSearch(); });
    connect(List1, &QListWidget::currentRowChanged, this, [this](int row) { pick(row); });
    // editingFinished comes from the user leaving the box or pressing Enter, not from setText(),
    // so filling Text7 in pick() or chooseTitle() does not run this.
    connect(Text7, &QLineEdit::editingFinished, this, [this] {
        scanbox::inlined(Label2, [this] {
            proposeCategory();
            // A 分类号 alone: the 种次号 is taken when the title is saved.
            if (collection::wantsSeq(Text7->text()))
                Label2->say(tr("保存时给新书目分配本类下一个种次号（现在是 %1）。").arg(
                    collection::nextCallNumber(Module1::db_conn, Text7->text())));
        });
    });
    for (QLineEdit* e : {Text2, Text6})
        connect(e, &QLineEdit::editingFinished, this, [this] { scanbox::inlined(Label14, [this] { warnCopies(); }); });
    // This signal also comes when the program changes the index, so a category set by
    // proposeCategory() brings a new book number with it. Setting the index the box already has
    // signals nothing, and the number stays.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { scanbox::inlined(Label2, [this] { proposeNumber(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { scanbox::inlined(Label2, [this] { save(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { scanbox::inlined(Label2, [this] { printLabel(); }); });
    // Changes made by the program signal here as well, which is why findOwnTitles() and
    // warnCopies() block List2 while they work on it.
    connect(List2, &QListWidget::currentRowChanged, this,
            [this](int row) { scanbox::inlined(Label2, [this, row] { chooseTitle(row); }); });
    connect(Command6, &QPushButton::clicked, this, [this] { scanbox::inlined(Label2, [this] { addCopy(); }); });
    connect(Command5, &QPushButton::clicked, this, &QWidget::close);
}

frmcatalogue::~frmcatalogue()
{
    if (worker_) {
        // The window thread never waits for a search: cancelled, it kills its
        // search processes at once, and its thread deletes itself when done
        // (what it shares lives on in the thread's own reference).
        search_->cancel = true;
        // Only the link to this window is cut, so that showOutcome() is not called for it any
        // more; the link made next has the thread itself as receiver.
        disconnect(worker_, nullptr, this, nullptr);
        connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
        // Covers a thread that ended before the link above was made: its finished signal has
        // passed and would not come again. Should both happen, the object is still deleted once.
        if (worker_->isFinished()) worker_->deleteLater();
        worker_ = nullptr;
    }
}

void frmcatalogue::opening()
{
    // The first item added to an empty box becomes current and would signal at once. The block
    // lasts to the end of the function, so the choice made by proposeCategory() is silent too and
    // the number has to be asked for explicitly, once, for the final category.
    const QSignalBlocker quiet(Combo1);
    Combo1->addItems(records::bookCategoryNames(Module1::db_conn));
    // No call number yet: the category used last, if it is still there.
    proposeCategory();
    proposeNumber();
}

void frmcatalogue::proposeCategory()
{
    // The names now in the box go along with the call number, so that the proposal can be one that
    // findText() finds. An empty answer leaves the current category alone.
    QStringList names;
    for (int i = 0; i < Combo1->count(); ++i) names << Combo1->itemText(i);
    const QString category = cataloguing::proposedCategory(Module1::db_conn, Text7->text(), names);
    if (!category.isEmpty()) Combo1->setCurrentIndex(Combo1->findText(category));
}

// Filled boxes are no sign of unsaved work here, as save() leaves them filled for the next copy.
bool frmcatalogue::hasUnsavedChanges() const { return false; }

void frmcatalogue::proposeNumber()
{
    const QString category = Combo1->currentText();
    if (category.isEmpty()) return;
    // Replaces whatever stands in Text11, a number typed by hand included. This happens on a
    // change of category, after a save or an added copy, and when save() meets a number already
    // taken.
    Text11->setText(cataloguing::nextNumber(Module1::db_conn, category));
}

void frmcatalogue::startSearch()
{
    // A scan into Text1 gets here even while Command1 is disabled, so a running search has to be
    // tested for. showOutcome() clears worker_ and so opens the way again.
    if (worker_) return;
    const QString typed = Text1->text().trimmed();
    if (typed.isEmpty()) {
        msg::warning(tr("请扫描或输入 ISBN，或者输入书名的开头"));
        Text1->setFocus();
        return;
    }
    z3950::Query q;
    // Digits (and hyphens, spaces, X) are an ISBN; anything else a title.
    static const QRegularExpression isbnLike(u"^[0-9Xx\\- ]+$"_s);
    // The characters alone decide, and there is no way back to a title search: 1984 goes to
    // isbn::parse(), while 1984年 is searched as a title.
    if (isbnLike.match(typed).hasMatch()) {
        const isbn::Result r = isbn::parse(typed);
        if (!r.ok()) {
            msg::warning(isbn::message(r));
            Text1->setFocus();
            Text1->selectAll();
            return;
        }
        q.isbn = r.isbn13;
    } else {
        q.title = typed;
    }
    // Runs before the targets are looked at, so the library's own titles are listed even when no
    // target is set up. One of the two arguments is empty.
    findOwnTitles(q.isbn, q.title);
    // When haveTargets_ is set, targets_ is used in place of the stored settings.
    std::vector<z3950::Target> targets = haveTargets_ ? targets_ : cattargets::load(Module1::db_conn);
    if (targets.empty()) {
        msg::warning(tr("还没有设置检索目标：请在 工具 → 系统设置 的“编目目标”中写上其他图书馆的 Z39.50 或 SRU 服务器（主机:端口/数据库 语法 格式 编码，用“;”隔开）。"));
        return;
    }
    // Each run gets a fresh object, so a cancel flag raised for an earlier search cannot stop this
    // one.
    search_ = std::make_shared<Search>();
    search_->targets = std::move(targets);
    search_->query = q;
    // A row of List1 is an index into matches_, so the two are emptied together; pick() and save()
    // both rely on that.
    matches_.clear();
    List1->clear();
    Label2->say(tr("正在检索 %1 个目标…").arg(search_->targets.size()));
    Command1->setEnabled(false);
    Command2->setEnabled(true);
    // The thread captures this copy of the pointer and nothing of the window, so it can go on
    // after the window is gone.
    std::shared_ptr<Search> s = search_;
    worker_ = QThread::create([s] {
        // An exception that left the thread's function would end the program; kept as text, it is
        // shown by showOutcome().
        try {
            s->outcome = z3950::search(s->targets, s->query, kTimeoutMs, &s->cancel);
        } catch (const std::exception& e) {
            s->failure = QString::fromUtf8(e.what());
        }
    });
    // With the window as context the handler runs in the window's thread, where widgets may be
    // touched. It is linked before start(), so that even a search that ends at once is noticed.
    connect(worker_, &QThread::finished, this, [this] { showOutcome(); });
    worker_->start();
}

void frmcatalogue::cancelSearch()
{
    // Only raises the flag. The buttons and worker_ are put back by showOutcome(), which runs for
    // a stopped search too. Between searches search_ is null, since showOutcome() moves it away.
    if (search_) search_->cancel = true;
}

void frmcatalogue::showOutcome()
{
    // finished is emitted shortly before the thread has really ended, and deleting a QThread that
    // still runs aborts the program; wait() closes that gap.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    Command1->setEnabled(true);
    Command2->setEnabled(false);
    const std::shared_ptr<Search> s = std::move(search_);
    if (!s->failure.isEmpty()) {
        Label2->refuse(s->failure);
        emit searchFinished();
        return;
    }
    matches_ = std::move(s->outcome.matches);
    QStringList problems;
    for (const z3950::TargetOutcome& t : s->outcome.targets)
        if (!t.error.isEmpty()) problems << t.error;
    for (const z3950::Match& m : matches_) {
        const marc::Book& b = m.book;
        // Empty parts are left out, so no separator stands alone: a title with only the date
        // 2019-05-01 reads “title / 2019”, followed by the target in brackets.
        QStringList parts{b.title};
        for (const QString& p : {b.author, b.publisher, b.date.left(4), b.isbn})
            if (!p.isEmpty()) parts << p;
        List1->addItem(parts.join(u" / "_s) + tr("（") + m.target + tr("）"));
    }
    QString text = s->outcome.cancelled ? tr("检索已停止。")
                   : matches_.empty()   ? tr("没有找到。")
                                        : tr("找到 %1 条书目，选一条填入下面。").arg(matches_.size());
    if (!problems.isEmpty()) text += u" "_s + problems.join(u" "_s);
    // A target that failed does not spoil what the others found: with three matches and one error
    // the line is ordinary news with the error added. It is a refusal only when nothing was found
    // and some target reported an error.
    if (matches_.empty() && !problems.isEmpty()) Label2->refuse(text);
    else Label2->say(text);
    if (!matches_.empty()) {
        List1->setFocus();
        // Making the first row current runs pick(), so the first match is in the form without a
        // click.
        List1->setCurrentRow(0);
    } else {
        Text1->setFocus();
        Text1->selectAll();
    }
    emit searchFinished();
}

void frmcatalogue::pick(int row)
{
    // Row -1 means that no row is current.
    if (row < 0 || row >= int(matches_.size())) return;
    const marc::Book& b = matches_[size_t(row)].book;
    Text2->setText(b.title);
    Text3->setText(b.author);
    Text4->setText(b.publisher);
    Text5->setText(b.date);
    Text6->setText(b.isbn);
    Text7->setText(b.callNumber);
    Text8->setText(b.price);
    // Filling the boxes did not signal that editing is finished, so the two follow-ups are called
    // here. They come last because they read Text7, and Text2 and Text6.
    scanbox::inlined(Label2, [this] { proposeCategory(); });
    scanbox::inlined(Label14, [this] { warnCopies(); });
}

void frmcatalogue::warnCopies()
{
    // An ISBN that does not parse counts as none, and the search goes by the title alone.
    const isbn::Result r = isbn::parse(Text6->text());
    const QString isbn13 = r.ok() ? r.isbn13 : QString();
    const QString title = values::trimSpaces(Text2->text());
    const bookdetails::Copies c = bookdetails::copiesOf(Module1::db_conn, isbn13, title);
    if (c.empty()) {
        Label14->clearStatus();
        return;
    }
    // Names at most five numbers and then the total: seven copies give five numbers and “等 7 本”.
    const auto some = [](const QStringList& nos) {
        return nos.mid(0, 5).join(tr("、")) + (nos.size() > 5 ? tr(" 等 %1 本").arg(nos.size()) : QString());
    };
    QStringList parts;
    if (!c.byIsbn.isEmpty()) parts << tr("ISBN %1 已有书籍 %2").arg(isbn13, some(c.byIsbn));
    if (!c.byTitle.isEmpty()) parts << tr("书名“%1”已有书籍 %2").arg(title, some(c.byTitle));
    // The title of that book (the one with the ISBN first) is offered:
    // 添加复本 makes the number in 图书编号 one more copy of it.
    Connection& db = Module1::db_conn;
    // 0 means that there is no title to offer, and the message then leaves 添加复本 out. The return on
    // c.empty() above has to stay ahead of front(), which needs an entry.
    const qint64 offered = titles::available(db) ? titles::titleOf(db, (c.byIsbn.isEmpty() ? c.byTitle : c.byIsbn).front()) : 0;
    if (offered == 0) {
        Label14->refuse(parts.join(tr("；")) + tr("（也许是同一种书的另一册）"));
        return;
    }
    // addCopy() goes by chosen_ and not by the row of List2, so a title that is not in that list
    // can be offered as well; the list then shows no current row.
    if (offered != chosen_) {
        chosen_ = offered;
        // Shown as chosen among the library's titles, the fields left as they are.
        const QSignalBlocker quiet(List2);
        const auto at = std::find(ownTitles_.begin(), ownTitles_.end(), offered);
        List2->setCurrentRow(at == ownTitles_.end() ? -1 : int(at - ownTitles_.begin()));
        showCopies();
    }
    Label14->refuse(parts.join(tr("；")) + tr("（也许是同一种书的另一册：按“添加复本”，把“图书编号”中的编号登记为书目 %1 的又一册）").arg(offered));
}

void frmcatalogue::save()
{
    Connection& db = Module1::db_conn;
    // The box for each column of 书籍信息, in the same order as typed below. The category, the
    // registration date and the fixed 否 have none, so a refusal in column 3 leads to Text3 while
    // one in column 6 only shows its message.
    QLineEdit* const byColumn[] = {Text11, Text2, nullptr, Text3, Text4, Text5, nullptr, nullptr};
    const QString today = values::formatDate(QDate::currentDate());
    const QStringList typed{Text11->text(), Text2->text(), Combo1->currentText(), Text3->text(),
                            Text4->text(),  Text5->text(), today,                u"否"_data};
    if (values::trimSpaces(Combo1->currentText()).isEmpty()) {
        msg::warning(tr("请选择图书种类"));
        Combo1->setFocus();
        return;
    }
    rowrules::Lookups lookups;
    lookups.keyExists = [&db](const QString& no) {
        return lending::bookExists(db, no);
    };
    const rowrules::Checked c = rowrules::check(u"书籍信息"_data, typed, lookups);
    if (c.refusal) {
        msg::warning(c.refusal->kind == rowrules::Kind::Duplicate ? tr("图书编号重复！") : c.refusal->message);
        QLineEdit* box = c.refusal->column >= 0 && c.refusal->column < 8 ? byColumn[c.refusal->column] : nullptr;
        if (box) box->setFocus();
        // A number already taken is replaced by a new proposal, so that 保存 can simply be pressed
        // again.
        if (c.refusal->kind == rowrules::Kind::Duplicate) proposeNumber();
        return;
    }
    bookdetails::Details d;
    QString field;
    // Both checks are done before anything is written, so a bad price or ISBN does not leave a
    // book stored without its details.
    const QString why = bookdetails::check({Text6->text(), Text7->text(), Text8->text(), Text9->text(), Text10->text()}, d, &field);
    if (!why.isEmpty()) {
        msg::warning(why);
        // The name of the refused field picks the box; a name not listed here leads to the note in
        // Text10.
        QLineEdit* box = field == u"ISBN" ? Text6 : field == u"页数"_data ? Text9 : field == u"索书号"_data ? Text7
                         : field == u"价格"_data ? Text8 : Text10;
        box->setFocus();
        box->selectAll();
        return;
    }
    const QString bookNo = c.values.at(0).toString();
    books::Extra extra;
    extra.details = d;
    // The 中图法 class the picked record names, while its call number stands.
    if (const int at = List1->currentRow(); at >= 0 && at < int(matches_.size()) && matches_[size_t(at)].book.callNumber == Text7->text())
        extra.classNumber = matches_[size_t(at)].book.classNumber;
    // extra.title is not set here, unlike in addCopy(): which title the book belongs to is settled
    // by the save, and the returned id becomes the chosen title.
    chosen_ = cataloguing::save(db, c.values, extra);
    // A 分类号 alone was given its 种次号 by the save: the box shows the whole number.
    const std::optional<titles::Title> t = titles::load(db, chosen_);
    // Both conditions are needed: a stored call number that differs although the typed one was
    // complete is neither put into the box nor reported.
    const bool numbered = t && t->callNumber != d.callNumber && collection::wantsSeq(d.callNumber);
    if (numbered) Text7->setText(t->callNumber);
    showCopies();
    // Kept apart from Text11, which proposeNumber() overwrites a few lines on; the label is
    // printed for this number.
    saved_ = bookNo;
    Command4->setEnabled(true);
    Command4->setToolTip(tr("打印图书 %1 的书标").arg(bookNo));
    Label2->say(tr("添加书籍信息成功！已保存图书 %1“%2”。").arg(bookNo, c.values.at(1).toString()) +
                (numbered ? tr("索书号 %1。").arg(t->callNumber) : QString()));
    proposeNumber();
    warnCopies(); // the fields stay for the next copy: this one is among them now
    Text1->setFocus();
    Text1->selectAll();
}

void frmcatalogue::findOwnTitles(const QString& isbn13, const QString& text)
{
    const QSignalBlocker quiet(List2);
    List2->clear();
    ownTitles_.clear();
    // At most 50 titles are shown, in the order titles::list() gives them. Ids and rows are added
    // in pairs, so ownTitles_[3] belongs to the fourth row.
    constexpr size_t kShown = 50;
    for (const titles::Listed& l : titles::list(Module1::db_conn, isbn13, text)) {
        if (ownTitles_.size() == kShown) break;
        QStringList parts{l.t.title};
        for (const QString& p : {l.t.author, l.t.publisher, l.t.isbn})
            if (!p.isEmpty()) parts << p;
        List2->addItem(tr("%1　%2（%3 册）").arg(l.t.id).arg(parts.join(u" / "_s)).arg(l.counts.copies));
        ownTitles_.push_back(l.t.id);
    }
}

void frmcatalogue::chooseTitle(int row)
{
    if (row < 0 || row >= int(ownTitles_.size())) return;
    const std::optional<titles::Title> t = titles::load(Module1::db_conn, ownTitles_[size_t(row)]);
    // The title may be gone since the list was made; the boxes and chosen_ then stay as they are.
    if (!t) return;
    chosen_ = t->id;
    // The title's fields for the next copy; price, note and number stay the copy's own.
    Text2->setText(t->title);
    Text3->setText(t->author);
    Text4->setText(t->publisher);
    Text6->setText(t->isbn);
    Text7->setText(t->callNumber);
    // A page count of 0 stands for unknown and gives an empty box, not a 0.
    Text9->setText(t->pages > 0 ? QString::number(t->pages) : QString());
    showCopies();
}

void frmcatalogue::showCopies()
{
    List3->clear();
    // Everything here follows from chosen_, so this has to be called after each change to it. With
    // 0, no title, the list stays empty and 添加复本 is off.
    Command6->setEnabled(chosen_ != 0);
    if (chosen_ == 0) return;
    // Withdrawn is tested first, so a withdrawn copy shows 已注销 whatever its loan mark says.
    for (const titles::Copy& c : titles::copiesOf(Module1::db_conn, chosen_))
        List3->addItem(c.no + tr("　") + (c.withdrawn ? tr("已注销") : c.onLoan == u"是"_data ? tr("借出") : tr("在架")));
}

void frmcatalogue::addCopy()
{
    if (chosen_ == 0) return;
    Connection& db = Module1::db_conn;
    // Read afresh, as it may have been deleted since it was chosen. Title, author and publisher of
    // the copy come from here, so changes typed into Text2 to Text4 do not reach it.
    const std::optional<titles::Title> t = titles::load(db, chosen_);
    if (!t) {
        Label2->refuse(tr("书目 %1 已不存在。").arg(chosen_));
        chosen_ = 0;
        showCopies();
        return;
    }
    // A scanned number answers inline: no box, and the next scan is taken.
    const QString today = values::formatDate(QDate::currentDate());
    // A typed date goes first. Without one a year of four characters gives its first of January,
    // 2008 becoming 2008-01-01; a year such as 199? turns into 0 in toInt() and so falls back to
    // today.
    const QString published = values::trimSpaces(Text5->text()).isEmpty()
                                  ? (t->year.size() == 4 && t->year.toInt() > 0 ? t->year + u"-01-01"_s : today)
                                  : Text5->text();
    const QStringList typed{Text11->text(), t->title, Combo1->currentText(), t->author, t->publisher, published, today, u"否"_data};
    rowrules::Lookups lookups;
    lookups.keyExists = [&db](const QString& no) { return lending::bookExists(db, no); };
    if (values::trimSpaces(Combo1->currentText()).isEmpty()) {
        Label2->refuse(tr("请选择图书种类"));
        Combo1->setFocus();
        return;
    }
    const rowrules::Checked c = rowrules::check(u"书籍信息"_data, typed, lookups);
    if (c.refusal) {
        Label2->refuse(c.refusal->kind == rowrules::Kind::Duplicate ? tr("图书编号“%1”重复！").arg(values::trimSpaces(Text11->text()))
                                                                    : c.refusal->message);
        Text11->setFocus();
        Text11->selectAll();
        return;
    }
    bookdetails::Details d;
    QString field;
    // Only the price and the note are taken from the boxes for a copy; ISBN, call number and pages
    // are passed empty, so what stands in their boxes cannot cause a refusal.
    if (const QString why = bookdetails::check({{}, {}, Text8->text(), {}, Text10->text()}, d, &field); !why.isEmpty()) {
        Label2->refuse(why);
        return;
    }
    books::Extra extra;
    // Setting the title is what ties the new book to chosen_.
    extra.title = chosen_;
    extra.details.price = d.price;
    extra.details.note = d.note;
    const QString bookNo = c.values.at(0).toString();
    cataloguing::save(db, c.values, extra);
    saved_ = bookNo;
    Command4->setEnabled(true);
    Command4->setToolTip(tr("打印图书 %1 的书标").arg(bookNo));
    showCopies();
    // The id goes in first, then the texts in one call: they are placed in a single pass, so a
    // title that contains %3 is not taken for a place to fill.
    Label2->say(tr("已为书目 %1“%2”添加复本 %3（%4）。").arg(chosen_).arg(t->title, bookNo, titles::copiesLine(db, bookNo)));
    proposeNumber();
    Text11->setFocus();
    // The proposed number is selected, so the next scan replaces it instead of being added to it.
    Text11->selectAll();
}

void frmcatalogue::printLabel()
{
    if (saved_.isEmpty()) return;
    Connection& db = Module1::db_conn;
    // The sheet and the cell the labels screen would go on with, so a sheet
    // fed again label by label is used cell after cell.
    const labelsettings::Resumed at = labelsettings::resume(db, false);
    labelsource::Choice choice;
    choice.numbers = {saved_};
    const labelsource::Selection sel = labelsource::books(db, choice, labelsettings::libraryName(db));
    // Tested before the printer is asked for: one label that does not fit stops the job with
    // nothing printed.
    if (const QStringList bad = labels::refusals(at.sheet, sel.labels); !bad.isEmpty()) {
        msg::warning(tr("书标无法印在标签纸“%1”上：\n").arg(at.sheet.name) + bad.join(u'\n'));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(tr("书标 ") + saved_);
    printer.setFullPage(true);
    labels::setUpPage(printer, at.sheet);
    if (!printersetup::ask(printer, this, tr("打印书标"))) return;
    // Set again because the printer has been through ask(), where its settings can change; full
    // page counts positions from the edge of the paper, not from the margins.
    printer.setFullPage(true);
    try {
        // Hands out one label per call and returns false when none is left. The counter lives in
        // the lambda, while sel is held by reference and has to outlast the call.
        labels::paint(printer, at.sheet, at.start, [&sel, i = size_t(0)](labels::Label& l) mutable {
            if (i >= sel.labels.size()) return false;
            l = sel.labels[i++];
            return true;
        });
    } catch (...) {
        // Gives the job up rather than letting it end as a finished one; the exception then goes
        // on to the caller.
        printer.abort();
        throw;
    }
    // Cells count from 1, and this is the one after the label just printed: on a sheet of 24, 7
    // leads to 8, and 24 leads to 24 % 24 + 1 = 1, a new sheet. An exception in painting skips
    // this, so the position is not used up.
    labelsettings::saveLast(db, false, {at.sheet.name, at.start % at.sheet.cells() + 1});
    Label2->say(tr("已把图书 %1 的书标送到打印机（标签纸“%2”第 %3 个位置）。").arg(saved_, at.sheet.name).arg(at.start));
}
