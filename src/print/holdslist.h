#pragma once
#include "classlist.h"
#include "holds.h"

#include <QDate>
#include <QString>
#include <vector>

// The copies on the 预约架 as a list for the class teachers: each class
// on pages of its own with its readers, the books kept for them and the
// day each is kept until, so that the teacher can send them to collect.
namespace holdslist {

// The kept holds as the list's rows, each class together (an empty
// 工作单位 last), by reader number and 书名 within a class.
std::vector<classlist::Row> rows(std::vector<holds::Hold> kept);

// Writes the list as a new A4 PDF; returns the number of pages. Throws
// DbError (no file is left then).
int writePdf(const QString& file, const QString& library, const std::vector<holds::Hold>& kept, const QDate& today,
             bool replace);

} // namespace holdslist
