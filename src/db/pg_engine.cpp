#include "pg_engine.h"
#include "connection.h"
#include "errortexts.h"
#include "pg_api.h"
#include "pg_schema.h"
#include "searchterms.h"
#include "versions.h"

#include <cstdlib>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(pg_engine)
};
} // namespace

namespace {
// The server sends the whole result at once; step() walks it.
class PgStatement final : public EngineStatement {
public:
    explicit PgStatement(PGresult* r) : res_(r) {}
    ~PgStatement() override { PQclear(res_); }
    bool step() override { return ++row_ < PQntuples(res_); }
    int changes() const override { return std::atoi(PQcmdTuples(res_)); }
    int columnCount() const override { return PQnfields(res_); }
    QVariant value(int col) const override
    {
        if (PQgetisnull(res_, row_, col)) return {};
        const char* p = PQgetvalue(res_, row_, col);
        switch (PQftype(res_, col)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
            return QVariant(qlonglong(std::strtoll(p, nullptr, 10)));
        case 700:  // float4
        case 701:  // float8
        case 1700: // numeric
            return QVariant(std::strtod(p, nullptr));
        default:
            return QVariant(QString::fromUtf8(p, PQgetlength(res_, row_, col)));
        }
    }
    void cells(int first, int count, Cell* out) const override
    {
        for (int c = 0; c < count; ++c) {
            Cell& cell = out[c];
            const int col = first + c;
            if (PQgetisnull(res_, row_, col)) {
                cell.kind = Cell::Kind::Null;
                continue;
            }
            // Every value comes as text; its integers are given as
            // integers, as the file gives them.
            cell.text = PQgetvalue(res_, row_, col);
            cell.size = PQgetlength(res_, row_, col);
            const Oid type = PQftype(res_, col);
            if (type == 20 || type == 21 || type == 23) { // int8, int2, int4
                cell.kind = Cell::Kind::Integer;
                cell.integer = std::strtoll(cell.text, nullptr, 10);
            } else {
                cell.kind = Cell::Kind::Text;
            }
        }
    }

private:
    PGresult* res_;
    int row_ = -1;
};
} // namespace

std::unique_ptr<PgEngine> PgEngine::open(const QString& conninfo, bool checkSchema, const QString& schemaName,
                                         Connection::Versions versions)
{
    std::unique_ptr<PgEngine> e(new PgEngine(std::make_unique<ServerSession>(conninfo, schemaName)));
    // Both checks read the catalogue only, in a transaction that could not
    // write even if something in the database tried to.
    bool trusted = false;
    int version = 0;
    QString lacking; // a right the desk's role has not been given
    try {
        e->begin(TxMode::Snapshot);
        pg_schema::checkOwner(*e);
        trusted = true;
        if (checkSchema) {
            lacking = pg_schema::deskRightsRefusal(*e, 0);
            if (lacking.isEmpty()) version = pg_schema::storedVersion(*e);
            if (lacking.isEmpty() && version <= schema::current().number) pg_schema::verify(*e, version);
            if (lacking.isEmpty() && version == schema::current().number) lacking = pg_schema::deskRightsRefusal(*e, version);
        }
        e->rollback();
    } catch (const DbError& err) {
        const QString shown = e->where();
        e.reset();
        if (err.isConnectionLost()) throw;
        if (!trusted) throw DbError(Texts::tr("无法使用数据库服务器上的图书馆“%1”：%2").arg(shown, err.description()));
        throw DbError(Texts::tr("无法使用数据库服务器上的图书馆“%1”：%2\n\n"
                      "请用 “lendra-admin init --server” 或 “lendra-admin migrate” 在一个空的数据库中建立图书馆。")
                          .arg(shown, err.description()));
    }
    // Not a library to make again: its owner gives the role its rights.
    if (!lacking.isEmpty()) {
        const QString shown = e->where();
        e.reset();
        throw DbError(Texts::tr("无法使用数据库服务器上的图书馆“%1”：%2").arg(shown, lacking));
    }
    const int now = schema::current().number;
    if (checkSchema && (version > now || (version < now && versions == Connection::Versions::Current))) {
        const QString shown = e->where();
        e.reset();
        if (version > now)
            throw FileRefused(Texts::tr("无法使用数据库服务器上的图书馆“%1”：%2。\n\n请用较新版本的 lendra 连接它；数据库没有被改动。").arg(
                                  shown, versions::newerText(version)),
                              FileRefused::Reason::Newer);
        throw FileRefused(Texts::tr("无法使用数据库服务器上的图书馆“%1”：%2。\n\n请先关闭各借还台上的程序，再在一台借还台上运行 “lendra-admin upgrade” 升级它（升级前会先备份）。")
                              .arg(shown, versions::outdatedText(version, true)),
                          FileRefused::Reason::Outdated);
    }
    e->setSchemaVersion(version);
    return e;
}

std::unique_ptr<EngineStatement> PgEngine::prepare(const QString& sql, const QVariantList& binds)
{
    return std::make_unique<PgStatement>(session_->run(sql, binds));
}

qint64 PgEngine::insert(const QString& table, const QString& sql, const QVariantList& binds)
{
    const auto st = prepare(sql + u" returning "_s + schema::identityColumn(table), binds);
    if (!st->step()) throw DbError(dbtext::newRowNotSaved());
    return st->value(0).toLongLong();
}

void PgEngine::begin(TxMode mode)
{
    if (mode == TxMode::Snapshot) session_->beginSnapshot();
    else session_->beginTransaction();
}

void PgEngine::commit()
{
    session_->command("COMMIT");
    session_->endTransaction();
}

QString PgEngine::contains(const QString& column, const QString& param) const
{
    // The server's LIKE minds case, its ILIKE does not.
    return column + u" ilike "_s + param + u" escape '\\'"_s;
}

QString PgEngine::joinEach(const QString& table, const QString& alias, const QString& column,
                           const QString& outer) const
{
    // The planner may reorder a plain join, and for a common term it chose
    // a merge join that read the books in number order, filter and all
    // (290 ms at a million books instead of 1 ms); "offset 0" keeps the
    // lateral lookup from being flattened back into such a join.
    return u" cross join lateral (select * from "_s + table + u" where "_s + column + u" = "_s + outer +
           u" offset 0) "_s + alias;
}

QString PgEngine::lockRows(const QString& alias) const
{
    return alias.isEmpty() ? u" for update"_s : u" for update of "_s + alias;
}

QString PgEngine::selectWithIdentity(const schema::Table& t) const
{
    // Its "*" would include the identity column.
    return u"select "_s + schema::identityColumn(t.name) + u", "_s + schema::columnList(t) + u" from "_s + t.name;
}

QString PgEngine::naturalOrder(const schema::Table& t) const
{
    // A server has no order of its own; the identity is the order rows were added in.
    return u" order by "_s + schema::identityColumn(t.name);
}

QStringList PgEngine::upgradeStatements(int from) const { return pg_schema::upgradeStatements(from); }
QStringList PgEngine::stepStatements(const schema::Step& step) const { return pg_schema::statements(step); }
QStringList PgEngine::markStatements(int from) const { return pg_schema::markStatements(from); }

void PgEngine::verifySchema(int version)
{
    pg_schema::checkOwner(*this);
    pg_schema::verify(*this, version);
}

void PgEngine::createTables(int version)
{
    for (const QString& sql : pg_schema::createStatements(version)) prepare(sql, {});
}

// For the tests and benchmarks only (see connection.h).
bool Connection::isServer() const { return dynamic_cast<const PgEngine*>(engine_ ? &engine() : nullptr) != nullptr; }

void Connection::checkConninfo(const QString& conninfo) { ServerSession::checkConninfo(conninfo); }

QString Connection::defaultSchema() { return ServerSession::defaultSchema(); }

void Connection::checkSchemaName(const QString& name) { ServerSession::checkSchemaName(name); }

LoanNumbering PgEngine::loanNumbering()
{
    // The last value is known only once the sequence has given one (or
    // was set as given); before that the server says null.
    const auto st = prepare(
        u"select coalesce(pg_catalog.pg_sequence_last_value(q.seqrelid)::text, ''), q.seqmax::text "
        "from pg_catalog.pg_sequence q "
        "where q.seqrelid = pg_catalog.pg_get_serial_sequence('借阅信息', '借阅编号')::pg_catalog.regclass"_data,
        {});
    if (!st->step()) throw DbError(Texts::tr("找不到借阅编号的序列"));
    const QString last = st->value(0).toString();
    LoanNumbering n;
    n.last = last.isEmpty() ? -1 : last.toLongLong();
    n.max = st->value(1).toString().toLongLong();
    return n;
}

void PgEngine::reclaim(const QString& table)
{
    // The old row versions stay in the table as dead tuples until a VACUUM;
    // only the table's owner may run one (a desk's role is skipped, with a
    // notice nobody sees, and autovacuum does it later). A failure changes
    // nothing that was written.
    if (!schema::find(table)) return; // our own tables only, never a name from outside
    try {
        session_->command(("VACUUM " + table).toUtf8().constData());
    } catch (const DbError&) {
    }
}

bool PgEngine::keepsTermIndex() const { return true; }

std::optional<TermNarrowing> PgEngine::termNarrowing(const QString& text, int firstBind) const
{
    const QStringList terms = searchterms::queryTerms(text, pg_schema::kLongestTerm);
    if (terms.isEmpty()) return std::nullopt;
    // The terms as a text[] literal, bound as one value.
    QString array = u"{"_s;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        if (i) array += u',';
        array += u'"';
        for (const QChar c : terms[i]) {
            if (c == u'"' || c == u'\\') array += u'\\';
            array += c;
        }
        array += u'"';
    }
    array += u'}';
    // The planner thinks the index's expression cheap: asked for the first
    // few books it would read the books in order and work the expression
    // out on each (60 ms at a million books for a common character). The
    // books the index names are therefore gathered where no limit reaches
    // the plan: a materialized CTE (read lazily, so a limit outside still
    // stops it early) or an array made once.
    const auto contains = [&](const QString& alias, int bind) {
        return pg_schema::termsExpression(alias) + u" @> ?%1::text[]"_s.arg(bind);
    };
    TermNarrowing n;
    n.with = u"named as materialized (select t.书籍编号, t.书名, t.作者, t.是否被借出 from 书籍信息 t where "_data +
             contains(u"t"_s, firstBind) + u")"_s;
    n.from = u"named b"_s;
    n.where = u"true"_s;
    n.member = u"b.书籍编号 = any (array(select m.书籍编号 from 书籍信息 m where "_data + contains(u"m"_s, firstBind) +
               u"))"_s;
    // The gathered books counted from the same CTE, which the bitmap of the
    // index then fills once (that is most of the time of a common term).
    n.countHere = u"(select count(*) from (select 1 from named limit %1) g)"_s;
    n.count = u"with t as materialized (select 1 from 书籍信息 t where "_data + contains(u"t"_s, 1) +
              u") select count(*) from (select 1 from t limit ?2) c"_s;
    n.binds << array;
    return n;
}

QString PgEngine::termIndexDamage() { return {}; }

void PgEngine::rebuildTermIndex() { session_->command("REINDEX INDEX 图书检索"_data); }
