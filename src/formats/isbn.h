#pragma once
#include <QString>

// The one reading of an ISBN, for every screen, import and lookup that
// takes one.
namespace isbn {

struct Result {
    enum class Status {
        Ok,
        Empty,    // nothing but spaces and hyphens
        BadForm,  // not 10 or 13 digits (an X only last of ten), or a 13-digit code not 978/979
        BadCheck, // the check digit does not match
    };
    Status status = Status::Empty;
    QString isbn13;   // the normalised ISBN-13 (digits only) when Ok
    QChar expected;   // the check digit the other digits call for, on BadCheck
    bool ok() const { return status == Status::Ok; }
};

// Accepts ISBN-10 and ISBN-13 (and so a scanned EAN-13 starting with 978
// or 979), with hyphens or spaces anywhere and a lower- or upper-case X as
// the check digit of an ISBN-10; an ISBN-10 is converted to 13 digits.
Result parse(const QString& text);

// The Chinese reason a text is refused, e.g. "ISBN 校验位不对，应为 4";
// empty when the result is Ok.
QString message(const Result& r);

// The normalised ISBN-13 of a text, or empty when it is no valid ISBN.
QString normalised(const QString& text);

} // namespace isbn
