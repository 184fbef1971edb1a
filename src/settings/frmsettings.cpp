#include "frmsettings.h"
#include "connection.h"
#include "messages.h"
#include "module1.h"
#include "settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmsettings::frmsettings() : Screen(u"frmsettings"_qs, u"图书馆设置"_qs)
{
    setDesign(6600, 4200, Placement::Centred, false);
    std::vector<Field> rows;
    int n = 0;
    for (const settings::Known& k : settings::known()) {
        QLineEdit* box = textBox(u"Text%1"_qs.arg(++n));
        box->setToolTip(k.help);
        box->setPlaceholderText(k.defaultValue.isEmpty() ? QString() : u"默认 %1"_qs.arg(k.defaultValue));
        boxes_.push_back(box);
        rows.push_back({u"Label%1"_qs.arg(n), k.name, box});
    }
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);
    layoutForm(rows, Command1, Command2);

    Label6 = new QLabel(u"借阅历史：每次还书都记下一条（读者、图书、借还日期、续借次数和经办人），用于查阅和统计。"
                        "设了“借阅历史保留天数”时，程序每天启动时把归还已超过这么多天的记录中的读者编号和读者姓名清空，"
                        "图书和日期留下，按图书和类别的统计照常。也可以随时用 "
                        "“lendra-admin history --anonymize-before 日期” 清空某日以前的读者信息。"_qs);
    Label6->setObjectName(u"Label6"_qs);
    Label6->setWordWrap(true);
    Label6->setTextFormat(Qt::PlainText);
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, Label6);

    onClick(Command1, [this] { save(); });
}

void frmsettings::opening()
{
    loaded_.clear();
    int i = 0;
    for (const settings::Known& k : settings::known()) {
        // A stored number is shown as stored; an absent one as its default.
        const QString v = settings::value(Module1::db_conn, k.name);
        boxes_[size_t(i++)]->setText(v);
        loaded_ << v;
    }
    if (!Module1::may(rights::Action::ChangeSettings)) {
        // A guest may look, not change.
        for (QLineEdit* b : boxes_) b->setReadOnly(true);
        Command1->setEnabled(false);
        Command2->setText(u"关闭"_qs);
        Command2->setDefault(true);
        Command2->setFocus();
    }
}

bool frmsettings::hasUnsavedChanges() const
{
    for (size_t i = 0; i < boxes_.size() && i < size_t(loaded_.size()); ++i)
        if (boxes_[i]->text() != loaded_[qsizetype(i)]) return true;
    return false;
}

void frmsettings::save()
{
    if (!Module1::may(rights::Action::ChangeSettings)) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::ChangeSettings), msg::Title::Default);
        return;
    }
    const std::vector<settings::Known>& known = settings::known();
    // Every box is checked before anything is written.
    for (size_t i = 0; i < known.size(); ++i) {
        if (boxes_[i]->text() == loaded_[qsizetype(i)]) continue;
        if (const QString why = settings::refusal(known[i].name, boxes_[i]->text()); !why.isEmpty()) {
            msg::warning(why, msg::Title::Default);
            boxes_[i]->setFocus();
            boxes_[i]->selectAll();
            return;
        }
    }
    Transaction tx(Module1::db_conn);
    for (size_t i = 0; i < known.size(); ++i)
        if (boxes_[i]->text() != loaded_[qsizetype(i)]) settings::set(Module1::db_conn, known[i].name, boxes_[i]->text());
    tx.commit();
    opening();
    msg::plain(u"图书馆设置已保存"_qs, msg::Title::Default);
    close();
}
