/*
 * Searches readers by up to three criteria and shows the result in a grid that the two buttons
 * below it work from. find() binds the rows to the grid; printing cards and setting a PIN then
 * take the reader number from column 1 of those rows. The category list and the right to set a PIN
 * are settled in opening(), before the user can search.
 */
#include "frmfindreader.h"
#include "records.h"
#include "messages.h"
#include "module1.h"
#include "recordgrid.h"
#include "recordset.h"
#include "readerpins.h"
#include "rights.h"
#include "search.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include "datatext.h"

using namespace Qt::StringLiterals;

frmfindreader::frmfindreader(QWidget* parent) : Screen(u"frmfindreader"_s, tr("查询读者信息"), parent)
{
    setDesign(11985, 8625, Placement::Maximized, false);

    Check1 = checkBox(u"Check1"_s, tr("读者编号"));
    Text1 = unlabelledBox(u"Text1"_s, tr("读者编号"));
    Check2 = checkBox(u"Check2"_s, tr("读者姓名"));
    Text2 = unlabelledBox(u"Text2"_s, tr("读者姓名"));
    Check3 = checkBox(u"Check3"_s, tr("读者种类"));
    Combo1 = new QComboBox; // a drop-down list: only listed categories
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setAccessibleName(tr("读者种类"));
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Command1 = pushButton(u"Command1"_s, tr("确定"));
    Command2 = pushButton(u"Command2"_s, tr("取消"));
    DataGrid1 = new RecordGrid; // read-only until a search binds rows to it

    auto* criteria = new QHBoxLayout;
    criteria->addWidget(Check1);
    criteria->addWidget(Text1, 1);
    criteria->addSpacing(12);
    criteria->addWidget(Check2);
    criteria->addWidget(Text2, 1);
    criteria->addSpacing(12);
    criteria->addWidget(Check3);
    criteria->addWidget(Combo1, 1);
    QGroupBox* frame1 = frame(u"Frame1"_s, {}, DataGrid1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(criteria);
    outer->addLayout(okCancelRow(Command1, Command2));
    outer->addWidget(frame1, 1);
    // Cards for the readers found.
    cmdcards = pushButton(u"cmdcards"_s, tr("打印读者证…"));
    cmdcards->setAutoDefault(false);
    cmdcards->setToolTip(tr("为查到的读者打印读者证（在“打印标签”中打开）"));
    auto* cardsRow = new QHBoxLayout;
    cardsRow->addStretch();
    cardsRow->addWidget(cmdcards);
    // The PIN of the readers' catalogue, for the reader of the current row.
    cmdpin = pushButton(u"cmdpin"_s, tr("设置读者密码…"));
    cmdpin->setAutoDefault(false);
    cmdpin->setToolTip(tr("为表格中选中的读者设置读者查询网页的登录密码（4 到 8 位数字）"));
    cardsRow->addWidget(cmdpin);
    outer->addLayout(cardsRow);

    tabChain({Check1, Text1, Check2, Text2, Check3, Combo1, Command1, Command2, DataGrid1, cmdcards, cmdpin});
    // The 1 is the grid column holding the reader number, the same column setPin() reads. A change
    // to the column order of 读者信息 affects both.
    onClick(cmdcards, [this] { printCards(DataGrid1, 1); });
    onClick(cmdpin, [this] { setPin(); });
    Check1->setFocus();

    onClick(Command1, [this] { find(); });
}

// The PIN button is enabled by the right of the user logged in, asked once at opening.
void frmfindreader::opening()
{
    cmdpin->setEnabled(Module1::may(rights::Action::SetReaderPin));
    Recordset rs(Module1::db_conn);
    records::all(rs, u"读者类别"_data);
    if (!rs.eof()) {
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) Combo1->addItem(rs.text(0));
        // The first category is picked in advance, yet it does not narrow a search until Check3 is
        // ticked, because find() passes the tick along with the value.
        Combo1->setCurrentIndex(0);
    } else {
        Combo1->setCurrentIndex(-1);
    }
    rs.close();
}

// Each criterion is a tick, a column and a value. All three are handed over every time, so text
// left in an unticked box arrives marked as not chosen.
void frmfindreader::find()
{
    showSearch(DataGrid1, u"读者信息"_data,
               {
                   {Check1->isChecked(), u"读者编号"_data, Text1->text()},
                   {Check2->isChecked(), u"读者姓名"_data, Text2->text()},
                   {Check3->isChecked(), u"读者类别"_data, Combo1->currentText()},
               });
}

void frmfindreader::setPin()
{
    const auto& rs = DataGrid1->dataSource();
    const int row = DataGrid1->currentIndex().row();
    // There is no data source before a search has bound one, and the row is -1 when no cell is
    // current. The upper bound guards against a row beyond the current result.
    if (!rs || row < 0 || row >= rs->rowCount()) {
        msg::warning(tr("请先在表格中选中一位读者"));
        return;
    }
    // The number is copied before the dialog opens, so the PIN goes to the reader named in the
    // dialog even if the grid's current row changes.
    const QString readerNo = rs->textAt(row, 1);
    QDialog d(this);
    d.setObjectName(u"frmreaderpin"_s);
    d.setWindowTitle(tr("设置读者密码"));
    auto* pin = textBox(u"txtpin"_s, true);
    auto* again = textBox(u"txtpin2"_s, true);
    for (QLineEdit* e : {pin, again}) {
        e->setMaxLength(8);
        // The validator keeps out anything but digits but lets short or empty input through: "12"
        // can be typed, and it is readerpins::refusal() that judges it on OK. Each box owns its
        // validator.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,8}"_s), e));
    }
    auto* form = new QFormLayout;
    auto* who = new QLabel(tr("读者：%1").arg(readerNo));
    // Plain text keeps a number containing something like <b> from being read as markup.
    who->setTextFormat(Qt::PlainText);
    form->addRow(who);
    form->addRow(buddyLabel(u"Label1"_s, tr("读者密码(&P)："), pin), pin);
    form->addRow(buddyLabel(u"Label2"_s, tr("再次输入(&A)："), again), again);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // The captures by reference hold because the dialog and its boxes live on until setPin()
    // returns, after exec(). accept() is called only when both tests pass; otherwise the dialog
    // stays open with the entries kept.
    connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        QString why = readerpins::refusal(pin->text());
        // The comparison is made only for a PIN that is acceptable in itself, so the user gets one
        // reason at a time.
        if (why.isEmpty() && pin->text() != again->text()) why = tr("两次输入的读者密码不一致");
        if (!why.isEmpty()) {
            msg::warning(why);
            pin->setFocus();
            return;
        }
        d.accept();
    });
    if (d.exec() != QDialog::Accepted) return;
    // The boxes can still be read here, since closing the dialog hides it and d is destroyed only
    // at the end of the function.
    readerpins::set(Module1::db_conn, readerNo, pin->text());
    pin->clear();
    again->clear();
    msg::plain(tr("已为读者“%1”设置读者密码。").arg(readerNo));
}
