/*
 * Registers the label printing screen under the name "frmlabels".
 */
#include "labels_register.h"
#include "frmlabels.h"
#include "screens.h"

void register_labels_screens() { screens::registerScreen<frmlabels>(u"frmlabels"_qs); }
