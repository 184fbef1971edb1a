#pragma once
#include "recordset.h"
#include "screen.h"

#include <QList>
#include <memory>

class QGroupBox;
class QPushButton;
class RecordGrid;

// The maintenance grid: one table shown whole in a grid, whose cells a
// user who is not "guest" may edit in place and whose rows he may delete.
// One kind, four screens; they differ only in their design.
class MaintenanceGrid : public Screen {
    Q_OBJECT
public:
    struct Design {
        QString name;          // screen object name
        QString caption;       // window caption
        QString table;         // the table shown
        QString frameCaption;  // Frame1's caption (may be empty)
        QString modifyCaption; // cmdmodify
        QString deleteCaption; // cmddel
        int widthTwips;
        int heightTwips;
        Placement placement;
        bool maximizeButton;
    };
    // frmmodifybookstyle, frmmodifybookinfo, frmmodifyreaderstyle, frmreaderinfo.
    static const QList<Design>& designs();

    explicit MaintenanceGrid(const Design& design, QWidget* parent = nullptr);

    void opening() override;
    bool hasUnsavedChanges() const override;

    const Design& design() const { return design_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startEditing();
    void saveEdits();
    void dropEdits();
    void deleteCurrent();
    // Saves every pending row in one transaction; false (the reason shown)
    // when nothing was saved.
    bool savePending();
    void showViewing();

    Design design_;
    std::shared_ptr<Recordset> rs_; // null when the table could not be read

    QGroupBox* Frame1;
    RecordGrid* DataGrid1;
    QGroupBox* Frame2;
    QPushButton* cmdmodify;
    QPushButton* cmddel;
    QPushButton* cmdupdate;
    QPushButton* cmdcancel;
    QPushButton* cmdcards = nullptr; // 读者信息管理 only: 打印读者证…
};
