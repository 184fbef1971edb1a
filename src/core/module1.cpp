#include "module1.h"

namespace Module1 {

Connection db_conn;
QString login_user;
QString login_right;
QString borrow_book_no;

QString connectionText() { return u"provider=Microsoft.Jet.oledb.4.0;data source=lendra.mdb"_qs; }

} // namespace Module1
