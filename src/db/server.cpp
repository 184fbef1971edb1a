#include "server.h"
#include "values.h"
#include "errortexts.h"
#include "pg_api.h"

#include <QRegularExpression>
#include <QUrl>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(server)
};
} // namespace

namespace {
void quiet(void*, const char*) {} // notices are no business of the librarian

QByteArray field(const PGresult* r, int code)
{
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return v ? QByteArray(v) : QByteArray();
}

bool isDml(const QString& sql)
{
    const QString head = sql.trimmed().left(7).toLower();
    return head.startsWith(u"select"_s) || head.startsWith(u"insert"_s) || head.startsWith(u"update"_s) ||
           head.startsWith(u"delete"_s) || head.startsWith(u"with"_s);
}
} // namespace

QString ServerSession::lostMessage(const QString& detail)
{
    QString d = detail.trimmed();
    return Texts::tr("无法连接数据库服务器，请检查网络和服务器后再试。%1").arg(d.isEmpty() ? QString() : Texts::tr("（") + d + Texts::tr("）"));
}

void ServerSession::checkConninfo(const QString& conninfo)
{
    const QByteArray text = conninfo.trimmed().toUtf8();
    char* errmsg = nullptr;
    PQconninfoOption* opts = PQconninfoParse(text.constData(), &errmsg);
    if (!opts) {
        const QString why = errmsg ? QString::fromUtf8(errmsg).trimmed() : QString();
        PQfreemem(errmsg);
        throw DbError(Texts::tr("数据库服务器的连接字符串无效：%1").arg(why));
    }
    bool password = false, keyPassword = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        if (qstrcmp(o->keyword, "password") == 0) password = true;
        if (qstrcmp(o->keyword, "sslpassword") == 0) keyPassword = true;
    }
    PQconninfoFree(opts);
    if (keyPassword)
        throw DbError(Texts::tr("连接字符串中不能写私钥的密码（sslpassword）：请改用只有本用户能读的私钥文件（权限 0600，"
                      "由 sslkey 指定），并从连接字符串中删去 sslpassword。"));
    if (password)
        throw DbError(Texts::tr("连接字符串中不能写密码：请把密码写进 libpq 的密码文件 ~/.pgpass"
                      "（或由环境变量 PGPASSFILE 指定的文件，权限须为 0600），并从连接字符串中删去它。"));
}

void ServerSession::checkSchemaName(const QString& name)
{
    static const QRegularExpression plain(u"^[a-z_][a-z0-9_]{0,62}$"_s);
    if (!plain.match(name).hasMatch() || name.startsWith(u"pg_"_s) || name == u"information_schema"_s)
        throw DbError(Texts::tr("图书馆所在的模式名“%1”无效：只能用小写英文字母 a–z、数字和下划线，以字母或下划线开头，"
                      "最多 63 个字符，且不能是 pg_ 开头的系统模式。")
                          .arg(name.left(64)));
}

ServerSession::ServerSession(const QString& conninfo, const QString& schemaName)
    : conninfo_(conninfo.trimmed().toUtf8()), schema_(schemaName)
{
    checkConninfo(conninfo);
    checkSchemaName(schemaName);
    connect();
}

ServerSession::~ServerSession()
{
    if (conn_) PQfinish(conn_);
}

void ServerSession::connect()
{
    if (conn_) PQfinish(conn_);
    prepared_.clear();
    // Earlier entries are defaults the connection text may override; the
    // encoding after it is ours: every text we send and read is UTF-8.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char* vals[] = {"10", "lendra", conninfo_.constData(), "UTF8", nullptr};
    conn_ = PQconnectdbParams(keys, vals, 1);
    if (!conn_) throw DbError::server(lostMessage(Texts::tr("内存不足")), "08001");
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString why = QString::fromUtf8(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError::server(lostMessage(why), "08001");
    }
    PQsetNoticeProcessor(conn_, quiet, nullptr);
    // Dates travel as YYYY-MM-DD; a lock held by another desk is waited
    // for as long as the file waits for a busy lock.
    PGresult* r = PQexec(conn_, "SET DateStyle = 'ISO, YMD'; SET lock_timeout = '5s'; SET IntervalStyle = 'iso_8601'");
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (ok) {
        // Before any other statement: names are looked up in pg_catalog and
        // then in the library's schema alone, so that nothing in "$user" or
        // in another schema stands in for a table, function or operator.
        // pg_catalog, when not named, is searched first all the same; naming
        // the library's schema alone keeps it the schema that new tables go
        // to (an upgrade's) and that current_schema() names. The name is a
        // plain identifier (checked), quoted all the same.
        PQclear(r);
        const QByteArray path = '"' + schema_.toUtf8() + '"';
        const char* values[] = {path.constData()};
        const Oid types[] = {25}; // text
        r = PQexecParams(conn_, "select pg_catalog.set_config('search_path', $1, false)", 1, types, values, nullptr,
                         nullptr, 0);
        ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    }
    const DbError e = error(r);
    PQclear(r);
    if (!ok) {
        // Never a half-configured session: the next statement connects anew.
        PQfinish(conn_);
        conn_ = nullptr;
        throw e;
    }
}

void ServerSession::ensureConnected()
{
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
    // A transaction whose connection broke is gone on the server; its
    // remaining statements must not run on a new connection on their own.
    if (inTx_) {
        lostInTx_ = true;
        throw DbError::server(lostMessage({}), "08006");
    }
    connect();
}

void ServerSession::beginSnapshot()
{
    command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    inTx_ = true;
    lostInTx_ = false;
}

void ServerSession::beginTransaction()
{
    command("BEGIN");
    inTx_ = true;
    lostInTx_ = false;
}

bool ServerSession::inTransaction() const
{
    return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE && PQtransactionStatus(conn_) != PQTRANS_UNKNOWN;
}

QString ServerSession::where() const
{
    if (!conn_) return {};
    const QString host = QString::fromUtf8(PQhost(conn_));
    const QString shownHost = host.startsWith(u'/') ? Texts::tr("本机") : host;
    return u"%1:%2/%3"_s.arg(shownHost, QString::fromUtf8(PQport(conn_)), QString::fromUtf8(PQdb(conn_)));
}

QByteArray ServerSession::numberPlaceholders(const QString& sql)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int next = 0;
    char quote = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (quote) {
            out += c;
            if (c == quote) quote = 0; // a doubled quote reopens at once
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            qsizetype j = i + 1;
            while (j < in.size() && in[j] >= '0' && in[j] <= '9') ++j;
            if (j > i + 1) {
                const int n = in.mid(i + 1, j - i - 1).toInt();
                next = std::max(next, n);
                out += '$' + QByteArray::number(n);
                i = j - 1;
            } else {
                out += '$' + QByteArray::number(++next);
            }
        } else {
            out += c;
        }
    }
    return out;
}

DbError ServerSession::error(const PGresult* r) const
{
    const QByteArray state = field(r, PG_DIAG_SQLSTATE);
    const QString primary = r ? QString::fromUtf8(field(r, PG_DIAG_MESSAGE_PRIMARY))
                              : QString::fromUtf8(conn_ ? PQerrorMessage(conn_) : "");
    if (!r || state.isEmpty() || state.startsWith("08") || state.startsWith("57P0") ||
        (conn_ && PQstatus(conn_) != CONNECTION_OK))
        return DbError::server(lostMessage(primary), state.startsWith("08") ? state : QByteArray("08006"));
    if (state == "23505") {
        // The key's constraint is named TABLE_COLUMN_key.
        const QString name = QString::fromUtf8(field(r, PG_DIAG_CONSTRAINT_NAME));
        const QString col = name.section(u'_', 1, -2);
        return DbError::server(dbtext::duplicate(col), state);
    }
    if (state == "23502") {
        const QString col = QString::fromUtf8(field(r, PG_DIAG_COLUMN_NAME));
        return DbError::server(dbtext::missingValue(col), state);
    }
    // The loan numbers' sequence has reached its highest value.
    if (state == "2200H") return DbError::server(DbError::loanNumbersExhausted(), state);
    if (state.startsWith("23") || state.startsWith("22"))
        return DbError::server(dbtext::badValue(), state);
    if (state == "55P03" || state == "40001" || state == "40P01")
        return DbError::server(dbtext::busy(), state);
    if (state == "54000") return DbError::server(Texts::tr("值太长，数据库服务器无法保存"), state);
    if (state == "25006") return DbError::server(Texts::tr("数据库是只读的，无法保存修改"), state);
    if (state == "42501") return DbError::server(Texts::tr("没有权限执行这项操作：%1").arg(primary), state);
    if (state == "53100") return DbError::server(Texts::tr("服务器磁盘已满，修改未能保存"), state);
    if (state.startsWith("53")) return DbError::server(Texts::tr("服务器资源不足，请稍后再试：%1").arg(primary), state);
    return DbError::server(dbtext::failed(primary), state);
}

pg_result* ServerSession::run(const QString& sql, const QVariantList& binds)
{
    if (lostInTx_) throw DbError::server(lostMessage({}), "08006");
    ensureConnected();
    std::vector<QByteArray> texts(size_t(binds.size()));
    std::vector<const char*> values(size_t(binds.size()), nullptr);
    for (qsizetype i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        if (!v.isValid() || v.isNull()) continue;
        switch (v.typeId()) {
        case QMetaType::Bool:
            texts[size_t(i)] = v.toBool() ? "1" : "0";
            break;
        case QMetaType::QByteArray:
            // UTF-8 already: sent as it is, not through a QString and back.
            if (const QByteArray& u8 = *static_cast<const QByteArray*>(v.constData()); values::validUtf8(u8)) {
                texts[size_t(i)] = u8;
                break;
            }
            [[fallthrough]];
        default:
            texts[size_t(i)] = v.toString().toUtf8();
        }
        values[size_t(i)] = texts[size_t(i)].constData();
    }
    const int n = int(binds.size());
    PGresult* r = nullptr;
    if (isDml(sql) && prepared_.size() < 500) {
        auto it = prepared_.constFind(sql);
        if (it == prepared_.constEnd()) {
            const QByteArray name = "l" + QByteArray::number(++nextName_);
            const QByteArray text = numberPlaceholders(sql);
            PGresult* p = PQprepare(conn_, name.constData(), text.constData(), 0, nullptr);
            if (PQresultStatus(p) != PGRES_COMMAND_OK) {
                DbError e = error(p);
                PQclear(p);
                if (e.isConnectionLost() && inTx_) lostInTx_ = true;
                throw e;
            }
            PQclear(p);
            it = prepared_.insert(sql, name);
        }
        r = PQexecPrepared(conn_, it.value().constData(), n, values.data(), nullptr, nullptr, 0);
    } else {
        // The extended protocol runs exactly one statement: a second one
        // after a ';' is refused by the server, never run.
        const QByteArray text = numberPlaceholders(sql);
        r = PQexecParams(conn_, text.constData(), n, nullptr, values.data(), nullptr, nullptr, 0);
    }
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
    DbError e = error(r);
    PQclear(r);
    if (e.isConnectionLost() && inTx_) lostInTx_ = true;
    throw e;
}

void ServerSession::command(const char* sql)
{
    if (lostInTx_) throw DbError::server(lostMessage({}), "08006");
    ensureConnected();
    PGresult* r = PQexec(conn_, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (ok) {
        PQclear(r);
        return;
    }
    DbError e = error(r);
    PQclear(r);
    if (e.isConnectionLost() && inTx_) lostInTx_ = true;
    throw e;
}

void ServerSession::rollback() noexcept
{
    if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PQclear(PQexec(conn_, "ROLLBACK"));
    endTransaction();
}
