#include "readers_register.h"
#include "frmaddreaderinfo.h"
#include "frmaddreaderstyle.h"
#include "frmfindreader.h"
#include "screens.h"

void register_readers_screens()
{
    screens::registerScreen(u"frmaddreaderstyle"_qs, new_frmaddreaderstyle);
    screens::registerScreen(u"frmaddreaderinfo"_qs, new_frmaddreaderinfo);
    screens::registerScreen(u"frmfindreader"_qs, new_frmfindreader);
}
