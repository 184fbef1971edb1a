#pragma once
#include "screen.h"

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

// 图书馆设置: the library's own settings (系统设置), one box each, in the
// order settings::known() gives. The right "system" changes them; "guest"
// sees them read-only. Only what was changed here is written, in one
// transaction, so a setting changed at another desk meanwhile is kept.
class frmsettings : public Screen {
    Q_OBJECT
public:
    frmsettings();
    void opening() override;
    bool hasUnsavedChanges() const override;

private:
    void save();

    std::vector<QLineEdit*> boxes_; // Text1, Text2, … in the order of settings::known()
    QStringList loaded_;            // what each box showed when read
    QLabel* Label6;                 // what the history keeps, and for how long
    QPushButton* Command1;          // 确定
    QPushButton* Command2;          // 取消
};
