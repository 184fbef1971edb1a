#pragma once
#include "lending.h"

#include <QString>

// A return stands even when the book's or the reader's row is gone
// (otherwise the loan could never be returned); the librarian learns in a
// plain box which fact the library file no longer agrees on.
void noteUnfinishedReturn(const lending::ReturnResult& r, const QString& bookNo, const QString& readerNo);
// The same note as lines, for a screen that says it on its line; empty when
// the return updated everything.
QStringList unfinishedReturn(const lending::ReturnResult& r, const QString& bookNo, const QString& readerNo);
