/*
 * Builds, shows and closes the program's windows from shared parts. A screen sets its design and
 * lays out its controls through the static builders, then present() places and shows it; later
 * calls go to bringBack(), which relies on the window state that changeEvent() records. Esc
 * arrives at reject(), which clicks the cancel button or closes the window, and closing deletes
 * the object. The builders return controls without a parent, so a layout or a parent widget has to
 * adopt them.
 */
#include "screen.h"
#include "screens.h"

#include <QAbstractItemView>
#include <QRegularExpression>
#include "guard.h"
#include "messages.h"
#include "module1.h"
#include "recordgrid.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

Screen::Screen(const QString& objectName, const QString& caption, QWidget* parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    // Closing destroys the screen, so code that keeps a pointer across a close needs a QPointer,
    // as the registry in screens.cpp uses.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setSizeGripEnabled(false);
}

void Screen::setDesign(int widthTwips, int heightTwips, Placement placement, bool maximizeButton)
{
    placement_ = placement;
    // CustomizeWindowHint turns off the default title bar hints, so the window gets just the
    // buttons listed here. Qt hides a visible window when its flags change, so this belongs before
    // present().
    Qt::WindowFlags f = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
    if (maximizeButton) f |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(f);
    resize(twips(widthTwips), twips(heightTwips));
}

void Screen::present()
{
    if (placement_ == Placement::Centred || placement_ == Placement::Maximized) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect avail = s->availableGeometry();
            // Before the first show the layout may still need more room than the design size. The
            // larger value counts in each direction: 400x300 with a hint of 450x200 is centred as
            // 450x300.
            const QSize sz = size().expandedTo(sizeHint());
            move(avail.center() - QPoint(sz.width() / 2, sz.height() / 2));
        }
    }
    if (placement_ == Placement::Maximized || placement_ == Placement::MaximizedSystemPlaced) showMaximized();
    else show();
    raise();
    activateWindow();
}

void Screen::bringBack()
{
    // Setting the recorded state also drops the minimized flag: a screen maximized before gets
    // WindowMaximized back, a normal one gets no flag.
    if (isMinimized()) setWindowState(shownState_);
    show();
    raise();
    activateWindow();
}

void Screen::changeEvent(QEvent* event)
{
    // Nothing is recorded while the window is minimized, so shownState_ still holds the earlier
    // state when bringBack() needs it.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        shownState_ = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    QDialog::changeEvent(event);
}

void Screen::onClick(QAbstractButton* button, std::function<void()> handler)
{
    // With this as the context object, Qt drops the connection when the screen is destroyed, so
    // the handler may use the screen's members.
    connect(button, &QAbstractButton::clicked, this, [h = std::move(handler)] { guarded(h); });
}

QStringList Screen::columnTexts(const QAbstractItemView* grid, int column)
{
    QStringList out;
    const QAbstractItemModel* m = grid ? grid->model() : nullptr;
    if (!m) return out;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QString t = m->index(r, column).data().toString();
        // Empty texts are left out, so a position in the result need not equal the row number.
        if (!t.isEmpty()) out << t;
    }
    return out;
}

void Screen::printCards(const QAbstractItemView* grid, int column)
{
    const QStringList numbers = columnTexts(grid, column);
    if (numbers.isEmpty()) {
        msg::warning(tr("表格中没有读者，没有可以打印的读者证"));
        return;
    }
    screens::handOver(u"frmlabels"_s, u"readers"_s, numbers);
}

// Removes a bracketed mnemonic first, then single markers. A doubled "&" is parked as \x01 so that
// removing the single ones spares it: "A&&B&C" becomes "A\x01B&C", then "A\x01BC", then "A&BC".
QString Screen::plainCaption(const QString& caption)
{
    QString t = caption;
    static const QRegularExpression mnemonic(u"\\(&[^)]\\)"_s);
    t.remove(mnemonic);
    t.replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u'\x01', u'&');
    return t;
}

QLabel* Screen::buddyLabel(const QString& objectName, const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setBuddy(buddy);
    // The name a screen reader says has no mnemonic marker: "图书编号从(&F)" is "图书编号从".
    if (buddy) buddy->setAccessibleName(plainCaption(text));
    return l;
}

// Clicking the button runs its handlers, so Esc does just what the button does. While the button
// is disabled Esc does nothing. If the button has been destroyed, the QPointer is null and Esc
// closes the screen.
void Screen::reject()
{
    // QDialog::reject() would only hide the window; a screen closes.
    if (cancel_ && cancel_->isEnabled()) cancel_->click();
    else if (!cancel_) close();
}

void Screen::closeEvent(QCloseEvent* event) { event->accept(); }

QLineEdit* Screen::textBox(const QString& objectName, bool password)
{
    auto* e = new QLineEdit;
    e->setObjectName(objectName);
    if (password) {
        e->setEchoMode(QLineEdit::Password);
        // One "*" per character, whatever the style's own mask is.
        e->setStyleSheet(u"lineedit-password-character: 42;"_s);
    } else {
        // A box holds one line: a TAB or line break pasted into it (a title
        // copied from a table or a two-line form), or a run of them with
        // the spaces around, becomes one space, as the imports do. Before
        // the screen's own handlers, which read the text as it now is.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
            auto breaks = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
            if (std::none_of(text.begin(), text.end(), breaks)) return;
            // A break first takes away the spaces already written before it, then skips the breaks
            // and spaces after it, and leaves one space: "A", space, TAB, line break, space, "B"
            // gives "A B". Runs of spaces with no break beside them stay as typed.
            auto oneLine = [&](const QString& t) {
                QString out;
                for (qsizetype i = 0; i < t.size(); ++i) {
                    if (!breaks(t.at(i))) {
                        out.append(t.at(i));
                        continue;
                    }
                    while (out.endsWith(u' ')) out.chop(1);
                    while (i + 1 < t.size() && (breaks(t.at(i + 1)) || t.at(i + 1) == u' ')) ++i;
                    out.append(u' ');
                }
                return out;
            };
            const QString out = oneLine(text);
            // The new cursor is the length of the text left of it after the same rule. That can
            // exceed the whole: with "A", three spaces and a TAB, and the cursor before the TAB,
            // the left part stays 4 long while the whole shrinks to 2, so the cursor becomes 2.
            const int cursor = int(std::min(oneLine(text.left(e->cursorPosition())).size(), out.size()));
            // setText() does not emit textEdited, so this handler is not entered again. It does
            // move the cursor to the end, hence the next line.
            e->setText(out);
            e->setCursorPosition(cursor);
        });
    }
    return e;
}

QLineEdit* Screen::unlabelledBox(const QString& objectName, const QString& accessibleName)
{
    QLineEdit* e = textBox(objectName);
    e->setAccessibleName(accessibleName);
    return e;
}

QPushButton* Screen::pushButton(const QString& objectName, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    return b;
}

QCheckBox* Screen::checkBox(const QString& objectName, const QString& caption)
{
    auto* c = new QCheckBox(caption);
    c->setObjectName(objectName);
    return c;
}

QComboBox* Screen::typedList(const QString& objectName, QLineEdit* edit)
{
    auto* c = new QComboBox;
    c->setObjectName(objectName);
    // The combo box takes ownership of the edit passed in and becomes editable through it.
    if (edit) c->setLineEdit(edit);
    else c->setEditable(true);
    // Set after the line edit, which brings a completer of its own.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    return c;
}

QLabel* Screen::valueLabel(const QString& objectName, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QHBoxLayout* Screen::centredRow(std::initializer_list<QWidget*> widgets, QWidget* frame)
{
    // A layout made with a frame is installed on it, so the frame must not have one yet. Without a
    // frame the caller adds the row to a layout of its own.
    auto* row = frame ? new QHBoxLayout(frame) : new QHBoxLayout;
    row->addStretch();
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    return row;
}

QGroupBox* Screen::frame(const QString& objectName, const QString& caption, QWidget* content)
{
    auto* f = new QGroupBox(caption);
    f->setObjectName(objectName);
    if (content) (new QVBoxLayout(f))->addWidget(content);
    return f;
}

QHBoxLayout* Screen::labelledLine(QWidget* frame, const std::vector<Field>& fields, std::initializer_list<QWidget*> after)
{
    auto* line = new QHBoxLayout(frame);
    for (const Field& f : fields) {
        line->addWidget(buddyLabel(f.labelName, f.caption, f.input));
        line->addWidget(f.input, 1);
    }
    for (QWidget* w : after) line->addWidget(w);
    return line;
}

void Screen::showSearch(RecordGrid* grid, const QString& table, const std::vector<search::Criterion>& criteria)
{
    const auto q = search::build(table, criteria);
    // build() gives no query when there is nothing to search by; the grid then keeps what it
    // showed.
    if (!q) {
        msg::warning(tr("请选择查询方式！"), msg::Title::Default);
        return;
    }
    auto rs = std::make_shared<Recordset>(Module1::db_conn);
    rs->openFirst(q->sql, q->binds); // the grid reads the rest behind its first screen
    showReadOnly(grid, std::move(rs));
}

void Screen::showReadOnly(RecordGrid* grid, std::shared_ptr<Recordset> rs)
{
    // The rights are taken away before the rows are handed over.
    grid->setAllowDelete(false);
    grid->setAllowUpdate(false);
    grid->setDataSource(std::move(rs));
}

QGridLayout* Screen::twoColumnForm(const std::vector<Cell>& cells, QWidget* frame)
{
    auto* grid = frame ? new QGridLayout(frame) : new QGridLayout;
    bool right = false;
    for (const Cell& c : cells) {
        // Each half takes two grid columns, label then input: column 0 uses 0 and 1, column 1 uses
        // 2 and 3. A span of 2 makes the input 2 * 2 - 1 = 3 columns wide, from 1 to 3, across the
        // place of the right label.
        const int col = 2 * c.column;
        QWidget* buddy = qobject_cast<QLabel*>(c.input) ? nullptr : c.input;
        grid->addWidget(buddyLabel(c.labelName, c.caption, buddy), c.row, col);
        grid->addWidget(c.input, c.row, col + 1, 1, 2 * c.span - 1);
        right = right || c.column > 0 || c.span > 1;
    }
    grid->setColumnStretch(1, 1);
    // Column 3 stretches only when something reaches it; otherwise it would take width from a
    // one-column form.
    if (right) grid->setColumnStretch(3, 1);
    return grid;
}

void Screen::tabChain(const std::vector<QWidget*>& order)
{
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

QHBoxLayout* Screen::okCancelRow(QPushButton* ok, QPushButton* cancel, QWidget* frame)
{
    ok->setDefault(true);
    setCancelButton(cancel);
    // close() leads to closeEvent(), which accepts without calling reject(), so Esc, click and
    // close do not loop.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    return centredRow({ok, cancel}, frame);
}

void Screen::layoutForm(const std::vector<Field>& rows, QPushButton* ok, QPushButton* cancel)
{
    std::vector<Cell> cells;
    for (int r = 0; r < int(rows.size()); ++r)
        cells.push_back({rows[size_t(r)].labelName, rows[size_t(r)].caption, rows[size_t(r)].input, r});
    QGridLayout* grid = twoColumnForm(cells);
    QHBoxLayout* buttons = okCancelRow(ok, cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addLayout(grid);
    outer->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();

    std::vector<QWidget*> order;
    for (const Field& f : rows) order.push_back(f.input);
    order.push_back(ok);
    order.push_back(cancel);
    // Tab order can link only widgets of the same window. Adding the layouts to outer has made
    // them children of this screen, so this must come after.
    tabChain(order);
    if (!rows.empty()) rows.front().input->setFocus();
}
