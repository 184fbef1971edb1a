/*
 * Registers the export and import screens under the names their own constructors use.
 */
#include "exchange_register.h"
#include "frmexport.h"
#include "frmimport.h"
#include "screens.h"

using namespace Qt::StringLiterals;

void register_exchange_screens()
{
    screens::registerScreen<frmexport>(u"frmexport"_s);
    screens::registerScreen<frmimport>(u"frmimport"_s);
}
