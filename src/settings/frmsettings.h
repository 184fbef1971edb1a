#pragma once
#include "screen.h"

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class StatusLine;

// 系统设置: the library's own settings (系统设置), one control each, in the
// order settings::known() gives, typed as the setting is: a check box for
// 是/否, a spin box for a number, a list for the catalogues 编目 searches
// (each can be tried with 测试连接), a text box for the rest. The right
// "system" changes them; "guest" sees them read-only. Only what was
// changed here is written, in one transaction, so a setting changed at
// another desk meanwhile is kept, and a stored text the control cannot
// show (written by another tool) stays as it is unless changed here.
class frmsettings : public Screen {
    Q_OBJECT
public:
    frmsettings();
    ~frmsettings() override;
    void opening() override;
    bool hasUnsavedChanges() const override;

    // The probe 测试连接 runs on a worker: its timeout, in milliseconds.
    static constexpr int kTestTimeoutMs = 10000;
    // True while 测试连接 waits for an answer.
    bool testing() const { return testing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One setting's control: its value as the text that would be stored.
    struct Control {
        QString name;
        QWidget* widget;
        std::function<QString()> text;
        std::function<void(const QString&)> show;
    };
    void save();
    void addTarget();
    void removeTarget();
    void testTarget();
    QString targetsText() const;

    std::vector<Control> controls_; // in the order of settings::known()
    QStringList loaded_;            // what each control said when read
    bool testing_ = false;
    QListWidget* List1 = nullptr;   // 编目目标, one catalogue a row
    QLineEdit* Text10 = nullptr;    // a catalogue to add
    QPushButton* Command3 = nullptr; // 添加
    QPushButton* Command4 = nullptr; // 删除
    QPushButton* Command5 = nullptr; // 测试连接
    StatusLine* lblTarget = nullptr; // what 测试连接 found
    QLabel* lblHistory;              // what the history keeps, and for how long
    QPushButton* Command1;           // 确定
    QPushButton* Command2;           // 取消
};
