#pragma once
#include <QStringList>

// lendra-admin labels and cards: barcode labels and reader cards as PDF.
namespace labelscmd {
// True for the commands that paint pages (they need fonts, so a GUI
// application, shown on no screen).
bool paints(const char* command);
int labels(const QStringList& args);
int cards(const QStringList& args);
// The lines these commands add to the usage text.
QString usage();
} // namespace labelscmd
