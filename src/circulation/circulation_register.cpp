#include "circulation_register.h"
#include "screens.h"

void register_circulation_screens()
{
}
