#pragma once
#include "overdue.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

class Connection;
class QPagedPaintDevice;

// The overdue notices: for each reader the name, number, 工作单位 and
// phone, each overdue book with its due date and days late, the library's
// letterhead and the day of printing. They are painted page by page with
// a QPainter, each page finished before the next is begun, so the time
// and memory per notice stay the same for any number of readers.
namespace notices {

enum class Layout {
    Page,  // one notice per page
    Slips, // three slips per page, dashed cut lines between them
};

// The library's name, address and phone on every notice; an empty name
// prints "图书管理系统", an empty address or phone leaves it out.
struct Letterhead {
    QString name, address, phone;
};
// The letterhead from the library's settings (系统设置: 图书馆名称, 地址, 电话).
Letterhead letterhead(Connection& conn);

struct Options {
    Layout layout = Layout::Page;
    // Readers grouped by 工作单位 (a school's class): each group starts on
    // a new page, so the slips of one class are never on another's sheet.
    bool groupByUnit = false;
    Letterhead library;
    QDate today;
};

// The order of printing: as given, or grouped by 工作单位 (groups in
// Chinese order with numbers compared as numbers, so 2班 comes before 10班;
// readers without one last; within a group, as given).
std::vector<overdue::Notice> arrange(std::vector<overdue::Notice> notices, bool groupByUnit);

// Called after each notice with the notices done and the total; false stops.
using Progress = std::function<bool(qint64 done, qint64 total)>;

struct Outcome {
    qint64 notices = 0; // notices painted whole
    int pages = 0;
    bool cancelled = false;
};

// Paints the notices onto a device that is set up (a printer from the
// print dialog, or a PDF writer). A reader with more books than fit goes
// on as many pages or slips as needed, each marked "第 k/n 张". Throws
// DbError when the device cannot begin; a cancelled printer is aborted.
Outcome paint(QPagedPaintDevice& device, const std::vector<overdue::Notice>& notices, const Options& options,
              const Progress& progress = {});

// The notices as a new PDF file on A4, made by output::NewFile: an existing
// file or a link is never written through, and the file takes its name
// only when whole, so a failure or a cancel leaves nothing under it.
Outcome writePdf(const QString& file, const std::vector<overdue::Notice>& notices, const Options& options,
                 const Progress& progress = {});

// A stored text as printed: control characters as U+FFFD, and the whole
// in a first-strong isolate (FSI…PDI), so that no text, however its
// direction runs, can reorder the labels and fields around it.
QString field(const QString& text);

} // namespace notices
