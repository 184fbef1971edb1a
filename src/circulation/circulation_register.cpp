#include "circulation_register.h"
#include "frmbackbookinfo.h"
#include "frmborrowbook.h"
#include "frmfindborrowinfo.h"
#include "screens.h"

void register_circulation_screens()
{
    screens::registerScreen(u"frmborrowbook"_qs, [] { return new frmborrowbook; });
    screens::registerScreen(u"frmbackbookinfo"_qs, [] { return new frmbackbookinfo; });
    screens::registerScreen(u"frmfindborrowinfo"_qs, [] { return new frmfindborrowinfo; });
}
