#pragma once
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <optional>

// The value rules shared by every screen, the grids and the data layer.
namespace values {

// Removes the spaces (U+0020 only) at both ends, as the system's own
// comparisons do; other white space is part of the text.
QString trimSpaces(const QString& text);

// The date test. Accepted, after surrounding spaces are dropped:
//   yyyy-m-d   (the form the screens ask for; month and day 1 or 2 digits)
//   yyyy/m/d   and  yyyy.m.d   (the same with another separator)
// The year has four digits (0001-9999); only real calendar days pass.
std::optional<QDate> parseDate(const QString& text);

// Whether the text has the form of the date test (year, month and day
// joined by one of its separators), whether or not that day exists.
bool hasDateForm(const QString& text);

// A date as the library stores and shows it: "YYYY-MM-DD".
QString formatDate(const QDate& date);

// The 16-bit conversion: a decimal number with an optional sign, ASCII
// digits, surrounding spaces ignored, an optional fraction rounded to the
// nearest whole number (halves away from zero: 2.5 -> 3, -2.5 -> -3);
// the result must lie in -32768..32767. Exponents, full-width digits,
// thousands separators and anything else are refused.
std::optional<qint16> toInt16(const QString& text);

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool validUtf8(QByteArrayView bytes);

} // namespace values
