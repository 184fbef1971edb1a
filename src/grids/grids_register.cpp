#include "grids_register.h"
#include "screens.h"

void register_grids_screens()
{
}
