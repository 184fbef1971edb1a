#pragma once
#include "lending.h"

#include <QString>

// A return stands even when the book's or the reader's row is gone
// (otherwise the loan could never be returned); the librarian learns in a
// plain box which fact the library file no longer agrees on.
void noteUnfinishedReturn(const lending::ReturnResult& r, const QString& bookNo, const QString& readerNo);
