/*
 * Enters the label screen in the screen registry under its name.
 */
#include "labels_register.h"
#include "frmlabels.h"
#include "screens.h"

using namespace Qt::StringLiterals;

void register_labels_screens() { screens::registerScreen<frmlabels>(u"frmlabels"_s); }
