/*
 * Enters seven catalogue screens in the screen registry, each class under a string equal to its
 * own name. A further screen needs its header and a line here.
 */
#include "catalogue_register.h"
#include "frmaddbookinfo.h"
#include "frmaddbookstyle.h"
#include "frmcatalogue.h"
#include "frmfindbook.h"
#include "frmimportmarc.h"
#include "frmmergetitles.h"
#include "frmwithdrawbook.h"
#include "screens.h"

using namespace Qt::StringLiterals;

void register_catalogue_screens()
{
    screens::registerScreen<frmfindbook>(u"frmfindbook"_s);
    screens::registerScreen<frmaddbookstyle>(u"frmaddbookstyle"_s);
    screens::registerScreen<frmaddbookinfo>(u"frmaddbookinfo"_s);
    screens::registerScreen<frmimportmarc>(u"frmimportmarc"_s);
    screens::registerScreen<frmcatalogue>(u"frmcatalogue"_s);
    screens::registerScreen<frmwithdrawbook>(u"frmwithdrawbook"_s);
    screens::registerScreen<frmmergetitles>(u"frmmergetitles"_s);
}
