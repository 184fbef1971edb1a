/*
 * Turns a MARC file into books of one category in two stages, a preview and an import. preview()
 * reads the file and has marcimport::prepare() make a plan from its bytes; showPlan() draws that
 * plan and enables the buttons its content permits. importBooks() and skipRefused() prepare the
 * kept bytes a second time and write the fresh plan, not the one on display. plan_ and bytes_ are
 * set and dropped together: changing an input or finishing an import drops both. giveYear() stores
 * a year for undated records and runs the preview again.
 */
#include "frmimportmarc.h"
#include "records.h"
#include "filechooser.h"
#include "importsteps.h"
#include "messages.h"
#include "module1.h"
#include "outputfile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Lets code outside the class, such as Progress, look up translations in the frmimportmarc
// context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(frmimportmarc)
};
} // namespace

namespace {

QComboBox* choices(const QString& name, const QStringList& items)
{
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

// A progress box that appears when the work takes longer than a moment;
// its 取消 stops the work.
class Progress {
public:
    Progress(QWidget* parent, const QString& label) : box_(label, Texts::tr("取消"), 0, 100, parent)
    {
        box_.setWindowTitle(msg::defaultTitle());
        box_.setWindowModality(Qt::ApplicationModal);
        box_.setMinimumDuration(400);
        // By default the box resets and hides itself on reaching 100, and a reset also clears the
        // cancelled state. With both switched off it stays until this object is destroyed.
        box_.setAutoClose(false);
        box_.setAutoReset(false);
        box_.setValue(0);
    }
    // The function returned captures this, so it must not outlive the Progress object. It answers
    // false once 取消 was pressed. 30 of 120 shows as 25; a total of 0 shows as 100 and avoids
    // dividing by zero.
    marcimport::Progress callback()
    {
        return [this](qint64 done, qint64 total) {
            box_.setValue(total > 0 ? int(done * 100 / total) : 100);
            return !box_.wasCanceled();
        };
    }

private:
    msg::ModalScope scope_; // the box is the screen's child: the screen stays while it runs
    QProgressDialog box_;
};

} // namespace

frmimportmarc::frmimportmarc() : Screen(u"frmimportmarc"_s, tr("导入 MARC"))
{
    setDesign(12000, 8400, Placement::Centred, true);
    if (Module1::isGuest()) {
        msg::warning(rights::refusal(Module1::login_right, rights::Action::ImportData), msg::Title::Default);
        refuseOpening();
    }
    Text1 = textBox(u"Text1"_s);
    Command3 = pushButton(u"Command3"_s, tr("浏览…"));
    Combo1 = choices(u"Combo1"_s, {});
    // The order of the entries in Combo2, Combo3 and Combo4 is a contract with options(), which
    // uses the current index to pick from an array. A new entry needs its counterpart at the same
    // place there.
    Combo2 = choices(u"Combo2"_s, {tr("自动识别"), u"ISO 2709"_s, u"MARCXML"_s});
    Combo3 = choices(u"Combo3"_s, {tr("自动识别"), u"MARC 21"_s, u"UNIMARC / CNMARC"_s});
    Combo4 = choices(u"Combo4"_s, {tr("自动识别"), u"UTF-8"_s, u"MARC-8"_s, u"GB18030"_s});
    Text2 = textBox(u"Text2"_s);
    Text2->setPlaceholderText(tr("留空：用类别的种类编号"));
    Command1 = pushButton(u"Command1"_s, tr("预览"));
    Command1->setDefault(true);
    Command2 = pushButton(u"Command2"_s, tr("导入"));
    Command5 = pushButton(u"Command5"_s, tr("关闭"));
    Command6 = pushButton(u"Command6"_s, tr("跳过不合格的行并导入其余"));
    Spin1 = new QSpinBox;
    Spin1->setObjectName(u"Spin1"_s);
    Spin1->setRange(1, 9999);
    Spin1->setValue(1900);
    Command7 = pushButton(u"Command7"_s, tr("没有出版年的记录用这一年"));
    Label3 = valueLabel(u"Label3"_s, tr("选择 MARC 文件和图书类别，然后按“预览”。"));
    Label3->setWordWrap(true);

    auto* top = new QGridLayout;
    top->addWidget(buddyLabel(u"Label1"_s, tr("文件"), Text1), 0, 0);
    top->addWidget(Text1, 0, 1, 1, 3);
    top->addWidget(Command3, 0, 4);
    top->addWidget(buddyLabel(u"Label2"_s, tr("图书类别"), Combo1), 1, 0);
    top->addWidget(Combo1, 1, 1);
    top->addWidget(buddyLabel(u"Label4"_s, tr("编号前缀"), Text2), 1, 2);
    top->addWidget(Text2, 1, 3);
    top->addWidget(buddyLabel(u"Label5"_s, tr("文件格式"), Combo2), 2, 0);
    top->addWidget(Combo2, 2, 1);
    top->addWidget(buddyLabel(u"Label6"_s, tr("MARC 种类"), Combo3), 2, 2);
    top->addWidget(Combo3, 2, 3);
    top->addWidget(buddyLabel(u"Label7"_s, tr("编码"), Combo4), 3, 0);
    top->addWidget(Combo4, 3, 1);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    DataGrid1 = new QTableWidget;
    DataGrid1->setObjectName(u"DataGrid1"_s);
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setAccessibleName(tr("导入预览"));
    auto* Frame1 = frame(u"Frame1"_s, tr("预览（前 %1 本，按存入的样子）").arg(kPreviewRows), DataGrid1);
    List1 = new QListWidget;
    List1->setObjectName(u"List1"_s);
    List1->setAccessibleName(tr("注意事项"));
    auto* Frame2 = frame(u"Frame2"_s, tr("不合格的记录与注意事项"), List1);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(Label3);
    v->addWidget(Frame1, 3);
    v->addWidget(Frame2, 1);
    auto* undated = new QHBoxLayout;
    undated->addWidget(buddyLabel(u"Label8"_s, tr("出版年不详时用"), Spin1));
    undated->addWidget(Spin1);
    undated->addWidget(Command7);
    undated->addStretch(1);
    v->addLayout(undated);
    v->addLayout(centredRow({Command1, Command2, Command6, Command5}));
    tabChain({Text1, Command3, Combo1, Text2, Combo2, Combo3, Combo4, Command1, Command2, Command6, Command5, Spin1,
              Command7, DataGrid1, List1});
    setCancelButton(Command5);
    Text1->setFocus();

    // Connected after the fixed lists are filled, so building the screen does not call changed().
    // Spin1 is left out on purpose of the flow: turning it keeps the plan, and its value counts
    // once Command7 is pressed.
    for (QComboBox* c : {Combo1, Combo2, Combo3, Combo4})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { changed(); });
    for (QLineEdit* e : {Text1, Text2}) connect(e, &QLineEdit::textEdited, this, [this] { changed(); });
    onClick(Command3, [this] { browse(); });
    onClick(Command1, [this] { preview(); });
    onClick(Command2, [this] { importBooks(); });
    onClick(Command6, [this] { skipRefused(); });
    onClick(Command7, [this] { giveYear(); });
    connect(Command5, &QPushButton::clicked, this, &QWidget::close);
    // With no plan yet this disables the import and year buttons and leaves the first hint in
    // Label3 alone.
    showPlan();
}

void frmimportmarc::opening()
{
    // Filling the empty list makes its first entry current, which fires changed(); that is
    // harmless while there is no plan.
    Combo1->addItems(records::bookCategoryNames(Module1::db_conn));
}

marcimport::Options frmimportmarc::options() const
{
    marcimport::Options o;
    o.category = Combo1->currentText();
    o.format = std::array{marc::Format::Detect, marc::Format::Iso2709, marc::Format::MarcXml}[size_t(Combo2->currentIndex())];
    o.flavour = std::array{marc::Flavour::Detect, marc::Flavour::Marc21, marc::Flavour::Unimarc}[size_t(Combo3->currentIndex())];
    o.encoding = std::array{marc::Encoding::Detect, marc::Encoding::Utf8, marc::Encoding::Marc8,
                            marc::Encoding::Gb18030}[size_t(Combo4->currentIndex())];
    // A blank prefix leaves o.prefix as marcimport::Options sets it, which Text2's placeholder
    // describes as the category's own number.
    const QString prefix = Text2->text().trimmed();
    if (!prefix.isEmpty()) o.prefix = prefix;
    // 0 stands for no year chosen.
    o.undatedYear = undatedYear_;
    // Refused records are listed, and the user chooses what to do with them.
    o.skipInvalid = true;
    return o;
}

// Unlike forget(), this also drops the chosen year. Use it when an input changes, and forget()
// when the same inputs are read again.
void frmimportmarc::changed()
{
    undatedYear_ = 0;
    forget();
}

void frmimportmarc::forget()
{
    if (!plan_) return;
    plan_.reset();
    bytes_.clear();
    showPlan();
}

void frmimportmarc::browse()
{
    if (!importsteps::browse(this, Text1, tr("选择要导入的 MARC 文件"))) return;
    // Text set by code does not emit textEdited, so the connection on Text1 would miss a file
    // chosen here.
    changed();
}

void frmimportmarc::preview()
{
    // Not changed(): giveYear() has just set undatedYear_ when it calls this, and clearing it
    // would refuse the undated records again.
    forget();
    const QString file = importsteps::source(Text1);
    if (file.isEmpty()) return;
    if (Combo1->currentText().isEmpty()) {
        msg::warning(tr("请先添加图书类别"));
        Combo1->setFocus();
        return;
    }
    // Kept in a local until prepare() succeeds, so a failure leaves no bytes_ without a plan_.
    QByteArray bytes;
    try {
        bytes = marc::readFile(file);
    } catch (const DbError& e) {
        msg::warning(e.description());
        Text1->setFocus();
        return;
    }
    try {
        // Declared inside the try block so that the progress box is gone before the handler shows
        // its warning.
        Progress progress(this, tr("正在读取 MARC 文件…"));
        plan_ = marcimport::prepare(Module1::db_conn, bytes, options(), progress.callback());
    } catch (const DbError& e) {
        msg::warning(e.description());
        showPlan();
        return;
    }
    bytes_ = std::move(bytes);
    // Remembered apart from Text1, so that the file of refused records is named after the file the
    // bytes came from.
    source_ = file;
    showPlan();
}

void frmimportmarc::showPlan()
{
    DataGrid1->clear();
    DataGrid1->setRowCount(0);
    DataGrid1->setColumnCount(0);
    List1->clear();
    // whole and some exclude each other. 40 books with nothing refused enable Command2; 40 books
    // with 3 refused enable Command6, labelled with the 3; a plan without books enables neither.
    const bool whole = plan_ && !plan_->books.empty() && plan_->rejected.empty();
    const bool some = plan_ && !plan_->books.empty() && !plan_->rejected.empty();
    // Counts the refused records that a year could rescue, so Command7 can be enabled even when
    // there are no books. p.undated further down is a different number: the records that were
    // given undatedYear_.
    const qsizetype undated = !plan_ ? 0
                                     : std::count_if(plan_->rejected.begin(), plan_->rejected.end(),
                                                     [](const marcimport::Rejected& r) { return r.undated; });
    Command2->setEnabled(whole);
    Command6->setEnabled(some);
    Command6->setText(some ? tr("跳过不合格的 %1 行并导入其余").arg(plan_->rejected.size()) : tr("跳过不合格的行并导入其余"));
    Command7->setEnabled(undated > 0);
    Spin1->setEnabled(undated > 0);
    if (!plan_) return;
    const marcimport::Plan& p = *plan_;
    const QStringList names{tr("书籍编号"), tr("书名"), tr("类别"), tr("作者"), tr("出版社"), tr("出版日期"),
                            tr("登记日期"), tr("是否被借出"), u"ISBN"_s, tr("索书号"), tr("价格")};
    const int shown = std::min<int>(kPreviewRows, int(p.books.size()));
    DataGrid1->setColumnCount(int(names.size()));
    DataGrid1->setHorizontalHeaderLabels(names);
    DataGrid1->setRowCount(shown);
    for (int r = 0; r < shown; ++r) {
        const marcimport::Book& b = p.books[size_t(r)];
        // Cells follow the headings by position: first the values of b.row, which the first eight
        // headings name, then ISBN, 索书号 and price from the details. Changing the order of either
        // side shifts the columns.
        QStringList cells;
        for (const QVariant& v : b.row) cells << v.toString();
        cells << b.details.isbn << b.details.callNumber << b.details.price;
        for (int c = 0; c < cells.size(); ++c) DataGrid1->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    DataGrid1->resizeColumnsToContents();
    for (const marcimport::Rejected& r : p.rejected) List1->addItem(tr("不合格：") + r.reason);
    List1->addItems(p.warnings);
    QString notes;
    if (p.undated > 0) notes += tr("有 %1 条记录没有出版年，定为 %2 年。").arg(p.undated).arg(undatedYear_);
    if (p.spaced > 0) notes += marcimport::spacedNote(p.spaced) + tr("。");
    if (!p.warnings.isEmpty()) notes += tr("有 %1 条注意事项。").arg(p.warnings.size());
    const QString source = QDir::toNativeSeparators(Text1->text().trimmed());
    if (p.rejected.empty())
        Label3->setText(tr("“%1”：%2 条记录，%3 本图书，全部可以导入到“%4”。%5").arg(source)
                            .arg(p.records)
                            .arg(p.books.size())
                            .arg(Combo1->currentText(), notes));
    else
        Label3->setText(tr("“%1”：%2 条记录中有 %3 条不合格%4，其余的是 %5 本图书。可以给没有出版年的记录定一个出版年，"
                        "或跳过不合格的记录（它们原样写入文件旁边的另一个文件）并导入其余的。%6").arg(source)
                            .arg(p.records)
                            .arg(p.rejected.size())
                            .arg(undated > 0 ? tr("（其中 %1 条没有出版年）").arg(undated) : QString())
                            .arg(p.books.size())
                            .arg(notes));
}

// The new year takes effect through a complete preview, which reads the file again. With 1900
// chosen, options() passes 1900 to prepare(), and the notes in Label3 then report how many records
// received it.
void frmimportmarc::giveYear()
{
    if (!plan_) return;
    undatedYear_ = Spin1->value();
    preview();
}

void frmimportmarc::skipRefused()
{
    if (!plan_ || plan_->rejected.empty() || plan_->books.empty()) return;
    const QString rejects = output::besideFile(source_, tr("-不合格"));
    if (!msg::question(tr("要跳过不合格的 %1 条记录，把其余的 %2 本图书导入到“%3”吗？不合格的记录将原样写入“%4”。")
                           .arg(plan_->rejected.size())
                           .arg(plan_->books.size())
                           .arg(Combo1->currentText(), QDir::toNativeSeparators(rejects))))
        return;
    // The library may have changed since the preview: the same bytes are checked again.
    marcimport::Plan now;
    QByteArray refused;
    try {
        // Records refused by this second check are skipped too, even if the preview had accepted
        // them. The messages below therefore count from now, not from plan_.
        now = marcimport::prepare(Module1::db_conn, bytes_, options());
        // Made ready before anything is written.
        refused = now.rejected.empty() ? QByteArray() : marcimport::rejectedFile(bytes_, now);
        Progress progress(this, tr("正在导入…"));
        marcimport::write(Module1::db_conn, now, progress.callback());
    } catch (const DbError& e) {
        msg::warning(e.description());
        return;
    }
    // Dropping the plan disables both import buttons, so a second click cannot import the same
    // books again.
    plan_.reset();
    bytes_.clear();
    showPlan();
    // Records and books are counted separately: 120 records with 5 refused are reported as 115
    // records, beside whatever number of books they made.
    QString text = tr("已从 %1 条 MARC 记录导入 %2 本图书。").arg(now.records - qsizetype(now.rejected.size()))
                       .arg(now.books.size());
    if (!now.rejected.empty()) {
        output::NewFile f(rejects);
        // The books are already stored at this point, so the error text begins with the import's
        // result. commit() is reached only when every byte was written.
        if (f.device().write(refused) != refused.size())
            throw DbError(text + tr("但无法写入文件“%1”：%2").arg(rejects, f.device().errorString()));
        f.commit();
        text += tr("不合格的 %1 条记录已原样写入“%2”。").arg(now.rejected.size()).arg(QDir::toNativeSeparators(rejects));
    }
    importsteps::done(Label3, text);
}

void frmimportmarc::importBooks()
{
    if (!plan_) return;
    if (!msg::question(tr("要把这 %1 本图书导入到“%2”吗？").arg(plan_->books.size()).arg(Combo1->currentText()),
                       msg::Title::Empty, msg::Default::Yes)) return;
    // The library may have changed since the preview: the same bytes are checked again.
    marcimport::Plan now;
    try {
        now = marcimport::prepare(Module1::db_conn, bytes_, options());
        // This button promises the whole file, so one newly refused record stops the import before
        // anything is written. The fresh plan replaces the old one, which lists the refusals and
        // offers Command6 if books remain.
        if (!now.rejected.empty()) {
            plan_ = std::move(now);
            showPlan();
            // Counts from plan_ because now has been moved from.
            msg::warning(tr("预览之后图书馆中的数据有了变化，有 %1 条记录不再合格，什么也没有导入。").arg(plan_->rejected.size()));
            return;
        }
        Progress progress(this, tr("正在导入…"));
        marcimport::write(Module1::db_conn, now, progress.callback());
    } catch (const DbError& e) {
        msg::warning(e.description());
        return;
    }
    plan_.reset();
    bytes_.clear();
    showPlan();
    // Set after showPlan(). Nothing is subtracted from the records here, since a plan with
    // refusals returned earlier.
    importsteps::done(Label3, tr("已从 %1 条 MARC 记录导入 %2 本图书。").arg(now.records).arg(now.books.size()));
}
