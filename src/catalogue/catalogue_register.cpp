#include "catalogue_register.h"
#include "screens.h"

void register_catalogue_screens()
{
    // book search (frmfindbook)

    // add book category (frmaddbookstyle), add book (frmaddbookinfo)
}
