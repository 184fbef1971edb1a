#include "catalogue_register.h"
#include "screens.h"

void register_catalogue_screens()
{
    // book search (frmfindbook)
    Screen* new_frmfindbook();
    screens::registerScreen(u"frmfindbook"_qs, new_frmfindbook);

    // add book category (frmaddbookstyle), add book (frmaddbookinfo)
    Screen* new_frmaddbookstyle(); // beside each screen, so this block needs no include
    Screen* new_frmaddbookinfo();
    screens::registerScreen(u"frmaddbookstyle"_qs, new_frmaddbookstyle);
    screens::registerScreen(u"frmaddbookinfo"_qs, new_frmaddbookinfo);
}
