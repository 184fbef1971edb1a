/*
 * Registers the four reader screens with the screens module, pairing each screen class with a text
 * key that is spelled like the class.
 */
#include "readers_register.h"
#include "frmaddreaderinfo.h"
#include "frmaddreaderstyle.h"
#include "frmfindreader.h"
#include "frmnewyear.h"
#include "screens.h"

using namespace Qt::StringLiterals;

void register_readers_screens()
{
    screens::registerScreen<frmaddreaderstyle>(u"frmaddreaderstyle"_s);
    screens::registerScreen<frmaddreaderinfo>(u"frmaddreaderinfo"_s);
    screens::registerScreen<frmfindreader>(u"frmfindreader"_s);
    screens::registerScreen<frmnewyear>(u"frmnewyear"_s);
}
