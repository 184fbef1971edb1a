#pragma once
#include <QString>

// What a text may hold before it is stored, and how a stored one is shown
// on a terminal. One rule for the add screens, the grids, the imports and
// migrate: a control character (C0, DEL, C1) shifts the columns of a
// tab-separated list, fakes a row or reaches the terminal as an escape
// sequence; a bidi embedding, override or isolate without its partner
// reorders whatever follows it on the line; and a key longer than an index
// takes is refused by a server.
namespace textrules {

// Book, reader and category numbers and names (which rows are looked up
// by) and account names.
inline constexpr int kKeyLength = 64;
// Every other text.
inline constexpr int kTextLength = 1000;

// Why `text` cannot be stored in the field called `field`, or an empty
// string: a control character, a lone bidi control, or more than
// `maxLength` characters (counted as characters, not bytes or UTF-16
// units). `maxLength` 0 means no length limit.
QString refusal(const QString& field, const QString& text, int maxLength);
// The limits of the library's own columns: rowrules::maxLength and
// rowrules::refusal, beside the schema they are read from.

// The text as a terminal or a tab-separated list may show it: each
// control character, bidi control and invisible character (zero-width
// ones, direction marks, U+2028/U+2029, U+FEFF) written as \t, \n, \r
// or \u{hhhh}; a backslash itself as \\. Plain text comes back unchanged.
QString escaped(const QString& text);
// The same for a message of several lines: its line breaks stay.
QString escapedLines(const QString& text);

} // namespace textrules
