/*
 * Runs the nine folder register functions in turn. main calls this once, before it creates the
 * login, so the registry is filled ahead of the first screen.
 */
#include "all_screens.h"
#include "accounts_register.h"
#include "catalogue_register.h"
#include "circulation_register.h"
#include "exchange_register.h"
#include "grids_register.h"
#include "labels_register.h"
#include "readers_register.h"
#include "reports_register.h"
#include "settings_register.h"

void register_all_screens()
{
    register_accounts_screens();
    register_catalogue_screens();
    register_readers_screens();
    register_grids_screens();
    register_circulation_screens();
    register_exchange_screens();
    register_labels_screens();
    register_reports_screens();
    register_settings_screens();
}
