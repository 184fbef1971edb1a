#include "readers_register.h"
#include "screens.h"

void register_readers_screens()
{
}
