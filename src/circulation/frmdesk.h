#pragma once
#include "lending.h"
#include "module1.h"
#include "screen.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RowView;
class StatusLine;
class TextRows;
class QTimer;

// The lending counter: a scanned reader number, then scanned book numbers
// lend or take back books one after another, or place holds (预约) on
// their titles; the reader's loans can be renewed, and a forgiving search
// finds a book by part of its title, author or number. It uses the same
// transactions as the borrow and the return screens.
class frmdesk : public Screen {
    Q_OBJECT
public:
    // The desk's library; another connection only for measuring the desk on another copy.
    explicit frmdesk(Connection& db = Module1::db_conn);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scanReader();
    void scanBook();
    void lendBook(const QString& bookNo);
    void returnBook(const QString& bookNo);
    // A hold for the shown reader on the book's title.
    void placeHold(const QString& bookNo);
    // 预约 on the result chosen in the search, whatever the mode.
    void holdHit();
    void renewCurrent();
    void find();
    void findNow(); // Enter in the search box: no waiting for the pause
    void takeHit(int row);
    qint64 currentLoan() const; // the 借阅编号 of the current row of the loans, or 0
    enum class Mode { Lend, Return, Hold };
    void chooseMode(Mode mode);

    void showReader(const std::optional<lending::ReaderCard>& card);
    // Reads the shown reader and the loans again; keeps loanNo chosen when given.
    void refreshReader(qint64 loanNo = 0);
    // Shows the reader with this number, if there is one, as a scan of
    // the reader's card does: true when there is.
    bool switchToReader(const QString& readerNo);
    // Shows the card (when there is one) as switchToReader does.
    bool takeReader(const std::optional<lending::ReaderCard>& card);
    // "读者：张三", with the count of overdue loans when there are any.
    void sayReader();
    // The book's details (ISBN, 索书号, 价格, 页数, …) in the book panel;
    // empty for no book, or a book without details.
    // The details line of the book last scanned (empty: none).
    void showBook(const QString& details);
    // A refused scan or press, said on the status line (red, spoken, with the
    // bell) instead of in a box that the scanner's next Enter would close;
    // the box keeps the focus with its text selected, ready for the next scan.
    void refuse(QLineEdit* box, const QString& text);
    void status(const QString& text);
    // The box the next scan goes to, with its text selected.
    void focusBox(QLineEdit* box);

    QLineEdit* txtreader;
    QLabel* lblname;
    QLabel* lblcategory;
    QLabel* lblcount;
    QRadioButton* optborrow;
    QRadioButton* optback;
    QRadioButton* opthold;
    QLineEdit* txtbook;
    QLabel* lbldetails;
    RowView* gridloans;
    TextRows* loans_;
    QPushButton* cmdrenew;
    QLineEdit* txtfind;
    RowView* lstfind;
    QPushButton* cmdhold; // 预约 the chosen result
    TextRows* hits_;
    StatusLine* lblstatus;
    QPushButton* cmdclose;
    QTimer* findTimer_;

    Connection& db_;
    std::optional<lending::ReaderCard> reader_; // the reader shown, if any
    int overdue_ = 0;                          // how many of the shown loans are overdue
};
