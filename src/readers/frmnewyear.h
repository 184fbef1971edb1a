#pragma once
#include "roster.h"
#include "screen.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class StatusLine;

// 新学年: the school's pupil list against the readers. 预览 shows the six
// groups (new readers, class changes, unchanged, leavers, leavers with
// books out, conflicts) with the readers in each and writes nothing; 应用
// makes a checked backup beside the library, then changes every reader in
// one transaction, as lendra-admin roster does. Afterwards the new readers'
// and movers' numbers are written as a list for their cards, and the
// leavers' books as a clearance list. For the right "system" only.
class frmnewyear : public Screen {
    Q_OBJECT
public:
    frmnewyear();
    void opening() override;

private:
    roster::Options options() const;
    void browse();
    void preview();
    void applyNow();
    void show(const roster::Plan& plan);
    void writeClearance();

    roster::Sheet sheet_;
    roster::Plan plan_;
    bool applied_ = false;
    QLineEdit* Text1;      // 花名册
    QPushButton* Command1; // 浏览…
    QComboBox* Combo1;     // 新读者类别
    QListWidget* List1;    // 花名册的类别
    QLineEdit* Text2;      // 离校类别
    QPushButton* Command2; // 预览
    QPushButton* Command3; // 应用
    QPushButton* Command4; // 离校清单…
    QPushButton* Command5; // 关闭
    QPushButton* Command6; // 打印读者证…
    QStringList cardNumbers_; // the new and moved readers of the last apply
    QTabWidget* Tabs1;
    StatusLine* lblstatus;
};
