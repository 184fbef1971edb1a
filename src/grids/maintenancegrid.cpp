#include "maintenancegrid.h"
#include "datatext.h"
#include "records.h"
#include "guard.h"
#include "messages.h"
#include "module1.h"
#include "recordgrid.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QList<MaintenanceGrid::Design>& MaintenanceGrid::designs()
{
    static const QList<Design> all = {
        {u"frmmodifybookstyle"_s, tr("图书类别管理"), u"图书类别"_data, QString(), tr("修改类别"), tr("删除类别"), 13665,
         9345, Placement::MaximizedSystemPlaced, true},
        {u"frmmodifybookinfo"_s, tr("图书信息管理"), u"书籍信息"_data, QString(), tr("修改信息"), tr("删除信息"), 12375,
         9105, Placement::Maximized, true},
        {u"frmmodifyreaderstyle"_s, tr("读者类别"), u"读者类别"_data, tr("读者类别"), tr("修改类别"), tr("删除类别"), 9645,
         8025, Placement::Centred, false},
        {u"frmreaderinfo"_s, tr("读者信息管理"), u"读者信息"_data, tr("读者信息"), tr("修改信息"), tr("删除信息"), 11715, 8985,
         Placement::Centred, false},
    };
    return all;
}

MaintenanceGrid::MaintenanceGrid(const Design& design, QWidget* parent)
    : Screen(design.name, design.caption, parent), design_(design)
{
    setDesign(design.widthTwips, design.heightTwips, design.placement, design.maximizeButton);

    DataGrid1 = new RecordGrid;
    DataGrid1->setAccessibleName(design.caption);
    Frame1 = frame(u"Frame1"_s, design.frameCaption, DataGrid1);

    Frame2 = frame(u"Frame2"_s);
    auto makeButton = [](const QString& name, const QString& caption) {
        QPushButton* b = pushButton(name, caption);
        // Enter in the grid must not press a button that saves or drops edits.
        b->setAutoDefault(false);
        return b;
    };
    cmdmodify = makeButton(u"cmdmodify"_s, design.modifyCaption);
    cmddel = makeButton(u"cmddel"_s, design.deleteCaption);
    cmdupdate = makeButton(u"cmdupdate"_s, tr("更新"));
    cmdcancel = makeButton(u"cmdcancel"_s, tr("取消"));
    auto* inFrame2 = new QHBoxLayout(Frame2);
    for (QPushButton* b : {cmdmodify, cmddel, cmdupdate, cmdcancel}) {
        inFrame2->addStretch();
        inFrame2->addWidget(b);
    }
    inFrame2->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Frame1, 1);
    outer->addWidget(Frame2);
    std::vector<QWidget*> order{DataGrid1, cmdmodify, cmddel, cmdupdate, cmdcancel};
    if (design.name == u"frmreaderinfo"_s) {
        // Cards for the readers listed; outside Frame2, since printing
        // changes nothing and a guest may do it.
        cmdcards = makeButton(u"cmdcards"_s, tr("打印读者证…"));
        cmdcards->setToolTip(tr("为表格中列出的读者打印读者证（在“打印标签”中打开）"));
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(cmdcards);
        outer->addLayout(row);
        order.push_back(cmdcards);
        onClick(cmdcards, [this] { printCards(DataGrid1, 1); });
    }
    tabChain(order);
    DataGrid1->setFocus();

    // No cancel button for Esc: "取消" drops every pending edit, so Esc
    // closes the screen, which asks first.
    onClick(cmdmodify, [this] { startEditing(); });
    onClick(cmdupdate, [this] { saveEdits(); });
    onClick(cmdcancel, [this] { dropEdits(); });
    onClick(cmddel, [this] { deleteCurrent(); });
}

void MaintenanceGrid::opening()
{
    // A table that cannot be read is reported; the screen opens all the
    // same, with an empty grid and nothing to edit or delete.
    const bool ok = guarded([this] {
        auto rs = std::make_shared<Recordset>(Module1::db_conn);
        records::all(*rs, design_.table, true); // the grid reads the rest behind its first screen
        cmdupdate->setEnabled(false);
        showReadOnly(DataGrid1, rs);
        rs_ = std::move(rs);
    });
    if (!ok) Frame2->setEnabled(false);
    // For the life of the screen: a guest only looks.
    if (!Module1::may(rights::Action::EditRecords)) Frame2->setEnabled(false);
}

bool MaintenanceGrid::hasUnsavedChanges() const
{
    return (rs_ && rs_->hasPending()) || DataGrid1->editorChanged();
}

void MaintenanceGrid::startEditing()
{
    cmddel->setEnabled(false);
    cmdmodify->setEnabled(false);
    cmdupdate->setEnabled(true);
    cmdcancel->setEnabled(true);
    DataGrid1->setAllowUpdate(true);
    DataGrid1->setFocus();
}

bool MaintenanceGrid::savePending()
{
    // What is still in an open cell editor belongs to the save.
    if (!DataGrid1->commitEdit()) return false;
    if (!rs_) return true;
    return guarded([this] { rs_->updateBatch(); });
}

void MaintenanceGrid::showViewing()
{
    cmdmodify->setEnabled(true);
    cmddel->setEnabled(true);
    cmdcancel->setEnabled(false);
    cmdupdate->setEnabled(false);
}

void MaintenanceGrid::saveEdits()
{
    // Every pending row is saved together or none is; on a failure the
    // screen stays in editing so the user can correct or cancel.
    if (!savePending()) return;
    showViewing();
    DataGrid1->setAllowUpdate(false);
    // Not re-read: the saved values stay shown, only the pending mark goes.
    DataGrid1->viewport()->update();
    msg::warning(tr("修改成功！"));
}

void MaintenanceGrid::dropEdits()
{
    DataGrid1->discardEdit();
    // Read again: after a save refused because another user changed a row,
    // this is how the grid comes to show that user's rows.
    guarded([this] {
        if (!rs_) return;
        rs_->cancelBatch();
        rs_->requery();
    });
    DataGrid1->refresh();
    DataGrid1->setAllowUpdate(false);
    showViewing();
}

void MaintenanceGrid::deleteCurrent()
{
    if (!msg::question(tr("确定要删除吗？"))) return;
    DataGrid1->setAllowDelete(true);
    // The row goes at once; nothing else is pending while deleting is
    // possible, so there is no row left to save afterwards.
    guarded([this] {
        if (!rs_) throw DbError(tr("没有当前记录"));
        try {
            rs_->deleteRow();
        } catch (const RowConflict&) {
            // Show the row as it is now, so the user decides again.
            rs_->requery();
            DataGrid1->refresh();
            throw;
        }
        DataGrid1->refresh();
        msg::warning(tr("成功删除！"));
    });
    DataGrid1->setAllowDelete(false);
}

void MaintenanceGrid::closeEvent(QCloseEvent* event)
{
    bool stay = false;
    guarded([&] {
        if (hasUnsavedChanges()) {
            if (msg::question(tr("有尚未保存的修改，要保存吗？"), msg::Title::Empty, msg::Default::Yes)) {
                // A failed save keeps the screen open with the edits.
                if (!savePending()) {
                    stay = true;
                    return;
                }
            } else {
                DataGrid1->discardEdit();
                if (rs_) rs_->cancelBatch();
            }
        }
        DataGrid1->setDataSource(nullptr);
        if (rs_) rs_->close();
        rs_.reset();
    });
    if (stay) event->ignore();
    else event->accept();
}
