/*
 * Lists groups of catalogue titles that may be one book in a tree and lets the user merge a group
 * or keep it apart. Top-level rows stand in the order of sets_, so the index of a row is also the
 * index of its group, and reload rebuilds both together. The write paths read the current item
 * through currentSet, pass the ids of the group on, and then reload so that the tree shows what
 * the library now holds.
 */
#include "frmmergetitles.h"
#include "cataloguing.h"
#include "rights.h"
#include "messages.h"
#include "module1.h"
#include "statusline.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmmergetitles::frmmergetitles() : Screen(u"frmmergetitles"_s, tr("合并书目"))
{
    setDesign(11400, 7200, Placement::Centred, true);
    if (!Module1::may(rights::Action::MergeTitles)) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::MergeTitles), msg::Title::Default);
        refuseOpening();
    }
    Tree1 = new QTreeWidget;
    Tree1->setObjectName(u"Tree1"_s);
    Tree1->setAccessibleName(tr("可能是同一种书的书目"));
    Tree1->setHeaderLabels({tr("书目编号"), tr("书名"), tr("作者"), tr("出版社"), u"ISBN"_s, tr("册数")});
    Tree1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Label1 = new StatusLine(u"Label1"_s, tr("合并结果"));
    Label1->setWordWrap(true);
    Command1 = pushButton(u"Command1"_s, tr("合并"));
    Command1->setToolTip(tr("把这一组其他书目的各册归入选中的书目（未选时归入第一个）"));
    Command2 = pushButton(u"Command2"_s, tr("保持分开"));
    Command3 = pushButton(u"Command3"_s, tr("关闭"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(buddyLabel(u"Label2"_s, tr("可能是同一种书的书目（每组一行，展开看各书目）"), Tree1));
    v->addWidget(Tree1, 1);
    v->addWidget(Label1);
    v->addLayout(centredRow({Command1, Command2, Command3}));
    tabChain({Tree1, Command1, Command2, Command3});
    setCancelButton(Command3);
    onClick(Command1, [this] { mergeNow(); });
    onClick(Command2, [this] { keepApartNow(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
}

void frmmergetitles::opening() { reload(); }

void frmmergetitles::reload()
{
    sets_ = titles::review(Module1::db_conn);
    Tree1->clear();
    for (size_t i = 0; i < sets_.size(); ++i) {
        // front() needs a group with at least one title, which then labels the group. The last
        // column counts titles here, but copies in the child rows.
        auto* set = new QTreeWidgetItem(Tree1, {tr("第 %1 组").arg(i + 1), sets_[i].front().title,
                                                 sets_[i].front().author, {}, {}, tr("%1 个书目").arg(sets_[i].size())});
        for (const titles::Title& t : sets_[i]) {
            const titles::Counts c = titles::countsOf(Module1::db_conn, t.id);
            new QTreeWidgetItem(set, {QString::number(t.id), t.title, t.author, t.publisher, t.isbn, QString::number(c.copies)});
        }
        set->setExpanded(true);
    }
    // With no current item currentSet returns -1 and both writes return silently, so the first
    // group is made current.
    if (Tree1->topLevelItemCount() > 0) Tree1->setCurrentItem(Tree1->topLevelItem(0));
    Command1->setEnabled(!sets_.empty());
    Command2->setEnabled(!sets_.empty());
    if (sets_.empty()) Label1->say(tr("没有需要核对的书目。"));
}

int frmmergetitles::currentSet(qint64* kept) const
{
    const QTreeWidgetItem* item = Tree1->currentItem();
    if (!item) return -1;
    // A child row stands for its own title, a group row for the first title. On the third child of
    // the second group this returns 1 and sets kept to that child's id.
    const QTreeWidgetItem* top = item->parent() ? item->parent() : item;
    const int set = Tree1->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(top));
    if (set < 0 || set >= int(sets_.size())) return -1;
    if (kept) *kept = item->parent() ? item->text(0).toLongLong() : sets_[size_t(set)].front().id;
    return set;
}

void frmmergetitles::mergeNow()
{
    qint64 kept = 0;
    const int set = currentSet(&kept);
    if (set < 0) return;
    // The title that stays goes first: a group 5, 8, 9 with 8 chosen gives 8, 5, 9, and n below
    // becomes 2.
    std::vector<qint64> ids{kept};
    for (const titles::Title& t : sets_[size_t(set)])
        if (t.id != kept) ids.push_back(t.id);
    cataloguing::mergeTitles(Module1::db_conn, ids);
    const int n = int(ids.size()) - 1;
    // reload replaces sets_, so the message uses only n and kept. It is said afterwards because
    // reload writes to Label1 itself when no group is left.
    reload();
    Label1->say(tr("已把 %1 个书目的各册归入书目 %2。").arg(n).arg(kept));
}

void frmmergetitles::keepApartNow()
{
    const int set = currentSet();
    if (set < 0) return;
    std::vector<qint64> ids;
    for (const titles::Title& t : sets_[size_t(set)]) ids.push_back(t.id);
    cataloguing::keepTitlesApart(Module1::db_conn, ids);
    reload();
    Label1->say(tr("这一组书目保持分开，不再列出。"));
}
