#include "readers_register.h"
#include "frmaddreaderinfo.h"
#include "frmaddreaderstyle.h"
#include "frmfindreader.h"
#include "frmnewyear.h"
#include "screens.h"

void register_readers_screens()
{
    screens::registerScreen<frmaddreaderstyle>(u"frmaddreaderstyle"_qs);
    screens::registerScreen<frmaddreaderinfo>(u"frmaddreaderinfo"_qs);
    screens::registerScreen<frmfindreader>(u"frmfindreader"_qs);
    screens::registerScreen<frmnewyear>(u"frmnewyear"_qs);
}
