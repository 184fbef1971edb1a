/*
 * Makes the settings window openable under the name "frmsettings".
 */
#include "settings_register.h"
#include "frmsettings.h"
#include "screens.h"

using namespace Qt::StringLiterals;

void register_settings_screens() { screens::registerScreen<frmsettings>(u"frmsettings"_s); }
