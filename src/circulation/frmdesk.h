#pragma once
#include "lending.h"
#include "screen.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TextRows;
class QTimer;

// The lending counter: a scanned reader number, then scanned book numbers
// lend or take back books one after another; the reader's loans can be
// renewed, and a forgiving search finds a book by part of its title,
// author or number. It uses the same transactions as the borrow and the
// return screens.
class frmdesk : public Screen {
    Q_OBJECT
public:
    frmdesk();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scanReader();
    void scanBook();
    void lendBook(const QString& bookNo);
    void returnBook(const QString& bookNo);
    void renewCurrent();
    void find();
    void findNow(); // Enter in the search box: no waiting for the pause
    void takeHit(int row);
    qint64 currentLoan() const; // the 借阅编号 of the current row of the loans, or 0
    void chooseMode(bool lend);

    void showReader(const std::optional<lending::ReaderCard>& card);
    // Reads the shown reader and the loans again; keeps loanNo current when given.
    void refreshReader(qint64 loanNo = 0);
    // A refused scan: the warning, then the box's text selected for the next scan.
    void refuse(QLineEdit* box, const QString& text);
    void status(const QString& text);

    QLineEdit* txtreader;
    QLabel* lblname;
    QLabel* lblcategory;
    QLabel* lblcount;
    QRadioButton* optborrow;
    QRadioButton* optback;
    QLineEdit* txtbook;
    QTableView* gridloans;
    TextRows* loans_;
    QPushButton* cmdrenew;
    QLineEdit* txtfind;
    QTableView* lstfind;
    TextRows* hits_;
    QLabel* lblstatus;
    QPushButton* cmdclose;
    QTimer* findTimer_;

    std::optional<lending::ReaderCard> reader_; // the reader shown, if any
};
