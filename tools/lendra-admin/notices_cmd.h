#pragma once
#include <QStringList>

// lendra-admin overdue --notices FILE.pdf [--layout page|slips] [--group-by 工作单位]
namespace admincmd {
int overdueNotices(const QStringList& args);
// True for overdue --notices, which paints pages: that needs fonts and so a
// QGuiApplication (on the offscreen platform: no display is needed).
bool paintsPages(int argc, char** argv);
} // namespace admincmd
