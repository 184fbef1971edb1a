#include "circulation_register.h"
#include "frmbackbookinfo.h"
#include "frmborrowbook.h"
#include "frmdesk.h"
#include "frmfindborrowinfo.h"
#include "frmhistory.h"
#include "frmholds.h"
#include "frmoverdue.h"
#include "frmstocktake.h"
#include "screens.h"

void register_circulation_screens()
{
    screens::registerScreen<frmborrowbook>(u"frmborrowbook"_qs);
    screens::registerScreen<frmbackbookinfo>(u"frmbackbookinfo"_qs);
    screens::registerScreen<frmfindborrowinfo>(u"frmfindborrowinfo"_qs);
    screens::registerScreen<frmoverdue>(u"frmoverdue"_qs);
    screens::registerScreen<frmdesk>(u"frmdesk"_qs);
    screens::registerScreen<frmhistory>(u"frmhistory"_qs);
    screens::registerScreen<frmstocktake>(u"frmstocktake"_qs);
    screens::registerScreen<frmholds>(u"frmholds"_qs);
}
