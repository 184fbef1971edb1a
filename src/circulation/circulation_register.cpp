/*
 * Registers the circulation screens with the screens registry, pairing each class with a string
 * equal to its class name; frmborrowbook, frmbackbookinfo and frmdesk also pass that string to
 * their Screen base, so both spellings have to change together.
 */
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

using namespace Qt::StringLiterals;

void register_circulation_screens()
{
    screens::registerScreen<frmborrowbook>(u"frmborrowbook"_s);
    screens::registerScreen<frmbackbookinfo>(u"frmbackbookinfo"_s);
    screens::registerScreen<frmfindborrowinfo>(u"frmfindborrowinfo"_s);
    screens::registerScreen<frmoverdue>(u"frmoverdue"_s);
    screens::registerScreen<frmdesk>(u"frmdesk"_s);
    screens::registerScreen<frmhistory>(u"frmhistory"_s);
    screens::registerScreen<frmstocktake>(u"frmstocktake"_s);
    screens::registerScreen<frmholds>(u"frmholds"_s);
}
