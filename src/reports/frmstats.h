#pragma once
#include "printersetup.h"
#include "collection.h"
#include "screen.h"
#include "statistics.h"
#include "statsreport.h"

#include <functional>
#include <memory>

class ChartView;
class Connection;
class QDateEdit;
class QListWidget;
class QPrinter;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QTableView;
class StatusLine;

// 统计: the figures of a period (overview, charts, every table), each
// table exported as CSV, the charts saved as PNG, the whole report
// printed or saved as PDF. The last tab holds the collection's tables for
// an education bureau (collection::tables, as stats --clc gives them), with
// the reader categories counted as pupils, saved as CSV files, a workbook
// or a PDF, or printed. The figures are computed on a worker thread with a
// connection of its own, so the window stays responsive.
class frmstats : public Screen {
    Q_OBJECT
public:
    frmstats();
    ~frmstats() override;
    void opening() override;

    // The quick choices, as periods ending today at the latest.
    enum class Quick { Month, Term, Year, LastYear };
    static std::pair<QDate, QDate> quickPeriod(Quick quick, const QDate& today);

    // True while the figures are being computed.
    bool busy() const { return busy_; }
    const statistics::Report* report() const { return report_.get(); }
    const collection::Bureau* bureau() const { return bureau_.get(); }

    // Sets up the printer as the print dialog would; false when cancelled.
    using PrinterSetup = printersetup::Setup;
    static void setPrinterSetup(PrinterSetup setup);

private:
    void choose(Quick quick);
    void compute();
    void show(const statistics::Report& report);
    void setBusy(bool busy);
    void exportTable();
    void exportAll();
    // Says where an output went, on the status line and in a box.
    void confirm(const QString& text);
    void exportFolder(const QString& caption, const std::vector<statistics::Table>& tables,
                      const std::function<QStringList(const QString&, bool)>& write);
    statsreport::Contents contents() const;
    void saveChart(ChartView* chart, const QString& name);
    void savePdf();
    void print();
    // The bureau's tab.
    void showBureau(const collection::Bureau& bureau);
    void choosePupils();
    void exportBureau();
    void saveWorkbook();
    void saveBureauPdf();
    void printBureau();

    std::unique_ptr<statistics::Report> report_;
    std::unique_ptr<collection::Bureau> bureau_;
    // The worker's connection, opened by the first computation and kept
    // for the next (opening checks the whole file); one worker at a time.
    std::shared_ptr<Connection> workerConn_;
    bool busy_ = false;
    bool again_ = false; // asked for while busy: computed once the worker is done
    int generation_ = 0; // of the latest computation; older results are dropped
    QDateEdit* Text1;
    QDateEdit* Text2;
    QSpinBox* Text3;
    QPushButton* Command1; // 本月
    QPushButton* Command2; // 本学期
    QPushButton* Command3; // 本年
    QPushButton* Command4; // 去年
    QPushButton* Command5; // 统计
    StatusLine* Label1;
    QProgressBar* ProgressBar1;
    std::vector<QLabel*> overview_;
    ChartView* Chart1;
    ChartView* Chart2;
    QPushButton* Command6; // 保存图表 (每月)
    QPushButton* Command7; // 保存图表 (类别)
    QTabWidget* Tab1;
    std::vector<QTableView*> grids_;
    QPushButton* Command8;  // 导出 CSV… (the current table, or all into a folder)
    QCheckBox* Check1;      // 报表中列出从未借出的图书
    QPushButton* Command9;  // 打印
    QPushButton* Command10; // 存为 PDF
    QPushButton* Command11; // 关闭
    QListWidget* List1;     // the reader categories counted as pupils
    QTabWidget* Tab2;       // the bureau's tables
    std::vector<QTableView*> bureauGrids_;
    QPushButton* Command12; // 导出 CSV… (every bureau table into a folder)
    QPushButton* Command13; // 存为工作簿…
    QPushButton* Command14; // 存为 PDF…
    QPushButton* Command15; // 打印…
};
