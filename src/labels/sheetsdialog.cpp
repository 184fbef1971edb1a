/*
 * Shows the figures of one label sheet in a form and keeps custom sheets by name in the library's
 * settings. load() fills the form and figures() reads it back, so a new figure has to be added to
 * both. Saving and deleting write at once and leave the dialog open; closing it undoes nothing.
 * The caller therefore goes by chosen(), not by the result of exec().
 */
#include "sheetsdialog.h"
#include "dberror.h"
#include "guard.h"
#include "labelsettings.h"
#include "messages.h"
#include "module1.h"
#include "values.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// mm() is not a member of the dialog, so its suffix is translated through this.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(sheetsdialog)
};
} // namespace

namespace {
// Typing is exact to 0.01 mm, while the arrows move by 0.1 mm. The box has no parent here; it gets
// one when the form's layout is set on the dialog.
QDoubleSpinBox* mm(const QString& objectName, double low = 0)
{
    auto* b = new QDoubleSpinBox;
    b->setObjectName(objectName);
    b->setRange(low, 2000);
    b->setDecimals(2);
    b->setSingleStep(0.1);
    b->setSuffix(Texts::tr(" 毫米"));
    return b;
}
QSpinBox* count(const QString& objectName, int high)
{
    auto* b = new QSpinBox;
    b->setObjectName(objectName);
    // Starting at 1 keeps a sheet from having no columns or no rows.
    b->setRange(1, high);
    return b;
}
} // namespace

sheetsdialog::sheetsdialog(Connection& conn, const sheets::Sheet& from, QWidget* parent)
    : QDialog(parent), conn_(conn)
{
    setObjectName(u"sheetsdialog"_s);
    setWindowTitle(tr("自定义标签纸"));
    name = new QComboBox;
    name->setObjectName(u"name"_s);
    name->setEditable(true);
    // Enter must not add a typed name to the list, as only save() makes it a real sheet. The
    // completer is off so that typing a new name is not turned into an existing one.
    name->setInsertPolicy(QComboBox::NoInsert);
    name->setCompleter(nullptr);
    for (const sheets::Sheet& s : labelsettings::customSheets(conn_)) name->addItem(s.name);
    paperWidth = mm(u"paperWidth"_s, 10);
    paperHeight = mm(u"paperHeight"_s, 10);
    columns = count(u"columns"_s, 50);
    rows = count(u"rows"_s, 100);
    labelWidth = mm(u"labelWidth"_s, 10);
    labelHeight = mm(u"labelHeight"_s, 8);
    left = mm(u"left"_s);
    top = mm(u"top"_s);
    hPitch = mm(u"hPitch"_s);
    vPitch = mm(u"vPitch"_s);
    // Offsets may be negative, to move the print left or up. The upper limit from mm() is cut to
    // 20 below, to match.
    offsetX = mm(u"offsetX"_s, -20);
    offsetY = mm(u"offsetY"_s, -20);
    offsetX->setMaximum(20);
    offsetY->setMaximum(20);
    cmdSave = new QPushButton(tr("保存(&S)"));
    cmdSave->setObjectName(u"cmdSave"_s);
    cmdDelete = new QPushButton(tr("删除(&D)"));
    cmdDelete->setObjectName(u"cmdDelete"_s);
    cmdClose = new QPushButton(tr("关闭"));
    cmdClose->setObjectName(u"cmdClose"_s);
    cmdSave->setDefault(true);
    // A right that may not keep sheets may still look at them and print.
    if (!Module1::may(rights::Action::EditLabelSheets)) {
        cmdSave->setEnabled(false);
        cmdDelete->setEnabled(false);
        cmdClose->setDefault(true);
    }

    auto* form = new QFormLayout;
    // Adds a caption with one box, or two with × between them. A caption can lead to only one box,
    // so the second gets a name of its own for screen readers.
    auto row = [&](const QString& labelName, const QString& caption, QWidget* a, QWidget* b = nullptr) {
        auto* l = new QLabel(caption);
        l->setObjectName(labelName);
        l->setBuddy(a);
        if (!b) {
            form->addRow(l, a);
            return;
        }
        auto* h = new QHBoxLayout;
        h->addWidget(a);
        h->addWidget(new QLabel(u"×"_s));
        h->addWidget(b);
        b->setAccessibleName(caption + tr("（第二个数）"));
        form->addRow(l, h);
    };
    row(u"lblName"_s, tr("名称(&N)"), name);
    row(u"lblPaper"_s, tr("纸张 宽 × 高(&P)"), paperWidth, paperHeight);
    row(u"lblGrid"_s, tr("列数 × 行数(&G)"), columns, rows);
    row(u"lblLabel"_s, tr("标签 宽 × 高(&L)"), labelWidth, labelHeight);
    row(u"lblMargin"_s, tr("左边距 × 上边距(&M)"), left, top);
    row(u"lblPitch"_s, tr("水平 × 垂直间距(&I)"), hPitch, vPitch);
    row(u"lblOffset"_s, tr("打印机偏移 右 × 下(&O)"), offsetX, offsetY);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdDelete);
    buttons->addWidget(cmdClose);
    buttons->addStretch();
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);

    sheets::Sheet start = from;
    // A built-in name cannot be saved, so the user starts from its figures with the name left
    // empty.
    if (start.builtIn) start.name.clear();
    load(start);
    // Sent only when the user picks an entry, not when load() sets the text, so loading does not
    // trigger itself.
    connect(name, &QComboBox::textActivated, this, [this](const QString& n) {
        guarded([&] {
            if (auto s = sheets::find(n, labelsettings::customSheets(conn_))) load(*s);
        });
    });
    // save() throws DbError for a built-in name, and an exception must not escape into Qt's event
    // loop.
    connect(cmdSave, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { guarded([this] { remove(); }); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The boxes limit and round what they are given: a label width of 5 shows as 10, the lowest
// allowed, and figures() then returns 10.
void sheetsdialog::load(const sheets::Sheet& s)
{
    name->setEditText(s.name);
    paperWidth->setValue(s.paperWidth);
    paperHeight->setValue(s.paperHeight);
    columns->setValue(s.columns);
    rows->setValue(s.rows);
    labelWidth->setValue(s.labelWidth);
    labelHeight->setValue(s.labelHeight);
    left->setValue(s.left);
    top->setValue(s.top);
    hPitch->setValue(s.horizontalPitch);
    vPitch->setValue(s.verticalPitch);
    offsetX->setValue(s.offsetX);
    offsetY->setValue(s.offsetY);
}

sheets::Sheet sheetsdialog::figures() const
{
    sheets::Sheet s;
    s.name = values::trimSpaces(name->currentText());
    s.paperWidth = paperWidth->value();
    s.paperHeight = paperHeight->value();
    s.columns = columns->value();
    s.rows = rows->value();
    s.labelWidth = labelWidth->value();
    s.labelHeight = labelHeight->value();
    s.left = left->value();
    s.top = top->value();
    s.horizontalPitch = hPitch->value();
    s.verticalPitch = vPitch->value();
    s.offsetX = offsetX->value();
    s.offsetY = offsetY->value();
    return s;
}

void sheetsdialog::save()
{
    const sheets::Sheet s = figures();
    // Tested before the custom sheets, so a built-in name is refused outright and never offered
    // for replacement.
    if (sheets::find(s.name)) throw DbError(tr("“%1”是内置的标签纸，不能修改；请换一个名字").arg(s.name));
    if (sheets::find(s.name, labelsettings::customSheets(conn_)) &&
        !msg::question(tr("已有名为“%1”的标签纸，要用现在的尺寸替换它吗？").arg(s.name)))
        return;
    labelsettings::saveCustomSheet(conn_, s);
    chosen_ = s.name;
    // A replaced sheet is already in the list and must not appear twice.
    if (name->findText(s.name) < 0) name->addItem(s.name);
    msg::plain(tr("已保存标签纸“%1”。").arg(s.name));
}

void sheetsdialog::remove()
{
    const QString n = values::trimSpaces(name->currentText());
    // Checks the stored sheets, since the name box may hold any typed text.
    if (!sheets::find(n, labelsettings::customSheets(conn_))) {
        msg::warning(tr("没有名为“%1”的自定义标签纸。").arg(n));
        return;
    }
    if (!msg::question(tr("要删除标签纸“%1”吗？").arg(n))) return;
    labelsettings::removeCustomSheet(conn_, n);
    name->removeItem(name->findText(n));
    // Otherwise the caller would be told to select a sheet that is gone.
    if (chosen_ == n) chosen_.clear();
}
