#pragma once
#include "screen.h"
#include "stocktakereport.h"

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class StatusLine;

// 盘点: starts a stocktake (the whole collection or some book categories)
// or continues the open one, takes the scanner's numbers one Enter at a
// time, each committed at once, with the live counts 应在架 / 已扫描 /
// 未找到; finishing shows the result rows, which go to CSV and PDF. The
// finished stocktakes are listed with their counts, and the report kept
// at each one's end can be shown and exported again. Only
// the right "system" may finish by withdrawing every 未找到 book as 遗失.
class frmstocktake : public Screen {
    Q_OBJECT
public:
    frmstocktake();
    void opening() override;

    // The most scans listed under the box; the counts hold all of them.
    static constexpr int kRecent = 200;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadState();
    // Runs a step that names the stocktake shown; when that one is no
    // longer open, shows what is and passes the refusal on.
    void reloadIfRefused(const std::function<void()>& step);
    void refreshCounts();
    void showCounts(const stocktake::Counts& c);
    void startNow();
    void scanNow();
    // The lent book scanned last: said with the offer to return it, which
    // only F3 or a click on Command9 takes (never the next scan's Enter).
    void offerReturn(const QString& bookNo, const QString& title);
    void takeOffer();
    void showResults();
    void finishNow(bool markMissing);
    void cancelNow();
    void exportCsv();
    void exportPdf();
    // Shows a report's rows; the live counts only for the open stocktake's.
    void showRows(const stocktakereport::Report& r, bool live = true);
    // The finished stocktakes, latest first, and the kept report of the one chosen.
    void loadFinished();
    void showFinished();
    void noteScan(const QString& text);

    std::optional<stocktake::Open> open_;
    stocktake::Counts counts_; // as shown
    QTimer* recount_; // reads the counts again after a pause in scanning
    QString offered_; // the lent book the offer is for, or empty
    std::optional<stocktakereport::Report> shown_; // the result rows on the screen

    QRadioButton* Option1; // 全部图书
    QRadioButton* Option2; // 按图书类别
    QListWidget* List1;    // the categories, ticked
    QPushButton* Command1; // 开始盘点
    QLabel* Label1;        // which stocktake is open
    QLineEdit* Text1;      // 图书编号
    QLabel* Label4;        // 应在架
    QLabel* Label6;        // 已扫描
    QLabel* Label8;        // 未找到
    QLabel* Label10;       // 借出中
    QPushButton* Command9; // 为它还书 (F3)
    StatusLine* lblstatus;
    QListWidget* List2; // the latest scans, newest first
    QTableWidget* DataGrid1;
    QPushButton* Command2; // 查看结果
    QPushButton* Command3; // 完成盘点
    QPushButton* Command4; // 完成并注销未找到的图书
    QPushButton* Command5; // 导出 CSV…
    QPushButton* Command6; // 导出 PDF…
    QPushButton* Command7; // 取消盘点
    QPushButton* Command8; // 关闭
    QTableWidget* DataGrid2; // 已完成的盘点
    QPushButton* Command10;  // 查看所选盘点的结果
    QGroupBox* fraResult_;
};
