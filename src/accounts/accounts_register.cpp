#include "accounts_register.h"
#include "screens.h"

void register_accounts_screens()
{
}
