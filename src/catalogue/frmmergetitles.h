#pragma once
#include "screen.h"
#include "titles.h"

#include <vector>

class QPushButton;
class QTreeWidget;
class StatusLine;

// 工具 → 合并书目: the sets of titles that may be one (the same ISBN under
// different titles, the same title and author under another publisher),
// each with its titles. 合并 makes the copies of the set's other titles
// copies of the chosen one (or of the first); 保持分开 keeps the set apart,
// and it is not offered again. For the right "system" only.
class frmmergetitles : public Screen {
    Q_OBJECT
public:
    frmmergetitles();
    void opening() override;

private:
    void reload();
    // The set of the current item, and which of its titles stays.
    int currentSet(qint64* kept = nullptr) const;
    void mergeNow();
    void keepApartNow();

    std::vector<std::vector<titles::Title>> sets_;
    QTreeWidget* Tree1;    // the sets and their titles
    StatusLine* Label1;
    QPushButton* Command1; // 合并
    QPushButton* Command2; // 保持分开
    QPushButton* Command3; // 关闭
};
