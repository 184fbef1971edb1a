#include "accounts_register.h"
#include "frmadduser.h"
#include "frmchangepwd.h"
#include "screens.h"

void register_accounts_screens()
{
    screens::registerScreen(u"frmadduser"_qs, [] { return new frmadduser; });
    screens::registerScreen(u"frmchangepwd"_qs, [] { return new frmchangepwd; });
}
