/*
 * Ties each account screen class to the name it is registered under.
 */
#include "accounts_register.h"
#include "frmadduser.h"
#include "frmchangepwd.h"
#include "screens.h"

using namespace Qt::StringLiterals;

void register_accounts_screens()
{
    screens::registerScreen<frmadduser>(u"frmadduser"_s);
    screens::registerScreen<frmchangepwd>(u"frmchangepwd"_s);
}
