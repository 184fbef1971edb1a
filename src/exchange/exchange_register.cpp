/*
 * Registers the export and import screens under their names.
 */
#include "exchange_register.h"
#include "frmexport.h"
#include "frmimport.h"
#include "screens.h"

void register_exchange_screens()
{
    screens::registerScreen<frmexport>(u"frmexport"_qs);
    screens::registerScreen<frmimport>(u"frmimport"_qs);
}
