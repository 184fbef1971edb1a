/*
 * Registers one screen per MaintenanceGrid design, each factory keeping its own copy.
 */
#include "grids_register.h"
#include "maintenancegrid.h"
#include "screens.h"

void register_grids_screens()
{
    for (const MaintenanceGrid::Design& d : MaintenanceGrid::designs())
        screens::registerScreen(d.name, [d] { return new MaintenanceGrid(d); });
}
