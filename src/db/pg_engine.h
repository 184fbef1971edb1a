#pragma once
#include "connection.h"
#include "engine.h"
#include "server.h"

#include <memory>

// The library on a PostgreSQL server, through one ServerSession.
class PgEngine final : public Engine {
public:
    // Connects to the library in the schema `schemaName` and checks that
    // schema's owner and rights; with `checkSchema`, also its version and
    // its tables, as strictly as a file's. Throws DbError naming the server
    // (and how to make a library when the tables are not ours), FileRefused
    // for a version it does not accept.
    static std::unique_ptr<PgEngine> open(const QString& conninfo, bool checkSchema, const QString& schemaName,
                                          Connection::Versions versions);

    bool isOpen() const override { return true; }
    QString where() const override { return session_->where(); }
    QString schemaName() const override { return session_->schemaName(); }

    std::unique_ptr<EngineStatement> prepare(const QString& sql, const QVariantList& binds) override;
    qint64 insert(const QString& table, const QString& sql, const QVariantList& binds) override;
    void begin(TxMode mode) override;
    void commit() override;
    void rollback() noexcept override { session_->rollback(); }
    bool inTransaction() const override { return session_->inTransaction(); }

    QString contains(const QString& column, const QString& param) const override;
    bool keepsTermIndex() const override;
    std::optional<TermNarrowing> termNarrowing(const QString& text, int firstBind) const override;
    QString termIndexDamage() override;
    void rebuildTermIndex() override;
    QString joinEach(const QString& table, const QString& alias, const QString& column,
                     const QString& outer) const override;
    QString lockRows(const QString& alias) const override;
    QString selectWithIdentity(const schema::Table& t) const override;
    QString naturalOrder(const schema::Table& t) const override;

    QStringList upgradeStatements(int from) const override;
    QStringList stepStatements(const schema::Step& step) const override;
    QStringList markStatements(int from) const override;
    void verifySchema(int version) override;
    void createTables(int version) override;
    // The server keeps its own pages whole and enforces the columns' rules.
    QString integrityReport() override { return QStringLiteral("ok"); }
    LoanNumbering loanNumbering() override;
    void reclaim(const QString& table) override;

    ServerSession& session() { return *session_; }

private:
    explicit PgEngine(std::unique_ptr<ServerSession> s) : session_(std::move(s)) {}
    std::unique_ptr<ServerSession> session_;
};
