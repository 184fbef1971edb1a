#pragma once
#include "dberror.h"

#include <QHash>
#include <QString>
#include <QVariantList>

struct pg_conn;
struct pg_result;

// One session with a PostgreSQL server: the engine behind Connection when
// the library lives on a server. Statements are prepared once per session
// and run with their values bound as parameters, never spliced in.
class ServerSession {
public:
    // Connects with a libpq connection string or URI; throws DbError.
    // Every connection (also one made again after a loss) looks names up
    // in pg_catalog first and then in the library's schema, nowhere else.
    explicit ServerSession(const QString& conninfo, const QString& schemaName = defaultSchema());
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Runs one statement ("?" marks its values); the caller owns the result.
    pg_result* run(const QString& sql, const QVariantList& binds);
    // Statements without values or results (BEGIN, COMMIT, …); throws DbError.
    void command(const char* sql);
    // ROLLBACK, ignoring a lost connection: the server rolls back by itself.
    void rollback() noexcept;

    bool inTransaction() const;
    // BEGIN of a read-only transaction that reads one snapshot.
    void beginSnapshot();
    // Marks the start and end of a transaction, so that a connection lost
    // in its middle is not silently re-opened for its remaining statements.
    void beginTransaction();
    void endTransaction() { inTx_ = false; lostInTx_ = false; }

    pg_conn* handle() const { return conn_; }
    // "host:port/database", for messages.
    QString where() const;
    // The schema that holds the library.
    const QString& schemaName() const { return schema_; }
    static QString defaultSchema() { return QStringLiteral("public"); }
    // Refuses a schema name that is not a plain lower-case identifier
    // (letters a-z, digits, "_"; not pg_…), so that it never needs quoting.
    static void checkSchemaName(const QString& name);

    // The Chinese description of a failed result (or of the connection when r is null).
    DbError error(const pg_result* r) const;

    // "?" and "?N" placeholders become "$N"; quoted texts and names are kept.
    static QByteArray numberPlaceholders(const QString& sql);
    // Refuses a password written into the connection text (it belongs in
    // ~/.pgpass or PGPASSFILE) and a text that libpq cannot parse.
    static void checkConninfo(const QString& conninfo);
    static QString lostMessage(const QString& detail);

private:
    void connect();
    void ensureConnected();

    QByteArray conninfo_;
    QString schema_;
    pg_conn* conn_ = nullptr;
    QHash<QString, QByteArray> prepared_; // sql -> statement name
    int nextName_ = 0;
    bool inTx_ = false;
    bool lostInTx_ = false;
};
