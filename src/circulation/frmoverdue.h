#pragma once
#include "overdue.h"
#include "screen.h"

#include <functional>

class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;

// The loans whose due date has passed, most overdue first; exported as CSV
// or printed as one notice per reader.
class frmoverdue : public Screen {
    Q_OBJECT
public:
    frmoverdue();
    void opening() override;

    // Sets up the printer as the print dialog would; false when cancelled.
    // Tests replace the dialog with a PDF file.
    using PrinterSetup = std::function<bool(QPrinter&, QWidget* parent)>;
    static void setPrinterSetup(PrinterSetup setup);

private:
    void load();
    void exportList();
    void printNotices();

    std::vector<overdue::Loan> loans_;
    QDate today_;
    QLabel* Label1;
    QTableWidget* DataGrid1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
};
