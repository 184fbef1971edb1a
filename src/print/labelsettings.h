#pragma once
#include "connection.h"
#include "sheets.h"

#include <QString>
#include <vector>

// What labels and cards take from the library's settings: the library's
// name, the custom sheets saved by name, and the last sheet and start cell
// of each kind, so the next run starts where the last one left off.
namespace labelsettings {

QString libraryName(Connection& conn);

std::vector<sheets::Sheet> customSheets(Connection& conn);
// Saves (or replaces) a custom sheet; a built-in name is refused. Throws DbError.
void saveCustomSheet(Connection& conn, const sheets::Sheet& sheet);
void removeCustomSheet(Connection& conn, const QString& name);

struct Last {
    QString sheet;
    int start = 1;
};
// `cards` picks the reader cards' choice, else the book labels'.
Last last(Connection& conn, bool cards);
void saveLast(Connection& conn, bool cards, const Last& last);

// The sheet of the last run and its start cell, as the labels screen
// opens with them: the default sheet when the last one is gone, the start
// within the sheet.
struct Resumed {
    sheets::Sheet sheet;
    int start = 1;
};
Resumed resume(Connection& conn, bool cards);

} // namespace labelsettings
