#include "recordgrid.h"
#include "guard.h"
#include "statusline.h"
#include "rowrules.h"

#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaProperty>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cmath>

using namespace Qt::StringLiterals;

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent), reader_(new QTimer(this))
{
    // Zero: the next step runs as soon as the events waiting (paint, keys,
    // the mouse) have been handled, so the grid answers while it reads.
    reader_->setInterval(0);
    reader_->setSingleShot(true);
    connect(reader_, &QTimer::timeout, this, &RecordsetModel::readStep);
}

void RecordsetModel::setRecordset(std::shared_ptr<Recordset> rs)
{
    beginResetModel();
    rs_ = std::move(rs);
    shown_ = rs_ && rs_->isOpen() ? rs_->rowsRead() : 0;
    endResetModel();
    startReading();
}

void RecordsetModel::reload()
{
    beginResetModel();
    shown_ = rs_ && rs_->isOpen() ? rs_->rowsRead() : 0;
    endResetModel();
    startReading();
}

void RecordsetModel::startReading()
{
    if (!isReading()) {
        reader_->stop();
        return;
    }
    reader_->start();
    // Counted with the first step, not before the first paint.
    emit readingProgress(rs_->rowsRead(), -1, false);
}

bool RecordsetModel::isReading() const { return rs_ && rs_->isOpen() && (rs_->reading() || shown_ < rs_->rowsRead()); }

void RecordsetModel::readStep()
{
    if (!rs_ || !rs_->isOpen()) return;
    // A failure to read is said once; the rows read so far stay shown.
    guarded([this] {
        QElapsedTimer clock;
        clock.start();
        // About a frame's worth at a time.
        while (rs_->reading() && clock.elapsed() < 12) rs_->readMore(512);
    });
    showRead();
    if (isReading()) reader_->start();
}

void RecordsetModel::showRead()
{
    if (!rs_ || !rs_->isOpen()) return;
    const int read = rs_->rowsRead();
    if (read > shown_) {
        beginInsertRows({}, shown_, read - 1);
        shown_ = read;
        endInsertRows();
    }
    int expected = read;
    if (rs_->reading()) guarded([&] { expected = rs_->expectedCount(); });
    emit readingProgress(read, expected, !rs_->reading());
}

void RecordsetModel::readAll()
{
    if (!rs_ || !rs_->isOpen()) return;
    const bool was = isReading();
    guarded([this] { rs_->rowCount(); });
    reader_->stop();
    if (was) showRead();
}

bool RecordsetModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && isReading(); }

void RecordsetModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !isReading()) return;
    // The view scrolled to the last row shown: the next rows now.
    guarded([this] { rs_->readMore(1024); });
    showRead();
}

int RecordsetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !rs_ || !rs_->isOpen() ? 0 : shown_;
}

int RecordsetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !rs_ ? 0 : rs_->fieldCount();
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !rs_ || index.row() >= rs_->rowsRead()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const QVariant v = rs_->valueAt(index.row(), index.column());
        return role == Qt::EditRole ? QVariant(v.toString()) : v;
    }
    if (role == Qt::BackgroundRole && rs_->rowHasPending(index.row())) return QColor(255, 248, 200);
    // Numbers line up on their last digit.
    if (role == Qt::TextAlignmentRole && rs_->isOpen() && index.column() < rs_->fieldCount()) {
        const schema::ColumnType t = rs_->fieldType(index.column());
        if (t == schema::ColumnType::Int16 || t == schema::ColumnType::AutoNumber)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (!rs_ || section < 0 || section >= rs_->fieldCount()) return {};
    return rs_->fieldName(section);
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Asked during paint: never throws, also for a result set closed under the grid.
    if (editable_ && rs_ && rs_->isOpen() && index.isValid() && index.column() < rs_->fieldCount() &&
        rs_->fieldType(index.column()) != schema::ColumnType::AutoNumber)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The box that shows a refusal takes the focus from the editor, whose
    // delegate then offers the same value again: answer that once only.
    if (inSetData_) return false;
    lastRefused_ = false;
    if (role != Qt::EditRole || !editable_ || !rs_ || !index.isValid()) return false;
    if (!(flags(index) & Qt::ItemIsEditable)) return false;
    // Typing the stored value again is no change.
    if (value.toString() == rs_->valueAt(index.row(), index.column()).toString()) return false;
    // A refused value shows its description; the cell keeps its value.
    inSetData_ = true;
    const bool ok = guarded([&] {
        // The text rule of the add screens and the imports, for a cell.
        const int col = index.column();
        if (rs_->fieldType(col) == schema::ColumnType::Text) {
            const QString why = rowrules::refusal(rs_->table().name, rs_->fieldName(col), value.toString());
            if (!why.isEmpty()) throw DbError(why);
        }
        rs_->setValueAt(index.row(), col, value.toString());
    });
    inSetData_ = false;
    lastRefused_ = !ok;
    if (ok) emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return ok;
}

RecordGrid::RecordGrid(QWidget* parent) : QTableView(parent), model_(new RecordsetModel(this))
{
    setModel(model_);
    setObjectName(u"DataGrid1"_s);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(true);
    // Fixed row heights keep the view from measuring rows: 100,000 rows
    // bind and scroll without per-row work.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(110);
    horizontalHeader()->setStretchLastSection(true);
    setAccessibleName(tr("记录表格"));

    // Over the lower left corner of the rows, while the rest is read.
    loading_ = new StatusLine(u"loadingStatus"_s, tr("载入记录"), this);
    loading_->setAutoFillBackground(true);
    loading_->setBackgroundRole(QPalette::ToolTipBase);
    loading_->setForegroundRole(QPalette::ToolTipText);
    loading_->setMargin(3);
    // A passing count: plain painted text, without the text document that
    // a selectable label lays out on every change.
    loading_->setTextInteractionFlags(Qt::NoTextInteraction);
    loading_->hide();
    connect(model_, &RecordsetModel::readingProgress, this, &RecordGrid::showProgress);
}

void RecordGrid::showProgress(int read, int expected, bool done)
{
    static const QLocale zh(QLocale::Chinese, QLocale::China);
    if (done) {
        if (loading_->isHidden()) return;
        loading_->say(tr("已载入全部 %1 行").arg(zh.toString(read)));
        loading_->hide();
        return;
    }
    loading_->say(expected < 0 ? tr("已载入 %1 行……").arg(zh.toString(read))
                               : tr("已载入 %1 / %2 行").arg(zh.toString(read), zh.toString(expected)));
    loading_->show();
    loading_->raise();
    placeLoadingStatus();
}

void RecordGrid::placeLoadingStatus()
{
    if (!loading_ || loading_->isHidden()) return;
    loading_->adjustSize();
    const QRect rows = viewport()->geometry();
    loading_->move(rows.left() + 2, std::max(rows.top(), rows.bottom() - loading_->height() - 1));
}

void RecordGrid::updateGeometries()
{
    QTableView::updateGeometries();
    placeLoadingStatus();
}

QModelIndex RecordGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+End goes to the last row of the result, not of the rows read so far.
    if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier)) model_->readAll();
    return QTableView::moveCursor(cursorAction, modifiers);
}

void RecordGrid::setDataSource(std::shared_ptr<Recordset> rs)
{
    model_->setRecordset(std::move(rs));
    fitColumns();
    const auto& r = model_->recordset();
    if (r && r->isOpen() && r->rowsRead() > 0) selectRow(0, 0);
}

namespace {
// The width the item delegate gives a cell of plain text: the advance of
// its widest line, the ink of a last glyph that reaches past its advance
// (as a text line measures it), and the focus frame's margin on either
// side. Measured so, without a style option and a text layout per cell,
// sizing the columns costs little beside painting them.
int textCellWidth(const QFontMetricsF& fm, const QString& text, int margin)
{
    qreal widest = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(QChar::LineSeparator, from);
        if (end < 0) end = text.size();
        const QString line = from == 0 && end == text.size() ? text : text.mid(from, end - from);
        qreal w = fm.horizontalAdvance(line);
        if (!line.isEmpty() && !line.back().isSurrogate()) w += std::max<qreal>(0, -fm.rightBearing(line.back()));
        widest = std::max(widest, w);
        from = end + 1;
    }
    return int(std::ceil(widest)) + margin;
}
} // namespace

void RecordGrid::fitColumns()
{
    QHeaderView* header = horizontalHeader();
    const int cols = model_->columnCount();
    const int first = std::max(0, rowAt(0));
    const int inView = viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) + 1;
    const int last = std::min(model_->rowCount(), first + inView);
    // About thirty characters: a long title or address is cut there rather
    // than pushing every other column out of sight.
    const int widest = fontMetrics().horizontalAdvance(QString(30, u'字'));
    // Another delegate measures its own way.
    auto* plain = itemDelegate() && itemDelegate()->metaObject() == &QStyledItemDelegate::staticMetaObject
                      ? static_cast<QStyledItemDelegate*>(itemDelegate())
                      : nullptr;
    const QFontMetricsF fm(font());
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QLocale here = locale();
    QStyleOptionViewItem option;
    if (!plain) initViewItemOption(&option);
    QHash<QString, int> measured; // a category or 是/否 repeats down a column
    for (int c = 0; c < cols; ++c) {
        int w = header->sectionSizeHint(c);
        for (int r = first; r < last; ++r) {
            const QModelIndex idx = model_->index(r, c);
            if (!plain) {
                w = std::max(w, itemDelegate()->sizeHint(option, idx).width());
                continue;
            }
            const QVariant v = model_->data(idx, Qt::DisplayRole);
            if (!v.isValid() || v.isNull()) continue;
            const QString text = plain->displayText(v, here);
            auto m = measured.find(text);
            if (m == measured.end()) m = measured.insert(text, textCellWidth(fm, text, margin));
            w = std::max(w, *m);
        }
        header->resizeSection(c, std::min(w, widest));
    }
}

void RecordGrid::setAllowUpdate(bool on)
{
    // Commit what the open editor holds before editing ends.
    if (!on) commitEdit();
    model_->setEditable(on);
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

bool RecordGrid::editorChanged() const
{
    if (!isEditing()) return false;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) return false;
    const QMetaProperty p = editor->metaObject()->userProperty();
    if (!p.isValid()) return false;
    return p.read(editor).toString() != model_->data(currentIndex(), Qt::EditRole).toString();
}

bool RecordGrid::commitEdit()
{
    if (!isEditing()) return true;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) return true;
    QPointer<QWidget> guard(editor);
    commitData(editor);
    const bool refused = model_->lastRefused();
    // A box shown by the commit takes the focus, and the delegate may have
    // closed the editor on losing it.
    if (guard && indexWidget(currentIndex()) == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
    return !refused;
}

void RecordGrid::discardEdit()
{
    if (!isEditing()) return;
    if (QWidget* editor = indexWidget(currentIndex())) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void RecordGrid::refresh()
{
    const int col = std::max(0, currentIndex().column());
    // A reset of the model sets every column back to the default width.
    QHeaderView* header = horizontalHeader();
    QList<int> widths;
    for (int c = 0; c < header->count(); ++c) widths << header->sectionSize(c);
    model_->reload();
    if (widths.size() == header->count())
        for (int c = 0; c < header->count(); ++c) header->resizeSection(c, widths[c]);
    else
        fitColumns();
    const auto& r = model_->recordset();
    if (r && r->isOpen() && !r->eof()) selectRow(r->position(), col);
}

void RecordGrid::selectRow(int row, int col)
{
    const QModelIndex idx = model_->index(row, col);
    setCurrentIndex(idx);
    scrollTo(idx);
}

std::optional<int> RecordGrid::bookmark() const
{
    const auto& r = model_->recordset();
    if (!r || !r->isOpen() || r->eof()) return std::nullopt;
    return r->position();
}

QString RecordGrid::cellText(int col) const
{
    const auto b = bookmark();
    if (!b) throw DbError(tr("没有当前记录"));
    return model_->recordset()->textAt(*b, col);
}

void RecordGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    const auto& r = model_->recordset();
    if (r && r->isOpen() && current.isValid() && current.row() < r->rowsRead()) {
        r->moveTo(current.row());
        emit currentCellChanged();
    }
}

void RecordGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        if (allowDelete_) {
            guarded([&] {
                const auto& r = model_->recordset();
                if (!r) throw DbError(tr("没有当前记录"));
                r->deleteRow();
                refresh();
            });
        }
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste) && state() != QAbstractItemView::EditingState) {
        // Pasting into a cell is typing into it: only with editing on, and
        // checked like any typed value.
        const QModelIndex idx = currentIndex();
        if (allowUpdate() && idx.isValid() && (model_->flags(idx) & Qt::ItemIsEditable)) {
            if (const QClipboard* cb = QGuiApplication::clipboard()) model_->setData(idx, cb->text(), Qt::EditRole);
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
