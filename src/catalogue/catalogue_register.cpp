#include "catalogue_register.h"
#include "frmaddbookinfo.h"
#include "frmaddbookstyle.h"
#include "frmcatalogue.h"
#include "frmfindbook.h"
#include "frmimportmarc.h"
#include "frmmergetitles.h"
#include "frmwithdrawbook.h"
#include "screens.h"

void register_catalogue_screens()
{
    screens::registerScreen<frmfindbook>(u"frmfindbook"_qs);
    screens::registerScreen<frmaddbookstyle>(u"frmaddbookstyle"_qs);
    screens::registerScreen<frmaddbookinfo>(u"frmaddbookinfo"_qs);
    screens::registerScreen<frmimportmarc>(u"frmimportmarc"_qs);
    screens::registerScreen<frmcatalogue>(u"frmcatalogue"_qs);
    screens::registerScreen<frmwithdrawbook>(u"frmwithdrawbook"_qs);
    screens::registerScreen<frmmergetitles>(u"frmmergetitles"_qs);
}
