/*
 * Turns a choice of books or readers into labels and paints them on the preview, the printer or a
 * PDF. Edits on the screen restart a short timer, and its timeout reads the selection from the
 * database and redraws the preview. print() and savePdf() read the selection again through
 * checkedSelection(), so they do not depend on what the preview last showed. opening() has to load
 * the custom sheets before kindChanged() fills the sheet list from them. A finished run stores its
 * sheet and next cell, which kindChanged() reads back for the tab in use.
 */
#include "frmlabels.h"
#include "records.h"
#include "filechooser.h"
#include "guard.h"
#include "labelsettings.h"
#include "messages.h"
#include "module1.h"
#include "printersetup.h"
#include "scanbox.h"
#include "sheetsdialog.h"
#include "statusline.h"
#include "values.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// allText() and RunProgress are not members of the screen, so they translate through this, under
// the screen's own context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(frmlabels)
};
} // namespace

namespace {
// The first entry of each filter list. selection() goes by its index 0, never by this text, so a
// category of the same name could not be mistaken for it.
QString allText() { return Texts::tr("（全部）"); }

// A progress box that appears only when the run takes more than a moment,
// and is gone once the run has ended: left up beside the box that tells
// the outcome, the next Enter would press its 取消.
struct RunProgress {
    msg::ModalScope scope; // the box is the screen's child: the screen stays while it runs
    QProgressDialog box;
    RunProgress(QWidget* parent, qint64 total) : box(Texts::tr("正在生成标签…"), Texts::tr("取消"), 0, int(total), parent)
    {
        box.setWindowTitle(Texts::tr("打印标签"));
        box.setWindowModality(Qt::WindowModal);
        box.setMinimumDuration(500);
        // With auto reset on, reaching the maximum would reset the box, which hides it and clears
        // wasCanceled(). Here it stays as it is until end().
        box.setAutoReset(false);
    }
    // The returned function holds a pointer to this object and must not outlive it. Since the box
    // is modal, setValue() also processes events, and that is how a click on 取消 is noticed during
    // a run. False tells the painting code to stop.
    labels::Progress callback()
    {
        return [this](qint64 done) {
            box.setValue(int(done));
            return !box.wasCanceled();
        };
    }
    // Closing a progress dialog counts as cancelling it, so wasCanceled() says nothing useful
    // after this. The callers go by the cancelled flag of the Result they already hold.
    void end() { box.close(); }
};
} // namespace

void frmlabels::setPrinterSetup(PrinterSetup setup) { printersetup::replace(std::move(setup)); }

LabelPreview::LabelPreview()
{
    setObjectName(u"preview"_s);
    setAccessibleName(tr("第一张标签纸的预览"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(210, 297);
}

// Shares its name with QWidget::show() but does not make the widget visible. It stores what to
// paint and asks for a repaint, which Qt delivers later through paintEvent().
void LabelPreview::show(const sheets::Sheet& sheet, int start, std::vector<labels::Label> first)
{
    sheet_ = sheet;
    start_ = start;
    first_ = std::move(first);
    update();
}

// Keeps the paper's proportions: for paper of 210 × 297, a width of 420 gives a height of 594.
// Without a paper width the result is square, which also avoids dividing by zero.
int LabelPreview::heightForWidth(int w) const
{
    return sheet_.paperWidth > 0 ? int(w * sheet_.paperHeight / sheet_.paperWidth) : w;
}

QImage LabelPreview::render(double perMm) const
{
    QImage img(QSize(int(sheet_.paperWidth * perMm), int(sheet_.paperHeight * perMm)), QImage::Format_RGB32);
    // The image carries its real size: 4 pixels per millimetre become 4000 dots per metre.
    img.setDotsPerMeterX(int(perMm * 1000));
    img.setDotsPerMeterY(int(perMm * 1000));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    labels::paintFirstSheet(p, perMm, sheet_, start_, first_);
    return img;
}

void LabelPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (sheet_.paperWidth <= 0) return;
    // The smaller of the two scales lets the whole sheet fit, with at least 4 pixels free on each
    // side. A widget of 308 × 305 and paper of 210 × 297 give min(1.43, 1) = 1, and the sheet is
    // then moved by 49 and 4 pixels to the middle.
    const double perMm = std::min((width() - 8) / sheet_.paperWidth, (height() - 8) / sheet_.paperHeight);
    // A widget no more than 8 pixels wide or high leaves no room for the sheet.
    if (perMm <= 0) return;
    p.translate((width() - sheet_.paperWidth * perMm) / 2, (height() - sheet_.paperHeight * perMm) / 2);
    p.setRenderHint(QPainter::Antialiasing);
    labels::paintFirstSheet(p, perMm, sheet_, start_, first_);
    // Drawn after the labels so that they cannot cover the paper's edge. Width 0 is a cosmetic
    // pen, one pixel wide at whatever scale.
    p.setPen(QPen(Qt::darkGray, 0));
    p.drawRect(QRectF(0, 0, sheet_.paperWidth * perMm, sheet_.paperHeight * perMm));
}

// Builds and connects the controls but reads nothing from the database. The lists stay empty until
// opening() fills them.
frmlabels::frmlabels() : Screen(u"frmlabels"_s, tr("打印标签"))
{
    setDesign(13500, 9000, Placement::Centred, true);

    // 图书标签
    bookFrom = textBox(u"bookFrom"_s);
    bookTo = textBox(u"bookTo"_s);
    bookCategory = new QComboBox;
    bookCategory->setObjectName(u"bookCategory"_s);
    bookSince = textBox(u"bookSince"_s);
    bookSince->setPlaceholderText(u"YYYY-MM-DD"_s);
    bookNumbers = new QPlainTextEdit;
    bookNumbers->setObjectName(u"bookNumbers"_s);
    // Tab leaves the list instead of typing a tab into it, so the keyboard can follow the tab
    // chain past it.
    bookNumbers->setTabChangesFocus(true);
    bookNumbers->setPlaceholderText(tr("粘贴或逐个扫描图书编号，每行一个"));
    auto* bookPage = new QWidget;
    bookPage->setObjectName(u"pageBooks"_s);
    auto* bf = new QFormLayout(bookPage);
    auto* bookRange = new QHBoxLayout;
    bookRange->addWidget(bookFrom);
    bookRange->addWidget(buddyLabel(u"lblBookTo"_s, tr("到(&T)"), bookTo));
    bookRange->addWidget(bookTo);
    bf->addRow(buddyLabel(u"lblBookFrom"_s, tr("图书编号从(&F)"), bookFrom), bookRange);
    bf->addRow(buddyLabel(u"lblBookCategory"_s, tr("类别(&C)"), bookCategory), bookCategory);
    bf->addRow(buddyLabel(u"lblBookSince"_s, tr("登记日期不早于(&D)"), bookSince), bookSince);
    bf->addRow(buddyLabel(u"lblBookNumbers"_s, tr("编号名单(&L)"), bookNumbers), bookNumbers);

    // 读者证
    readerFrom = textBox(u"readerFrom"_s);
    readerTo = textBox(u"readerTo"_s);
    readerCategory = new QComboBox;
    readerCategory->setObjectName(u"readerCategory"_s);
    readerUnit = new QComboBox;
    readerUnit->setObjectName(u"readerUnit"_s);
    readerNumbers = new QPlainTextEdit;
    readerNumbers->setObjectName(u"readerNumbers"_s);
    readerNumbers->setTabChangesFocus(true);
    readerNumbers->setPlaceholderText(tr("粘贴或逐个扫描读者编号，每行一个"));
    auto* readerPage = new QWidget;
    readerPage->setObjectName(u"pageCards"_s);
    auto* rf = new QFormLayout(readerPage);
    auto* readerRange = new QHBoxLayout;
    readerRange->addWidget(readerFrom);
    readerRange->addWidget(buddyLabel(u"lblReaderTo"_s, tr("到(&T)"), readerTo));
    readerRange->addWidget(readerTo);
    rf->addRow(buddyLabel(u"lblReaderFrom"_s, tr("读者编号从(&F)"), readerFrom), readerRange);
    rf->addRow(buddyLabel(u"lblReaderCategory"_s, tr("读者类别(&C)"), readerCategory), readerCategory);
    rf->addRow(buddyLabel(u"lblReaderUnit"_s, tr("班级/单位(&U)"), readerUnit), readerUnit);
    rf->addRow(buddyLabel(u"lblReaderNumbers"_s, tr("编号名单(&L)"), readerNumbers), readerNumbers);

    tabKind = new QTabWidget;
    tabKind->setObjectName(u"tabKind"_s);
    // The order of the two pages matters: cards() and receive() take index 1 to be the reader
    // cards.
    tabKind->addTab(bookPage, tr("图书标签"));
    tabKind->addTab(readerPage, tr("读者证"));

    sheet = new QComboBox;
    sheet->setObjectName(u"sheet"_s);
    start = new QSpinBox;
    start->setObjectName(u"start"_s);
    // Only cell 1 can be chosen until sheetChanged() knows how many cells the sheet has.
    start->setRange(1, 1);
    cmdSheets = pushButton(u"cmdSheets"_s, tr("自定义标签纸…"));
    auto* sheetBox = frame(u"frameSheet"_s, tr("标签纸"));
    auto* sf = new QFormLayout(sheetBox);
    sf->addRow(buddyLabel(u"lblSheet"_s, tr("标签纸(&S)"), sheet), sheet);
    sf->addRow(buddyLabel(u"lblStart"_s, tr("从第几个位置开始(&N)"), start), start);
    sf->addRow(QString(), cmdSheets);

    preview = new LabelPreview;
    status = new StatusLine(u"status"_s, tr("将要打印的标签"));
    status->setWordWrap(true);
    cmdPrint = pushButton(u"cmdPrint"_s, tr("打印…"));
    cmdPdf = pushButton(u"cmdPdf"_s, tr("存为 PDF…"));
    cmdClose = pushButton(u"cmdClose"_s, tr("关闭"));
    // No default button: a scanner types numbers into the boxes, and its
    // Enter moves on to the next box; printing and saving take their
    // button (Enter or Space on it) or its shortcut.
    cmdPrint->setToolTip(tr("打印… (Ctrl+P)"));
    cmdPdf->setToolTip(tr("存为 PDF… (Ctrl+S)"));
    scanbox::enterMovesOn({bookFrom, bookTo, bookSince, readerFrom, readerTo});

    auto* left = new QVBoxLayout;
    left->addWidget(tabKind, 1);
    left->addWidget(sheetBox);
    left->addWidget(status);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(preview, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top, 1);
    v->addLayout(centredRow({cmdPrint, cmdPdf, cmdClose}));
    setCancelButton(cmdClose);
    tabChain({tabKind, bookFrom, bookTo, bookCategory, bookSince, bookNumbers, readerFrom, readerTo, readerCategory,
              readerUnit, readerNumbers, sheet, start, cmdSheets, cmdPrint, cmdPdf, cmdClose});

    previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(300);
    connect(previewTimer, &QTimer::timeout, this, [this] { guarded([this] { refreshPreview(); }); });
    for (QLineEdit* e : {bookFrom, bookTo, bookSince, readerFrom, readerTo})
        connect(e, &QLineEdit::textChanged, this, &frmlabels::schedulePreview);
    for (QPlainTextEdit* e : {bookNumbers, readerNumbers})
        connect(e, &QPlainTextEdit::textChanged, this, &frmlabels::schedulePreview);
    for (QComboBox* c : {bookCategory, readerCategory, readerUnit})
        connect(c, &QComboBox::currentIndexChanged, this, &frmlabels::schedulePreview);
    connect(start, &QSpinBox::valueChanged, this, &frmlabels::schedulePreview);
    // A new sheet goes through sheetChanged() and not straight to the timer, because the highest
    // start cell has to follow it.
    connect(sheet, &QComboBox::currentIndexChanged, this, [this] { sheetChanged(); });
    connect(tabKind, &QTabWidget::currentChanged, this, [this] { kindChanged(); });
    onClick(cmdPrint, [this] { print(); });
    onClick(cmdPdf, [this] { savePdf(); });
    auto* ctrlP = new QShortcut(QKeySequence::Print, this);
    // The shortcut presses the button, so it does nothing while the button is disabled.
    connect(ctrlP, &QShortcut::activated, cmdPrint, &QPushButton::click);
    auto* ctrlS = new QShortcut(QKeySequence::Save, this);
    connect(ctrlS, &QShortcut::activated, cmdPdf, &QPushButton::click);
    onClick(cmdSheets, [this] { editSheets(); });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

void frmlabels::opening()
{
    library_ = labelsettings::libraryName(Module1::db_conn);
    custom_ = labelsettings::customSheets(Module1::db_conn);
    // The entry for no filter has to come first in each list, since selection() ignores a filter
    // at index 0.
    bookCategory->addItem(allText());
    bookCategory->addItems(records::bookCategoryNames(Module1::db_conn, true));
    readerCategory->addItem(allText());
    readerCategory->addItems(records::readerCategoryNames(Module1::db_conn));
    readerUnit->addItem(allText());
    readerUnit->addItems(records::readerUnits(Module1::db_conn));
    // Filling the lists has already started the preview timer. The refresh at the end of
    // kindChanged() stops it, so the selection is not read a second time for the same state.
    kindChanged();
    bookFrom->setFocus();
}

// Requests other than "readers" are ignored. The range, category and unit are cleared because
// selection() would otherwise pass them on along with the list. Changing the tab runs
// kindChanged(), which brings back the sheet and start cell last used for cards.
void frmlabels::receive(const QString& what, const QStringList& items)
{
    if (what != u"readers"_s) return;
    tabKind->setCurrentIndex(1);
    readerFrom->clear();
    readerTo->clear();
    readerCategory->setCurrentIndex(0);
    readerUnit->setCurrentIndex(0);
    readerNumbers->setPlainText(items.join(u'\n'));
    // Called directly, for two reasons: it writes its own text to the status line, so the message
    // below must come after it, and it stops the timer the changes above have started, which would
    // replace that message a moment later.
    refreshPreview();
    status->say(tr("已列出 %1 位读者的读者证，请选择标签纸后打印或存为 PDF").arg(items.size()));
}

bool frmlabels::cards() const { return tabKind->currentIndex() == 1; }

// Looks the sheet up by the item's data, which is the bare name; the visible text has the summary
// added. When nothing is found, as with an empty list, a built-in sheet for the current tab is
// used, so both of those names must stay among the built-in sheets.
sheets::Sheet frmlabels::currentSheet() const
{
    if (auto s = sheets::find(sheet->currentData().toString(), custom_)) return *s;
    return *sheets::find(cards() ? u"card-10"_s : u"a4-21"_s);
}

void frmlabels::fillSheets(const QString& select)
{
    // Clearing and refilling would otherwise run sheetChanged() on a half-filled list. As the
    // final choice is silent too, a caller has to run sheetChanged() itself afterwards.
    const QSignalBlocker block(sheet);
    sheet->clear();
    for (const QString& name : sheets::names(custom_)) {
        const auto s = sheets::find(name, custom_);
        sheet->addItem(tr("%1（%2）").arg(name, s->summary()), name);
    }
    int i = sheet->findData(select);
    // The wanted sheet may be gone, for example a custom one deleted since it was last used.
    if (i < 0) i = sheet->findData(cards() ? u"card-10"_s : u"a4-21"_s);
    sheet->setCurrentIndex(i);
}

// The order matters. sheetChanged() sets the new maximum before the start cell is restored; with
// the old sheet's maximum of 10 still in force, a remembered cell 15 would be cut to 10. The
// refresh comes last and stops the timer the earlier steps have started.
void frmlabels::kindChanged()
{
    const labelsettings::Last last = labelsettings::last(Module1::db_conn, cards());
    fillSheets(last.sheet);
    sheetChanged();
    start->setValue(std::min(last.start, start->maximum()));
    refreshPreview();
}

void frmlabels::sheetChanged()
{
    // Lowering the maximum also lowers the value: start cell 18 becomes 10 on a sheet of 10 cells.
    start->setMaximum(currentSheet().cells());
    schedulePreview();
}

// Starting a running timer begins its wait anew, so a burst of typing leads to one preview, 300 ms
// after the last key.
void frmlabels::schedulePreview() { previewTimer->start(); }

// Reads the fields of the tab in front only; what is filled in on the other tab has no effect. The
// database is queried on each call, so the result is as fresh as the call.
labelsource::Selection frmlabels::selection()
{
    labelsource::Choice c;
    QLineEdit* from = cards() ? readerFrom : bookFrom;
    QLineEdit* to = cards() ? readerTo : bookTo;
    QComboBox* category = cards() ? readerCategory : bookCategory;
    QPlainTextEdit* numbers = cards() ? readerNumbers : bookNumbers;
    c.from = values::trimSpaces(from->text());
    c.to = values::trimSpaces(to->text());
    // Index 0 is the entry for all, and -1 means an empty list; neither sets a filter.
    if (category->currentIndex() > 0) c.category = category->currentText();
    if (cards() && readerUnit->currentIndex() > 0) c.unit = readerUnit->currentText();
    // An empty date means no limit. One that cannot be read throws instead of being dropped, since
    // dropping it would quietly select more books than asked for.
    if (!cards() && !values::trimSpaces(bookSince->text()).isEmpty()) {
        c.since = values::parseDate(values::trimSpaces(bookSince->text()));
        if (!c.since) throw DbError(tr("登记日期“%1”不正确，应为 YYYY-MM-DD，例如 2026-09-01。").arg(bookSince->text()));
    }
    c.numbers = labelsource::parseNumbers(numbers->toPlainText());
    c.skipUnknown = true; // named below, and asked about before printing
    return cards() ? labelsource::readers(Module1::db_conn, c, library_)
                   : labelsource::books(Module1::db_conn, c, library_);
}

// Errors go to the status line beside an empty sheet and not into a message box: a half-typed date
// such as 2026-0 is normal while the user is still typing.
void frmlabels::refreshPreview()
{
    previewTimer->stop();
    const sheets::Sheet s = currentSheet();
    const int first = start->value();
    try {
        labelsource::Selection sel = selection();
        const qint64 n = qint64(sel.labels.size());
        QString text = tr("将打印 %1 个%2，用 %3 张标签纸。").arg(n)
                           .arg(cards() ? tr("读者证") : tr("标签"))
                           .arg(labels::sheetsFor(s, first, n));
        if (!sel.unknown.isEmpty())
            text += tr("名单中这些编号没有找到：%1。").arg(sel.unknown.join(tr("、")));
        const QStringList bad = labels::refusals(s, sel.labels, 1);
        if (!bad.isEmpty()) text += bad.first();
        // Keeps what fits on the first sheet: 21 cells and start cell 5 leave room for 17 labels.
        // This must follow the count and the refusals above, which look at the whole run, and the
        // labels are moved away on the next line.
        sel.labels.resize(std::min<size_t>(sel.labels.size(), size_t(s.cells() - first + 1)));
        preview->show(s, first, std::move(sel.labels));
        status->say(text);
    } catch (const DbError& e) {
        preview->show(s, first, {});
        status->say(e.description());
    }
}

// Shared by print() and savePdf(), so both ask the same questions in the same order. `out` is
// filled even when the answer is no, so it is of use only after true. A DbError from selection()
// passes through to the caller.
bool frmlabels::checkedSelection(labelsource::Selection& out)
{
    out = selection();
    if (!out.unknown.isEmpty() &&
        !msg::question(tr("名单中有 %1 个编号没有找到：%2。\n要打印其余的 %3 个吗？").arg(out.unknown.size())
                           .arg(out.unknown.join(tr("、")))
                           .arg(out.labels.size()),
                       msg::Title::Empty, msg::Default::Yes))
        return false;
    const sheets::Sheet s = currentSheet();
    labels::checkStart(s, start->value());
    // A range left open at its end runs to the last number: said, and asked,
    // before a run of many sheets begins.
    QLineEdit* from = cards() ? readerFrom : bookFrom;
    QLineEdit* to = cards() ? readerTo : bookTo;
    const qint64 n = qint64(out.labels.size());
    const int sheetCount = labels::sheetsFor(s, start->value(), n);
    // Asked only when a start is given, the end is empty and more than one sheet is needed. With
    // 30 labels on a sheet of 21 cells the question appears; with 10 labels from the first cell it
    // does not.
    if (!values::trimSpaces(from->text()).isEmpty() && values::trimSpaces(to->text()).isEmpty() && sheetCount > 1 &&
        !msg::question(tr("编号从“%1”起没有写“到”：将打印 %2 个%3，用 %4 张标签纸。\n要全部打印吗？")
                           .arg(values::trimSpaces(from->text()))
                           .arg(n)
                           .arg(cards() ? tr("读者证") : tr("标签"))
                           .arg(sheetCount)))
        return false;
    // One label that does not fit stops the whole run, so no sheet comes out with gaps. The box
    // lists what was refused, where the preview names just the first.
    if (const QStringList bad = labels::refusals(s, out.labels); !bad.isEmpty()) {
        msg::warning(tr("有编号无法印在标签纸“%1”上，没有打印：\n").arg(s.name) + bad.join(u'\n'));
        return false;
    }
    return true;
}

namespace {
// Hands out the labels one by one and returns false after the last. The position lives in the
// function itself, so each run needs a new source. The vector is held by reference and must
// outlive it; both callers keep theirs until the run has ended.
labels::Source sourceOf(const std::vector<labels::Label>& all)
{
    return [&all, i = size_t(0)](labels::Label& l) mutable {
        if (i >= all.size()) return false;
        l = all[i++];
        return true;
    };
}
} // namespace

void frmlabels::print()
{
    labelsource::Selection sel;
    if (!checkedSelection(sel)) return;
    const sheets::Sheet s = currentSheet();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(cards() ? tr("读者证") : tr("图书标签"));
    printer.setFullPage(true);
    labels::setUpPage(printer, s);
    if (!printersetup::ask(printer, this, tr("打印标签"))) return;
    // Set again because the setup may have changed it. Without full page the origin is the corner
    // of the printable area, and the labels would shift by the printer's margins.
    printer.setFullPage(true);
    RunProgress progress(this, qint64(sel.labels.size()));
    const labels::Result r = labels::paint(printer, s, start->value(), sourceOf(sel.labels), progress.callback());
    progress.end();
    // Leaves before remember(), so a cancelled run does not move the start cell for the next one.
    if (r.cancelled) {
        printer.abort();
        msg::plain(tr("已取消打印。"));
        return;
    }
    remember(r.labels);
    msg::plain(tr("已把 %1 个%2送到打印机，共 %3 张标签纸。").arg(r.labels)
                   .arg(cards() ? tr("读者证") : tr("标签"))
                   .arg(r.sheets));
}

void frmlabels::savePdf()
{
    labelsource::Selection sel;
    if (!checkedSelection(sel)) return;
    const sheets::Sheet s = currentSheet();
    // The file name is asked for after the checks, so nobody picks a name for a run that is then
    // refused.
    const QString file = filechooser::saveAs(this, tr("存为 PDF"), cards() ? tr("读者证.pdf") : tr("图书标签.pdf"));
    if (file.isEmpty()) return;
    RunProgress progress(this, qint64(sel.labels.size()));
    const labels::Result r = labels::writePdf(file, s, start->value(), sourceOf(sel.labels), progress.callback(),
                                              output::Existing::Replace);
    progress.end();
    if (r.cancelled) {
        msg::plain(tr("已取消，没有写入文件。"));
        return;
    }
    remember(r.labels);
    msg::plain(tr("已把 %1 个%2印在 %3 张标签纸上，存为“%4”。").arg(r.labels)
                   .arg(cards() ? tr("读者证") : tr("标签"))
                   .arg(r.sheets)
                   .arg(file));
}

// Counts cells from 0 for the remainder, then from 1 again. With 21 cells, 5 labels from cell 20
// give (19 + 5) % 21 + 1 = 4, on the following sheet. A run that exactly fills its last sheet
// gives 1. Books and cards are remembered separately.
void frmlabels::remember(qint64 labels)
{
    const int cells = currentSheet().cells();
    const int next = int((start->value() - 1 + labels) % cells) + 1;
    labelsettings::saveLast(Module1::db_conn, cards(), {sheet->currentData().toString(), next});
}

void frmlabels::editSheets()
{
    // The dialog is this screen's child on this stack: the screen must not
    // close (and delete it) while it is open.
    const msg::ModalScope scope;
    sheetsdialog dialog(Module1::db_conn, currentSheet(), this);
    dialog.exec();
    // Read again however the dialog was closed, since saving and deleting there take effect at
    // once.
    custom_ = labelsettings::customSheets(Module1::db_conn);
    // The current name is taken before fillSheets() clears the list. If that sheet was just
    // deleted, fillSheets() falls back to a built-in one.
    fillSheets(dialog.chosen().isEmpty() ? sheet->currentData().toString() : dialog.chosen());
    // Needed because fillSheets() is silent, and because a sheet saved under the same name may now
    // have a different number of cells.
    sheetChanged();
}
