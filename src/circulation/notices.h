#pragma once
#include "overdue.h"

#include <QDate>
#include <vector>

class QPrinter;
class QTextDocument;

// The overdue notices: one page per reader with the reader's name, number
// and phone, each overdue book with its due date and days late, the
// library's title and the day of printing.
namespace notices {

// The notices as a document (stored texts are escaped, never markup).
void compose(QTextDocument& doc, const std::vector<overdue::Notice>& readers, const QDate& today);
// Prints them on printer (a real printer or a PDF file).
void print(QPrinter& printer, const std::vector<overdue::Notice>& readers, const QDate& today);

} // namespace notices
