/*
 * Makes the statistics window openable under the name "frmstats".
 */
#include "reports_register.h"
#include "frmstats.h"
#include "screens.h"

using namespace Qt::StringLiterals;

void register_reports_screens() { screens::registerScreen<frmstats>(u"frmstats"_s); }
