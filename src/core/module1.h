#pragma once
#include "connection.h"
#include "rights.h"

#include <QString>

// The application state the screens share, one instance each for the run.
namespace Module1 {

extern Connection db_conn;
extern QString login_user;    // the user name exactly as typed at login
extern QString login_right;   // column 权限 of that account
extern QString borrow_book_no; // handed from the book search to borrowing

// The connection text the login screen opens: the server named by
// lendra.connection, or the file lendra.mdb.
QString connectionText();

// The one rule the grids and the add-user screen share.
inline bool isGuest() { return login_right == QStringLiteral("guest"); }
// Whether the logged-in right may do this (rights.h).
inline bool may(rights::Action action) { return rights::allows(login_right, action); }

} // namespace Module1
