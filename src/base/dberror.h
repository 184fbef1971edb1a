#pragma once
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <QCoreApplication>

// Every failure of the data layer: what() is a short Chinese description
// meant to be shown to the librarian as it stands.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& description, int sqliteCode = 0)
        : std::runtime_error(description.toStdString()), code_(sqliteCode) {}
    // A failure reported by the database server, with its five-character SQLSTATE.
    static DbError server(const QString& description, const QByteArray& sqlState)
    {
        DbError e(description);
        e.state_ = sqlState;
        return e;
    }
    QString description() const { return QString::fromUtf8(what()); }
    // A new loan cannot be numbered: the numbering has reached its highest
    // value. Said as such on both engines, not as a full disk or a bad value.
    static QString loanNumbersExhausted()
    {
        return QCoreApplication::translate("dberror", "借阅编号已用到最大值，无法再登记新的借阅，修改未能保存。请运行 “lendra-admin check” 查看借阅编号的计数。");
    }
    // The extended SQLite result code, or 0 when the error is our own.
    int sqliteCode() const { return code_; }
    // The server's SQLSTATE, or empty when the error is not the server's.
    QByteArray sqlState() const { return state_; }
    bool isBusy() const
    {
        return (code_ & 0xff) == 5 /*SQLITE_BUSY*/ || state_ == "55P03" || isRetryable();
    }
    // A deadlock or a serialization failure: the whole transaction may simply run again.
    bool isRetryable() const { return state_ == "40001" || state_ == "40P01"; }
    // The server went away (or could not be reached).
    bool isConnectionLost() const { return state_.startsWith("08"); }

private:
    int code_;
    QByteArray state_;
};

// The library file cannot be used at all. The description names the file,
// the reason and what to do; the reason tells callers which case it is, so
// that nothing depends on the wording.
class FileRefused : public DbError {
public:
    enum class Reason {
        Missing,     // no such file
        Foreign,     // not a library: another kind of file, or a schema not ours
        Damaged,     // a library whose pages or rows are broken
        Interrupted, // a write was cut off; its journal must be rolled back first
        Busy,        // another program holds the file
        Outdated,    // a library of an older schema version: upgrade it first
        Newer,       // a library of a schema version newer than this program
        Other,       // anything else (access rights, a failing disk)
    };
    FileRefused(const QString& description, Reason reason, int sqliteCode = 0)
        : DbError(description, sqliteCode), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// A row read earlier was changed or deleted by another program before it
// was written back; nothing was written.
class RowConflict : public DbError {
public:
    using DbError::DbError;
};
