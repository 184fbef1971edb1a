/*
 * Makes the frmstats window available to screens under its name.
 */
#include "reports_register.h"
#include "frmstats.h"
#include "screens.h"

void register_reports_screens() { screens::registerScreen<frmstats>(u"frmstats"_qs); }
