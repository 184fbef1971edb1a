/*
 * Holds the shared state; the login screen opens db_conn and fills in the user and right.
 */
#include "module1.h"

namespace Module1 {

Connection db_conn;
QString login_user;
QString login_right;
QString borrow_book_no;

QString connectionText() { return Connection::workingLibraryText(); }

} // namespace Module1
