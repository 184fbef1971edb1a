#pragma once
#include "labels.h"
#include "labelsource.h"
#include "printersetup.h"
#include "screen.h"

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QPrinter;
class QSpinBox;
class QTabWidget;
class QTimer;
class StatusLine;

// The sheet as it will be printed: the first sheet of the run, scaled to
// the widget, painted by the same code as the PDF and the printer.
class LabelPreview : public QWidget {
    Q_OBJECT
public:
    LabelPreview();
    void show(const sheets::Sheet& sheet, int start, std::vector<labels::Label> first);
    QSize sizeHint() const override { return {300, 424}; }
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }
    // The page as painted now, at `perMm` pixels per millimetre.
    QImage render(double perMm) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    sheets::Sheet sheet_;
    int start_ = 1;
    std::vector<labels::Label> first_;
};

// 工具 → 打印标签: book labels (图书标签) and reader cards (读者证) on a
// sheet, from a start cell, printed or saved as PDF, with a live preview.
class frmlabels : public Screen {
    Q_OBJECT
public:
    frmlabels();
    void opening() override;
    // "readers": cards for exactly these reader numbers (the rows another
    // screen shows), as the 读者证 tab's list.
    void receive(const QString& what, const QStringList& items) override;

    // Sets up the printer as the print dialog would; false when cancelled.
    // Tests replace the dialog with a PDF file (for every label printing).
    using PrinterSetup = printersetup::Setup;
    static void setPrinterSetup(PrinterSetup setup);

    // The choice on the screen now, as it would be printed; throws DbError.
    labelsource::Selection selection();
    // Runs the preview at once (it otherwise follows typing after a moment).
    void refreshPreview();

private:
    bool cards() const;
    sheets::Sheet currentSheet() const;
    void fillSheets(const QString& select);
    void kindChanged();
    void sheetChanged();
    void schedulePreview();
    // The chosen labels, after asking about unknown listed numbers and
    // refusing numbers that do not fit; false when there is nothing to print.
    bool checkedSelection(labelsource::Selection& out);
    void print();
    void savePdf();
    // Remembers the sheet and the cell after the last label of a run of
    // `labels`: the next run (here or 编目's 打印书标) goes on from there.
    void remember(qint64 labels);
    void editSheets();

    std::vector<sheets::Sheet> custom_;
    QString library_;
    QTabWidget* tabKind;
    QLineEdit* bookFrom;
    QLineEdit* bookTo;
    QComboBox* bookCategory;
    QLineEdit* bookSince;
    QPlainTextEdit* bookNumbers;
    QLineEdit* readerFrom;
    QLineEdit* readerTo;
    QComboBox* readerCategory;
    QComboBox* readerUnit; // 班级/单位 (工作单位)
    QPlainTextEdit* readerNumbers;
    QComboBox* sheet;
    QSpinBox* start;
    QPushButton* cmdSheets;
    LabelPreview* preview;
    StatusLine* status;
    QPushButton* cmdPrint;
    QPushButton* cmdPdf;
    QPushButton* cmdClose;
    QTimer* previewTimer;
};
