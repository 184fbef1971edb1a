/*
 * Builds one grid row per entry of settings::known() and hides the kind of widget behind two
 * closures, text and show, so that loading, change detection and saving are the same loop over
 * controls_. opening() passes the stored values through show and keeps what text then returns in
 * loaded_. hasUnsavedChanges() and save() compare with it by index, so the two lists must keep the
 * same order. The catalogue list is edited in memory and reaches the database only through save().
 * testTarget() searches on a worker thread that shares just a probe object with the window.
 */
#include "frmsettings.h"
#include "connection.h"
#include "guard.h"
#include "messages.h"
#include "module1.h"
#include "settings.h"
#include "statusline.h"
#include "values.h"
#include "z3950.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include "datatext.h"

using namespace Qt::StringLiterals;

namespace {
bool isYesNo(const QString& name) { return name == settings::kOverdueBlocksLoans || name == settings::kWeekendsClosed; }
// A number setting must be named here to get a spin box, and in leastCount() as well when 0 is not
// a usable value. Names matched by no helper end up in a plain text box.
bool isCount(const QString& name)
{
    return name == settings::kMaxRenewals || name == settings::kHistoryDays || name == settings::kMaxHolds ||
           name == settings::kHoldDays;
}
// The least stored number a count reads as itself; below it, the default is what is used and shown.
int leastCount(const QString& name) { return name == settings::kMaxHolds || name == settings::kHoldDays ? 1 : 0; }

// The stored list, one catalogue a row (";" or line breaks between them).
QStringList targetLines(const QString& stored)
{
    QStringList out;
    // Blank pieces are dropped: "a; ;b" and "a\nb" both give the two rows a and b. The copy is
    // needed because replace() works in place.
    for (QString line : QString(stored).replace(u'\n', u';').split(u';')) {
        line = line.trimmed();
        if (!line.isEmpty()) out << line;
    }
    return out;
}
} // namespace

frmsettings::frmsettings() : Screen(u"frmsettings"_s, tr("系统设置"))
{
    // Tall enough that every row and the catalogue list keep their size.
    setDesign(8400, 9300, Placement::Centred, false);
    auto* grid = new QGridLayout;
    std::vector<QWidget*> order;
    // Object names are numbered from 1 in the order of settings::known(), so an entry inserted
    // there renames the widgets of those after it.
    int n = 0;
    for (const settings::Known& k : settings::known()) {
        ++n;
        const int row = n - 1;
        // The closures below capture the widget pointer, not c, because c is moved into controls_
        // at the end of the pass.
        Control c{k.name, nullptr, {}, {}};
        if (isYesNo(k.name)) {
            // The box says the setting's name; ticked is 是.
            QCheckBox* box = checkBox(u"Check%1"_s.arg(n), k.name);
            c.widget = box;
            c.text = [box] { return box->isChecked() ? u"是"_data : u"否"_data; };
            // Whatever is not 是, empty text included, shows as unticked. text then says 否, but
            // opening() takes that as the starting point, so an empty stored value is not
            // overwritten with 否 by itself.
            c.show = [box](const QString& v) { box->setChecked(values::trimSpaces(v) == u"是"_data); };
            grid->addWidget(box, row, 1);
        } else if (isCount(k.name)) {
            auto* spin = new QSpinBox;
            spin->setObjectName(u"Spin%1"_s.arg(n));
            // The upper bound is the largest qint16, the type show reads the stored text into.
            spin->setRange(0, 32767);
            if (k.name == settings::kHistoryDays) {
                // 0 stands for the empty setting: kept for ever.
                spin->setSpecialValueText(tr("一直保留"));
                spin->setSuffix(tr(" 天"));
                // A stored "0" and an empty text both show as 0 and read back as empty, so neither
                // counts as a change of the other.
                c.text = [spin] { return spin->value() == 0 ? QString() : QString::number(spin->value()); };
            } else {
                c.text = [spin] { return QString::number(spin->value()); };
            }
            const QString fallback = k.defaultValue;
            const int least = leastCount(k.name);
            // Text that gives no number, or one below least, shows the default. With least 1 and a
            // default of 5, "0" shows 5 and "3" shows 3; with least 0, "0" stays 0. A default that
            // is no number itself gives 0. The closure holds copies because it outlives this pass
            // of the loop.
            c.show = [spin, fallback, least](const QString& v) {
                const std::optional<qint16> number = values::toInt16(v);
                spin->setValue(number && *number >= least ? *number : values::toInt16(fallback).value_or(0));
            };
            c.widget = spin;
            grid->addWidget(buddyLabel(u"Label%1"_s.arg(n), k.name, spin), row, 0);
            grid->addWidget(spin, row, 1);
        } else if (k.name == settings::kCatalogueTargets) {
            List1 = new QListWidget;
            List1->setObjectName(u"List1"_s);
            List1->setMinimumHeight(twips(1000));
            List1->setMaximumHeight(twips(1500));
            Text10 = textBox(u"Text10"_s);
            Text10->setPlaceholderText(tr("主机:端口/数据库 语法 格式 编码，如 z3950.example.cn:210/marc21 usmarc"));
            Text10->setAccessibleName(tr("要添加的编目目标"));
            Command3 = pushButton(u"Command3"_s, tr("添加"));
            Command4 = pushButton(u"Command4"_s, tr("删除"));
            Command5 = pushButton(u"Command5"_s, tr("测试连接"));
            Command5->setToolTip(tr("用选中的（或正在输入的）目标检索一次，看它是否回答"));
            lblTarget = new StatusLine(u"lblTarget"_s, tr("测试连接的结果"));
            lblTarget->setWordWrap(true);
            auto* box = new QWidget;
            auto* v = new QVBoxLayout(box);
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(List1);
            auto* add = new QHBoxLayout;
            add->addWidget(Text10, 1);
            add->addWidget(Command3);
            add->addWidget(Command4);
            add->addWidget(Command5);
            v->addLayout(add);
            v->addWidget(lblTarget);
            // The list stands for the setting, so save() puts the focus on it when the value is
            // refused; the surrounding box is only layout.
            c.widget = List1;
            c.text = [this] { return targetsText(); };
            c.show = [this](const QString& v) {
                List1->clear();
                List1->addItems(targetLines(v));
            };
            List1->setToolTip(k.help);
            grid->addWidget(buddyLabel(u"Label%1"_s.arg(n), k.name, List1), row, 0, Qt::AlignTop);
            grid->addWidget(box, row, 1);
            order.push_back(List1);
            order.push_back(Text10);
            order.push_back(Command3);
            order.push_back(Command4);
            order.push_back(Command5);
            controls_.push_back(std::move(c));
            // Skips the shared end of the loop: c has been moved from by now, and this row has put
            // five widgets in the tab order instead of one.
            continue;
        } else {
            QLineEdit* text = textBox(u"Text%1"_s.arg(n));
            // The default is only a placeholder, which text() does not return, so leaving the box
            // empty stores no copy of the default.
            text->setPlaceholderText(k.defaultValue.isEmpty() ? QString() : tr("默认 %1").arg(k.defaultValue));
            c.widget = text;
            c.text = [text] { return text->text(); };
            c.show = [text](const QString& v) { text->setText(v); };
            grid->addWidget(buddyLabel(u"Label%1"_s.arg(n), k.name, text), row, 0);
            grid->addWidget(text, row, 1);
        }
        c.widget->setToolTip(k.help);
        order.push_back(c.widget);
        controls_.push_back(std::move(c));
    }
    grid->setColumnStretch(1, 1);

    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    lblHistory = new QLabel(tr("借阅历史：每次还书都记下一条（读者、图书、借还日期、续借次数和经办人），用于查阅和统计。"
                         "设了“借阅历史保留天数”时，程序每天启动时把归还已超过这么多天的记录中的读者编号和读者姓名清空，"
                         "图书和日期留下，按图书和类别的统计照常。也可以随时用 "
                         "“lendra-admin history --anonymize-before 日期” 清空某日以前的读者信息。"));
    lblHistory->setObjectName(u"lblHistory"_s);
    lblHistory->setWordWrap(true);
    lblHistory->setTextFormat(Qt::PlainText);

    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(lblHistory);
    v->addStretch(1);
    v->addLayout(okCancelRow(Command1, Command2));
    order.push_back(Command1);
    order.push_back(Command2);
    // Done once the layouts have placed all the widgets in this window, since Qt can only order
    // widgets that share one.
    tabChain(order);
    // In a dialog, Qt lets an auto-default button with the focus take the Enter key; these three
    // opt out. They and Text10 are created only in the catalogue branch above, so
    // settings::known() has to contain kCatalogueTargets.
    for (QPushButton* b : {Command3, Command4, Command5}) b->setAutoDefault(false);
    Text10->installEventFilter(this);

    onClick(Command1, [this] { save(); });
    onClick(Command3, [this] { addTarget(); });
    onClick(Command4, [this] { removeTarget(); });
    onClick(Command5, [this] { testTarget(); });
}

frmsettings::~frmsettings() = default;

bool frmsettings::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the box of a catalogue to add adds it and goes no further (not 确定).
    if (watched == Text10 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { addTarget(); });
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

// Runs again from save() after the commit, so it starts from an empty loaded_ and refills every
// control.
void frmsettings::opening()
{
    loaded_.clear();
    for (Control& c : controls_) {
        // A stored text the control cannot show is left as it is: what the
        // control says now counts as unchanged.
        c.show(settings::value(Module1::db_conn, c.name));
        loaded_ << c.text();
    }
    if (!Module1::may(rights::Action::ChangeSettings)) {
        // A guest may look (and try a catalogue), not change.
        for (Control& c : controls_) {
            if (auto* t = qobject_cast<QLineEdit*>(c.widget)) t->setReadOnly(true);
            else if (auto* s = qobject_cast<QSpinBox*>(c.widget)) s->setReadOnly(true);
            else if (auto* b = qobject_cast<QCheckBox*>(c.widget)) b->setEnabled(false);
        }
        for (QPushButton* b : {Command3, Command4}) b->setEnabled(false);
        // Nothing is typed here for a guest, so Enter stops at the empty check in addTarget() and
        // testTarget() takes the row selected in the list.
        Text10->setReadOnly(true);
        Command1->setEnabled(false);
        Command2->setText(tr("关闭"));
        // 确定 is disabled, so the Enter key goes to the closing button.
        Command2->setDefault(true);
        Command2->setFocus();
    }
}

bool frmsettings::hasUnsavedChanges() const
{
    // Before opening() has run, loaded_ is shorter than controls_; the second bound then makes the
    // window count as unchanged.
    for (size_t i = 0; i < controls_.size() && i < size_t(loaded_.size()); ++i)
        if (controls_[i].text() != loaded_[qsizetype(i)]) return true;
    return false;
}

// The reverse of targetLines(), in one fixed form: a stored "a;b" reads back as "a; b". opening()
// records that form as well, so the difference in spacing is no change.
QString frmsettings::targetsText() const
{
    QStringList lines;
    for (int i = 0; i < List1->count(); ++i) lines << List1->item(i)->text().trimmed();
    // A null QString equals an empty one in Qt, so this removes the blank rows.
    lines.removeAll(QString());
    return lines.join(u"; "_s);
}

void frmsettings::addTarget()
{
    const QString line = Text10->text().trimmed();
    if (line.isEmpty()) return;
    z3950::Target t;
    QString why;
    // Parsed only to check it and to name its address below; the list keeps the line as typed.
    if (!z3950::parseTarget(line, t, &why)) {
        lblTarget->refuse(why);
        Text10->setFocus();
        Text10->selectAll();
        return;
    }
    List1->addItem(line);
    // With the new row selected and the box cleared, 测试连接 tries exactly the catalogue just added.
    List1->setCurrentRow(List1->count() - 1);
    Text10->clear();
    lblTarget->say(tr("已添加 %1；按“确定”保存").arg(t.address()));
}

void frmsettings::removeTarget()
{
    const int row = List1->currentRow();
    if (row < 0) {
        lblTarget->refuse(tr("请先在列表中选中要删除的编目目标"));
        return;
    }
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete List1->takeItem(row);
    lblTarget->say(tr("已删除；按“确定”保存"));
}

void frmsettings::testTarget()
{
    // testing_ is set and cleared on the window's thread only, so it needs no lock.
    if (testing_) return;
    // The target being typed, else the one chosen in the list.
    QString line = Text10->text().trimmed();
    if (line.isEmpty() && List1->currentItem()) line = List1->currentItem()->text().trimmed();
    if (line.isEmpty()) {
        lblTarget->refuse(tr("请先选中或输入一个编目目标"));
        return;
    }
    z3950::Target target;
    QString why;
    if (!z3950::parseTarget(line, target, &why)) {
        lblTarget->refuse(why);
        return;
    }
    struct Probe {
        z3950::Target target;
        z3950::Outcome outcome;
        QString failure;
    };
    // Both the worker and the finished handler hold the probe, so it survives the window being
    // closed during a search. The worker writes it before finished and the window reads it after,
    // so they never use it at once.
    auto probe = std::make_shared<Probe>();
    probe->target = target;
    // Any search shows whether the catalogue answers; its hits do not matter.
    QThread* worker = QThread::create([probe] {
        // An exception leaving the thread's function would end the program, so it is turned into
        // text for the window to show.
        try {
            z3950::Query q;
            q.title = tr("中国");
            // One target goes in, which is why the handler below looks only at the first result.
            probe->outcome = z3950::search({probe->target}, q, kTestTimeoutMs);
        } catch (const std::exception& e) {
            probe->failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            probe->failure = tr("发生了未知错误");
        }
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Quitting waits for a running search, because the program must not be torn down under a live
    // thread. With worker as context, the connection goes when the worker is deleted.
    connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
    // With this as context, the handler runs on the window's thread and is dropped if the window
    // is destroyed first; the worker still deletes itself.
    connect(worker, &QThread::finished, this, [this, probe] {
        testing_ = false;
        Command5->setEnabled(true);
        // The reason is taken in order: a thrown exception, the catalogue's own error, then an
        // outcome without any result.
        QString error = probe->failure;
        if (error.isEmpty() && !probe->outcome.targets.empty()) error = probe->outcome.targets.front().error;
        if (error.isEmpty() && probe->outcome.targets.empty()) error = tr("没有得到回答");
        if (!error.isEmpty()) lblTarget->refuse(tr("%1：连接失败。%2").arg(probe->target.address(), error));
        else lblTarget->say(tr("%1：连接成功，目录可以检索").arg(probe->target.address()));
    });
    testing_ = true;
    Command5->setEnabled(false);
    lblTarget->say(tr("正在连接 %1…（最多 %2 秒）").arg(target.address()).arg(kTestTimeoutMs / 1000));
    worker->start();
}

void frmsettings::save()
{
    // Repeated although opening() disables 确定 in this case, so that writing does not depend on the
    // state of a button.
    if (!Module1::may(rights::Action::ChangeSettings)) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::ChangeSettings), msg::Title::Default);
        return;
    }
    // Every changed setting is checked before anything is written.
    for (size_t i = 0; i < controls_.size(); ++i) {
        const QString text = controls_[i].text();
        // Skipping comes before the check, so an old stored text that would be refused does not
        // keep another setting from being saved.
        if (text == loaded_[qsizetype(i)]) continue;
        if (const QString why = settings::refusal(controls_[i].name, text); !why.isEmpty()) {
            msg::warning(why, msg::Title::Default);
            controls_[i].widget->setFocus();
            if (auto* t = qobject_cast<QLineEdit*>(controls_[i].widget)) t->selectAll();
            return;
        }
    }
    // If a write throws, commit() is not reached and the window stays open with what was entered.
    Transaction tx(Module1::db_conn);
    for (size_t i = 0; i < controls_.size(); ++i)
        if (const QString text = controls_[i].text(); text != loaded_[qsizetype(i)])
            settings::set(Module1::db_conn, controls_[i].name, text);
    tx.commit();
    // Renews loaded_ from the saved values, so hasUnsavedChanges() is false by the time close()
    // runs.
    opening();
    msg::plain(tr("系统设置已保存"), msg::Title::Default);
    close();
}
