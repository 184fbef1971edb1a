#pragma once
#include <QString>
#include <stdexcept>

// Every failure of the data layer: what() is a short Chinese description
// meant to be shown to the librarian as it stands.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& description, int sqliteCode = 0)
        : std::runtime_error(description.toStdString()), code_(sqliteCode) {}
    QString description() const { return QString::fromUtf8(what()); }
    // The extended SQLite result code, or 0 when the error is our own.
    int sqliteCode() const { return code_; }
    bool isBusy() const { return (code_ & 0xff) == 5 /*SQLITE_BUSY*/; }

private:
    int code_;
};
