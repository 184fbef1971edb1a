#pragma once
#include "printersetup.h"
#include "overdue.h"
#include "screen.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class StatusLine;
class QPrinter;
class QPushButton;
class QTableWidget;

// The loans whose due date has passed, most overdue first, sortable by any
// column; exported as CSV or printed as notices, one per page or three
// slips per page, optionally grouped by 工作单位.
class frmoverdue : public Screen {
    Q_OBJECT
public:
    frmoverdue();
    void opening() override;

    // Sets up the printer as the print dialog would; false when cancelled.
    // Tests replace the dialog with a PDF file.
    using PrinterSetup = printersetup::Setup;
    static void setPrinterSetup(PrinterSetup setup);

private:
    void load();
    void exportList();
    void printNotices();

    std::vector<overdue::Loan> loans_;
    QDate today_;
    StatusLine* Label1; // the count, spoken when it changes (刷新 too)
    QTableWidget* DataGrid1;
    QComboBox* Combo1; // layout of the notices
    QCheckBox* Check1; // grouped by 工作单位
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4; // 刷新 (F5)
};
