/*
 * Registers the two account screens, each under its class name as a string.
 */
#include "accounts_register.h"
#include "frmadduser.h"
#include "frmchangepwd.h"
#include "screens.h"

void register_accounts_screens()
{
    screens::registerScreen<frmadduser>(u"frmadduser"_qs);
    screens::registerScreen<frmchangepwd>(u"frmchangepwd"_qs);
}
