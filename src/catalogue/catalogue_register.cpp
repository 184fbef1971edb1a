#include "catalogue_register.h"
#include "screens.h"

void register_catalogue_screens()
{
}
