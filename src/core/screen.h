#pragma once
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include "search.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QWidget;
class RecordGrid;
class Recordset;

// The base of every screen: a non-modal top-level window with the keyboard
// behaviour of a dialog (Enter presses the default button, Esc the cancel
// button), built from the design size in twips.
class Screen : public QDialog {
    Q_OBJECT
public:
    // Maximized screens are centred for when they are restored, except
    // MaximizedSystemPlaced, which the windowing system places.
    enum class Placement { Centred, Maximized, MaximizedSystemPlaced, SystemPlaced };

    Screen(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    // The opening steps of the screen; run once, when the screen is created.
    virtual void opening() {}
    // True while the screen holds typed changes that closing would drop.
    virtual bool hasUnsavedChanges() const { return false; }
    // Items another screen hands over (e.g. "readers": reader numbers to
    // print cards for); a screen that takes none ignores them.
    virtual void receive(const QString& what, const QStringList& items)
    {
        Q_UNUSED(what);
        Q_UNUSED(items);
    }
    // The texts of one column of every row a grid shows (its model's rows).
    static QStringList columnTexts(const QAbstractItemView* grid, int column);
    // A caption without its mnemonic: "编号名单(&L)" is "编号名单", "A&&B" is "A&B".
    static QString plainCaption(const QString& caption);
    // Opens 打印标签 with cards for the reader numbers in `column` of the
    // rows `grid` shows; warns when it shows none.
    static void printCards(const QAbstractItemView* grid, int column);

    Placement placement() const { return placement_; }
    // True when the opening steps decided the screen cannot open.
    bool openingRefused() const { return refused_; }
    // Shows the screen as its design asks (maximized or centred).
    void present();
    // Brings the open screen to the front; a minimized one comes back in
    // the state it had before (a maximized one stays maximized).
    void bringBack();

    static int twips(int t) { return (t + 7) / 15; } // 15 twips per pixel at 96 dpi

    // Builders the screens share: controls with their object names.
    static QLineEdit* textBox(const QString& objectName, bool password = false);
    // A text box without a label of its own (a check box beside it names
    // it), named for screen readers.
    static QLineEdit* unlabelledBox(const QString& objectName, const QString& accessibleName);
    static QPushButton* pushButton(const QString& objectName, const QString& caption);
    static QCheckBox* checkBox(const QString& objectName, const QString& caption);
    // An editable list whose typed text is used exactly as typed: never
    // completed to a listed item, never added to the list. A screen that
    // needs its own line edit passes it here.
    static QComboBox* typedList(const QString& objectName, QLineEdit* edit = nullptr);
    // A label that shows stored data: the text is shown as it is, never
    // read as markup (a title "<b>x</b>" shows those characters).
    static QLabel* valueLabel(const QString& objectName, const QString& text = {});
    // Buttons side by side, centred; laid into frame when one is given.
    static QHBoxLayout* centredRow(std::initializer_list<QWidget*> widgets, QWidget* frame = nullptr);
    // A named frame with its caption (may be empty); with content, that
    // one widget fills it.
    static QGroupBox* frame(const QString& objectName, const QString& caption = {}, QWidget* content = nullptr);
    // Shows rs in grid for looking only: no cell edits, no deletion.
    static void showReadOnly(RecordGrid* grid, std::shared_ptr<Recordset> rs);
    // The search screens' 确定: the rows of table that meet every ticked
    // criterion, shown read-only; with none ticked, a warning asks for one.
    static void showSearch(RecordGrid* grid, const QString& table, const std::vector<search::Criterion>& criteria);

    // One label and its input in a two-column form: the pair at row, in
    // the left (column 0) or the right (column 1) half; span > 1 lets the
    // input run across the right half too. A QLabel input is a shown
    // value, so its caption is no buddy.
    struct Cell {
        QString labelName;
        QString caption;
        QWidget* input;
        int row;
        int column = 0;
        int span = 1;
    };
    // The inputs of both halves share the width; laid into frame when one is given.
    static QGridLayout* twoColumnForm(const std::vector<Cell>& cells, QWidget* frame = nullptr);

protected:
    // Design size (client area) in twips, and whether it has a maximize button.
    void setDesign(int widthTwips, int heightTwips, Placement placement, bool maximizeButton);
    // Called from opening(): the screen has said why it cannot open, and
    // the registry deletes it instead of showing it.
    void refuseOpening() { refused_ = true; }
    // Esc presses this button; without one, Esc closes the screen.
    void setCancelButton(QAbstractButton* button) { cancel_ = button; }
    // Connects a button to a handler that runs under the error guard.
    void onClick(QAbstractButton* button, std::function<void()> handler);
    // A label that names an input for screen readers and keyboard users.
    static QLabel* buddyLabel(const QString& objectName, const QString& text, QWidget* buddy);
    // Tab runs through the widgets in this order.
    void tabChain(const std::vector<QWidget*>& order);
    // The 确定/取消 pair: ok is the default button (Enter), cancel is
    // pressed by Esc and closes the screen. Returns their centred row.
    QHBoxLayout* okCancelRow(QPushButton* ok, QPushButton* cancel, QWidget* frame = nullptr);

    // One row of a simple form: a label named labelName that names input.
    struct Field {
        QString labelName;
        QString caption;
        QWidget* input;
    };
    // The layout of the simple forms: the labelled rows, then 确定 and 取消
    // centred below them. Tab runs down the rows, then 确定, then 取消; the
    // first input has the focus; 确定 is the default button (Enter) and 取消
    // is pressed by Esc and closes the screen.
    void layoutForm(const std::vector<Field>& rows, QPushButton* ok, QPushButton* cancel);
    // One line of labelled inputs in frame, the inputs sharing the width,
    // then the widgets of after (a button that acts on them).
    static QHBoxLayout* labelledLine(QWidget* frame, const std::vector<Field>& fields,
                                     std::initializer_list<QWidget*> after = {});

    void reject() override;
    // QDialog's own close handling would route a close through reject()
    // and the cancel button; a screen closes like any window.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Qt::WindowStates shownState_; // the state before the last minimizing
    Placement placement_ = Placement::Centred;
    bool refused_ = false;
    QPointer<QAbstractButton> cancel_;
};
