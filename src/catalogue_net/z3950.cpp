#include "z3950.h"
#include "dberror.h"
#include "yaz_api.h"

#include <QElapsedTimer>
#include <memory>
#include <poll.h>


namespace z3950 {

QString Target::text() const
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(address(), syntax,
             flavour == marc::Flavour::Detect ? u"auto"_qs : marc::flavourName(flavour),
             encoding == marc::Encoding::Detect ? u"auto"_qs : marc::encodingName(encoding));
}

namespace {

bool alnum(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// "host:port/database": the host letters, digits, '.' and '-' (starting
// with a letter or digit), the port one to five digits, the database
// letters, digits, '_', '.' and '-'. Checked by hand: a regular expression
// would make every lookup compile one first.
bool splitAddress(const QString& a, QString& host, QString& port, QString& database)
{
    const qsizetype colon = a.indexOf(u':');
    const qsizetype slash = colon < 0 ? -1 : a.indexOf(u'/', colon);
    if (colon < 1 || slash < 0 || slash - colon - 1 < 1 || slash - colon - 1 > 5 || slash + 1 >= a.size())
        return false;
    if (!alnum(a.at(0))) return false;
    for (qsizetype i = 1; i < colon; ++i)
        if (!alnum(a.at(i)) && a.at(i) != u'.' && a.at(i) != u'-') return false;
    for (qsizetype i = colon + 1; i < slash; ++i)
        if (a.at(i) < u'0' || a.at(i) > u'9') return false;
    for (qsizetype i = slash + 1; i < a.size(); ++i)
        if (!alnum(a.at(i)) && a.at(i) != u'_' && a.at(i) != u'.' && a.at(i) != u'-') return false;
    host = a.left(colon);
    port = a.mid(colon + 1, slash - colon - 1);
    database = a.mid(slash + 1);
    return true;
}

} // namespace

bool parseTarget(const QString& text, Target& out, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    const QStringList parts = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return refuse(u"目标是空的"_qs);
    if (parts.size() > 4) return refuse(u"目标应为“主机:端口/数据库 语法 格式 编码”"_qs);
    // Host names and addresses only: no user, no path beyond the database.
    QString host, port, database;
    if (!splitAddress(parts.at(0), host, port, database))
        return refuse(u"“%1”不是“主机:端口/数据库”"_qs.arg(parts.at(0)));
    Target t;
    t.host = host;
    t.port = port.toInt();
    if (t.port < 1 || t.port > 65535) return refuse(u"端口 %1 不对"_qs.arg(port));
    t.database = database;
    if (parts.size() > 1) {
        t.syntax = parts.at(1).toLower();
        if (t.syntax != u"usmarc" && t.syntax != u"unimarc" && t.syntax != u"sru")
            return refuse(u"语法“%1”不对：应为 usmarc、unimarc 或 sru"_qs.arg(parts.at(1)));
    }
    t.flavour = t.syntax == u"unimarc" ? marc::Flavour::Unimarc : marc::Flavour::Detect;
    if (parts.size() > 2 && parts.at(2).toLower() != u"auto" && !marc::parseFlavour(parts.at(2), t.flavour))
        return refuse(u"格式“%1”不对：应为 marc21、unimarc 或 auto"_qs.arg(parts.at(2)));
    if (parts.size() > 3 && parts.at(3).toLower() != u"auto" && !marc::parseEncoding(parts.at(3), t.encoding))
        return refuse(u"编码“%1”不对：应为 utf-8、marc-8、gb18030 或 auto"_qs.arg(parts.at(3)));
    out = t;
    return true;
}

std::vector<Target> parseTargets(const QString& lines)
{
    std::vector<Target> out;
    int n = 0;
    for (const QString& raw : QString(lines).replace(u';', u'\n').split(u'\n')) {
        ++n;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        Target t;
        QString why;
        if (!parseTarget(line, t, &why)) throw DbError(u"第 %1 个检索目标：%2。"_qs.arg(n).arg(why));
        out.push_back(t);
    }
    return out;
}

namespace {

// ISBN-10 of a 978 ISBN-13, or empty.
QString isbn10(const QString& isbn13)
{
    if (isbn13.size() != 13 || !isbn13.startsWith(u"978"_qs)) return {};
    const QString nine = isbn13.mid(3, 9);
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (10 - i) * nine.at(i).digitValue();
    const int c = (11 - sum % 11) % 11;
    return nine + (c == 10 ? QChar(u'X') : QChar(u'0' + c));
}

// A PQF term in quotes: backslash and quote escaped.
QString pqfTerm(const QString& t)
{
    QString s = t;
    s.replace(u'\\', u"\\\\"_qs).replace(u'"', u"\\\""_qs);
    return u'"' + s + u'"';
}

// A CQL term in quotes; its own masking characters are taken literally.
QString cqlTerm(const QString& t, bool truncate)
{
    QString s;
    for (const QChar c : t) {
        if (c == u'\\' || c == u'"' || c == u'*' || c == u'?' || c == u'^') s += u'\\';
        s += c;
    }
    return u'"' + s + (truncate ? u"*\""_qs : u"\""_qs);
}

QString cleanTitle(const QString& t) { return t.simplified(); }

} // namespace

QString pqf(const Query& q)
{
    if (!q.isbn.isEmpty()) {
        const QString ten = isbn10(q.isbn);
        const QString a = u"@attr 1=7 "_qs + pqfTerm(q.isbn);
        return ten.isEmpty() ? a : u"@or "_qs + a + u" @attr 1=7 "_qs + pqfTerm(ten);
    }
    return u"@attr 1=4 @attr 5=1 "_qs + pqfTerm(cleanTitle(q.title));
}

QString cql(const Query& q)
{
    if (!q.isbn.isEmpty()) {
        const QString ten = isbn10(q.isbn);
        const QString a = u"bath.isbn="_qs + cqlTerm(q.isbn, false);
        return ten.isEmpty() ? a : a + u" or bath.isbn="_qs + cqlTerm(ten, false);
    }
    return u"dc.title="_qs + cqlTerm(cleanTitle(q.title), true);
}

namespace {

struct Conn {
    const Target* target = nullptr;
    ZOOM_connection c = nullptr;
    ZOOM_resultset r = nullptr;
    ~Conn()
    {
        if (r) ZOOM_resultset_destroy(r);
        if (c) ZOOM_connection_destroy(c);
    }
};

QString describe(const Target& t, int code, const char* msg, const char* addinfo, int timeoutMs)
{
    const QString where = t.address();
    switch (code) {
    case ZOOM_ERROR_CONNECT:
        return u"无法连接 %1：服务器没有开着，或者地址不对。"_qs.arg(where);
    case ZOOM_ERROR_TIMEOUT:
        return u"%1 没有在 %2 秒内回答。"_qs.arg(where).arg(timeoutMs / 1000.0);
    case ZOOM_ERROR_DECODE:
    case ZOOM_ERROR_CONNECTION_LOST:
        return u"%1 的回答无法解读（它也许不是 Z39.50/SRU 服务器）。"_qs.arg(where);
    default:
        break;
    }
    QString detail = QString::fromUtf8(msg ? msg : "");
    if (addinfo && *addinfo) detail += u"："_qs + QString::fromUtf8(addinfo).left(200);
    return u"%1 报告错误 %2（%3）。"_qs.arg(where).arg(code).arg(detail);
}

} // namespace

Outcome search(const std::vector<Target>& targets, const Query& q, int timeoutMs, const std::atomic_bool* cancel,
               int maxRecords)
{
    Outcome out;
    std::vector<std::unique_ptr<Conn>> conns;
    std::vector<ZOOM_connection> handles;
    const QByteArray count = QByteArray::number(maxRecords);
    const QByteArray timeoutSec = QByteArray::number(std::max(1, (timeoutMs + 999) / 1000));
    for (const Target& t : targets) {
        auto c = std::make_unique<Conn>();
        c->target = &t;
        ZOOM_options o = ZOOM_options_create();
        ZOOM_options_set(o, "async", "1");
        ZOOM_options_set(o, "databaseName", t.database.toUtf8().constData());
        ZOOM_options_set(o, "count", count.constData());
        ZOOM_options_set(o, "presentChunk", count.constData());
        ZOOM_options_set(o, "timeout", timeoutSec.constData());
        ZOOM_options_set(o, "elementSetName", "F");
        if (t.sru()) {
            ZOOM_options_set(o, "sru", "get");
            ZOOM_options_set(o, "sru_version", "1.1");
            ZOOM_options_set(o, "preferredRecordSyntax", "xml");
            ZOOM_options_set(o, "schema", "marcxml");
        } else {
            ZOOM_options_set(o, "preferredRecordSyntax", t.syntax.toLatin1().constData());
        }
        c->c = ZOOM_connection_create(o);
        ZOOM_options_destroy(o);
        const QByteArray host = ((t.sru() ? u"http://"_qs : QString()) + t.host + u':' + QString::number(t.port) +
                                 (t.sru() ? u'/' + t.database : QString()))
                                    .toUtf8();
        ZOOM_connection_connect(c->c, host.constData(), 0);
        ZOOM_query query = ZOOM_query_create();
        if (t.sru()) ZOOM_query_cql(query, cql(q).toUtf8().constData());
        else ZOOM_query_prefix(query, pqf(q).toUtf8().constData());
        c->r = ZOOM_connection_search(c->c, query);
        ZOOM_query_destroy(query);
        handles.push_back(c->c);
        conns.push_back(std::move(c));
    }

    QElapsedTimer clock;
    clock.start();
    const int n = int(handles.size());
    std::vector<bool> timedOut(size_t(n), false);
    for (;;) {
        while (n && ZOOM_event_nonblock(n, handles.data()) > 0) {
        }
        std::vector<pollfd> fds;
        std::vector<int> which;
        for (int i = 0; i < n; ++i) {
            if (timedOut[size_t(i)] || ZOOM_connection_is_idle(handles[size_t(i)])) continue;
            const int fd = ZOOM_connection_get_socket(handles[size_t(i)]);
            const int mask = ZOOM_connection_get_mask(handles[size_t(i)]);
            if (fd < 0 || !mask) continue;
            pollfd p{fd, 0, 0};
            if (mask & ZOOM_SELECT_READ) p.events |= POLLIN;
            if (mask & ZOOM_SELECT_WRITE) p.events |= POLLOUT;
            if (mask & ZOOM_SELECT_EXCEPT) p.events |= POLLPRI;
            fds.push_back(p);
            which.push_back(i);
        }
        if (fds.empty()) break;
        if (cancel && cancel->load()) {
            out.cancelled = true;
            break;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            for (int i : which) timedOut[size_t(i)] = true;
            break;
        }
        // Short slices, so that a cancel is seen at once.
        const int r = ::poll(fds.data(), nfds_t(fds.size()), int(std::min<qint64>(left, 50)));
        if (r <= 0) continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            const short re = fds[k].revents;
            if (!re) continue;
            int mask = 0;
            if (re & (POLLIN | POLLHUP | POLLERR)) mask |= ZOOM_SELECT_READ;
            if (re & POLLOUT) mask |= ZOOM_SELECT_WRITE;
            if (re & (POLLPRI | POLLERR)) mask |= ZOOM_SELECT_EXCEPT;
            ZOOM_connection_fire_event_socket(handles[size_t(which[k])], mask);
        }
    }

    for (int i = 0; i < n; ++i) {
        Conn& c = *conns[size_t(i)];
        const Target& t = *c.target;
        TargetOutcome to;
        to.target = t.address();
        const char* msg = nullptr;
        const char* addinfo = nullptr;
        const int err = ZOOM_connection_error(c.c, &msg, &addinfo);
        if (out.cancelled && !ZOOM_connection_is_idle(c.c)) {
            to.error = u"%1：已取消。"_qs.arg(t.address());
        } else if (timedOut[size_t(i)] || (!err && !ZOOM_connection_is_idle(c.c))) {
            to.error = describe(t, ZOOM_ERROR_TIMEOUT, nullptr, nullptr, timeoutMs);
        } else if (err) {
            to.error = describe(t, err, msg, addinfo, timeoutMs);
        } else {
            const size_t size = ZOOM_resultset_size(c.r);
            to.hits = int(std::min<size_t>(size, 1000000));
            const size_t take = std::min<size_t>(size, size_t(maxRecords));
            QStringList bad;
            for (size_t k = 0; k < take; ++k) {
                ZOOM_record rec = ZOOM_resultset_record_immediate(c.r, k);
                if (!rec) continue;
                const char* dmsg = nullptr;
                const char* dinfo = nullptr;
                const char* dset = nullptr;
                if (ZOOM_record_error(rec, &dmsg, &dinfo, &dset)) {
                    bad << QString::fromUtf8(dmsg ? dmsg : "");
                    continue;
                }
                int len = 0;
                const char* raw = ZOOM_record_get(rec, "raw", &len);
                if (!raw || len <= 0) continue;
                const QByteArray bytes(raw, len);
                try {
                    marc::Reader reader(bytes, t.sru() ? marc::Format::MarcXml : marc::Format::Iso2709, t.flavour,
                                        t.encoding);
                    Match m;
                    m.target = t.address();
                    if (!reader.next(m.record)) continue;
                    m.book = marc::map(m.record);
                    out.matches.push_back(std::move(m));
                } catch (const DbError& e) {
                    bad << e.description();
                }
            }
            if (!bad.isEmpty() && to.hits > 0 && out.matches.empty())
                to.error = u"%1 的记录无法解读：%2"_qs.arg(t.address(), bad.first());
        }
        out.targets.push_back(to);
    }
    return out;
}

} // namespace z3950
