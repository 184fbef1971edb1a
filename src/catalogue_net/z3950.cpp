/*
 * Reads search targets from text, builds the queries, searches one server through YAZ and carries
 * the result between processes as text. parseTarget and Target::text are counterparts, as are
 * encodeReply and decodeReply, and each pair must change together. searchHere drives one
 * connection by events under a time and a size limit, maps the records and puts failures into the
 * error of its TargetOutcome instead of throwing for them. encodeReply writes such an outcome as
 * items with byte lengths; decodeReply trusts none of them and accepts a reply whole or not at
 * all.
 */
#include "z3950.h"
#include "dberror.h"
#include "yaz_api.h"

#include "values.h"

#include <QElapsedTimer>
#include <memory>
#include <poll.h>
#include <type_traits>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Free functions have no tr of their own. The name in the macro is the translation context, so
// renaming it would lose the existing translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(z3950)
};
} // namespace

namespace z3950 {

// Writes the four words parseTarget reads. Detect becomes "auto" instead of being left out, so the
// encoding stays the fourth word: with nothing fixed, a usmarc target ends in "usmarc auto auto".
QString Target::text() const
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(address(), syntax,
             flavour == marc::Flavour::Detect ? u"auto"_s : marc::flavourName(flavour),
             encoding == marc::Encoding::Detect ? u"auto"_s : marc::encodingName(encoding));
}

namespace {

// ASCII only: QChar::isLetterOrNumber would also let through accented letters and Chinese
// characters.
bool alnum(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// "host:port/database": the host letters, digits, '.' and '-' (starting
// with a letter or digit), the port one to five digits, the database
// letters, digits, '_', '.' and '-'. Checked by hand: a regular expression
// would make every lookup compile one first.
bool splitAddress(const QString& a, QString& host, QString& port, QString& database)
{
    // The slash is sought after the colon. In "host:210/main" the colon is at 4 and the slash at
    // 8, so the port has 8 - 4 - 1 = 3 digits and the database starts at 9. The three results are
    // set only once every check has passed.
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

// On a refusal out keeps its old value, and the reason is written only if why is given.
bool parseTarget(const QString& text, Target& out, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    // simplified makes tabs and runs of spaces one space, so columns may be aligned freely.
    const QStringList parts = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return refuse(Texts::tr("目标是空的"));
    if (parts.size() > 4) return refuse(Texts::tr("目标应为“主机:端口/数据库 语法 格式 编码”"));
    // Host names and addresses only: no user, no path beyond the database.
    QString host, port, database;
    if (!splitAddress(parts.at(0), host, port, database))
        return refuse(Texts::tr("“%1”不是“主机:端口/数据库”").arg(parts.at(0)));
    Target t;
    t.host = host;
    // At most five digits get here, so toInt cannot overflow; 0 and 99999 pass splitAddress and
    // are refused by the range check.
    t.port = port.toInt();
    if (t.port < 1 || t.port > 65535) return refuse(Texts::tr("端口 %1 不对").arg(port));
    t.database = database;
    if (parts.size() > 1) {
        t.syntax = parts.at(1).toLower();
        if (t.syntax != u"usmarc" && t.syntax != u"unimarc" && t.syntax != u"sru")
            return refuse(Texts::tr("语法“%1”不对：应为 usmarc、unimarc 或 sru").arg(parts.at(1)));
    }
    // The unimarc syntax settles the flavour unless the third word names another. "auto" in that
    // place skips the parsing and so keeps Unimarc, not Detect.
    t.flavour = t.syntax == u"unimarc" ? marc::Flavour::Unimarc : marc::Flavour::Detect;
    if (parts.size() > 2 && parts.at(2).toLower() != u"auto" && !marc::parseFlavour(parts.at(2), t.flavour))
        return refuse(Texts::tr("格式“%1”不对：应为 marc21、unimarc 或 auto").arg(parts.at(2)));
    if (parts.size() > 3 && parts.at(3).toLower() != u"auto" && !marc::parseEncoding(parts.at(3), t.encoding))
        return refuse(Texts::tr("编码“%1”不对：应为 utf-8、marc-8、gb18030 或 auto").arg(parts.at(3)));
    out = t;
    return true;
}

std::vector<Target> parseTargets(const QString& lines)
{
    std::vector<Target> out;
    int n = 0;
    // A semicolon separates targets as a line break does. Blank pieces and comments are counted
    // too, so in "a;;b" a mistake in b is reported as number 3. One bad target throws, and none of
    // the list is returned.
    for (const QString& raw : QString(lines).replace(u';', u'\n').split(u'\n')) {
        ++n;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        Target t;
        QString why;
        if (!parseTarget(line, t, &why)) throw DbError(Texts::tr("第 %1 个检索目标：%2。").arg(n).arg(why));
        out.push_back(t);
    }
    return out;
}

namespace {

// ISBN-10 of a 978 ISBN-13, or empty.
QString isbn10(const QString& isbn13)
{
    // Only 978 numbers have an ISBN-10. For 9780306406157 the nine digits 030640615, weighted 10
    // down to 2, sum to 130; 130 % 11 is 9, so the check digit is 2 and the result 0306406152. The
    // outer % 11 turns 11 into 0, and 10 is written X.
    if (isbn13.size() != 13 || !isbn13.startsWith(u"978"_s)) return {};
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
    // Backslashes go first; the other way round, the backslash put before a quote would itself be
    // doubled.
    s.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u'"' + s + u'"';
}

// A CQL term in quotes; its own masking characters are taken literally.
QString cqlTerm(const QString& t, bool truncate)
{
    // Escaping comes before truncation, so only the star added at the end works as a mask: the
    // title what? becomes "what\?*".
    QString s;
    for (const QChar c : t) {
        if (c == u'\\' || c == u'"' || c == u'*' || c == u'?' || c == u'^') s += u'\\';
        s += c;
    }
    return u'"' + s + (truncate ? u"*\""_s : u"\""_s);
}

// Used by both query languages, so line breaks and repeated spaces in a title do not reach the
// server.
QString cleanTitle(const QString& t) { return t.simplified(); }

} // namespace

// An ISBN takes precedence over the title. Records may carry either form of the number, so both
// are asked for; PQF puts the operator first: @or @attr 1=7 "9780306406157" @attr 1=7
// "0306406152". For a title, 1=4 means the title index and 5=1 right truncation.
QString pqf(const Query& q)
{
    if (!q.isbn.isEmpty()) {
        const QString ten = isbn10(q.isbn);
        const QString a = u"@attr 1=7 "_s + pqfTerm(q.isbn);
        return ten.isEmpty() ? a : u"@or "_s + a + u" @attr 1=7 "_s + pqfTerm(ten);
    }
    return u"@attr 1=4 @attr 5=1 "_s + pqfTerm(cleanTitle(q.title));
}

// The same search as pqf in CQL, where "or" stands between its operands and truncation is the star
// cqlTerm adds.
QString cql(const Query& q)
{
    if (!q.isbn.isEmpty()) {
        const QString ten = isbn10(q.isbn);
        const QString a = u"bath.isbn="_s + cqlTerm(q.isbn, false);
        return ten.isEmpty() ? a : a + u" or bath.isbn="_s + cqlTerm(ten, false);
    }
    return u"dc.title="_s + cqlTerm(cleanTitle(q.title), true);
}

namespace {

// msg and addinfo may be null, and only the last return reads them.
QString describe(const Target& t, int code, const char* msg, const char* addinfo, int timeoutMs)
{
    const QString where = t.address();
    switch (code) {
    case ZOOM_ERROR_CONNECT:
        return Texts::tr("无法连接 %1：服务器没有开着，或者地址不对。").arg(where);
    case ZOOM_ERROR_TIMEOUT:
        return timeoutText(where, timeoutMs);
    case ZOOM_ERROR_DECODE:
    case ZOOM_ERROR_CONNECTION_LOST:
        return Texts::tr("%1 的回答无法解读（它也许不是 Z39.50/SRU 服务器）。").arg(where);
    default:
        break;
    }
    QString detail = QString::fromUtf8(msg ? msg : "");
    if (addinfo && *addinfo) detail += Texts::tr("：") + QString::fromUtf8(addinfo).left(200);
    // The server's own text is cut to 400 characters and filled in last, so that a "%1" within it
    // is not taken for a placeholder.
    return Texts::tr("%1 报告错误 %2（%3）。").arg(where).arg(code).arg(detail.left(400));
}

} // namespace

QString timeoutText(const QString& where, int timeoutMs)
{
    // Divided as a floating-point number, so 1500 ms reads as 1.5 seconds and not 1.
    return Texts::tr("%1 没有在 %2 秒内回答。").arg(where).arg(timeoutMs / 1000.0);
}

QString tooLargeText(const QString& where)
{
    return Texts::tr("%1 的回答太大（超过 %2 MB），已放弃。").arg(where).arg(kReplyBytes / (1024 * 1024));
}

// Returns one TargetOutcome, with matches only if the search itself succeeded.
Outcome searchHere(const Target& t, const Query& q, int timeoutMs, int maxRecords)
{
    Outcome out;
    TargetOutcome to;
    to.target = t.address();
    const QByteArray count = QByteArray::number(maxRecords);
    // YAZ takes whole seconds, so the time is rounded up: 1500 gives 2, and 0 is raised to 1. The
    // loop below keeps the limit in milliseconds.
    const QByteArray timeoutSec = QByteArray::number(std::max(1, (timeoutMs + 999) / 1000));
    ZOOM_options o = ZOOM_options_create();
    // In async mode connect and search only queue their work; the network is used when the loop
    // below handles events.
    ZOOM_options_set(o, "async", "1");
    ZOOM_options_set(o, "databaseName", t.database.toUtf8().constData());
    // The records are asked for along with the search, since the reading below takes only what has
    // already arrived.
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
    // The connection holds its own reference to the options, as the result set does to the query,
    // so both can be released here early.
    ZOOM_connection c = ZOOM_connection_create(o);
    ZOOM_options_destroy(o);
    // SRU runs over HTTP, with the database as the path of the URL; Z39.50 gets host and port
    // only, and the database from the option above. The port is part of this string, hence the 0
    // passed to connect.
    const QByteArray host = ((t.sru() ? u"http://"_s : QString()) + t.host + u':' + QString::number(t.port) +
                             (t.sru() ? u'/' + t.database : QString()))
                                .toUtf8();
    ZOOM_connection_connect(c, host.constData(), 0);
    ZOOM_query query = ZOOM_query_create();
    if (t.sru()) ZOOM_query_cql(query, cql(q).toUtf8().constData());
    else ZOOM_query_prefix(query, pqf(q).toUtf8().constData());
    ZOOM_resultset r = ZOOM_connection_search(c, query);
    ZOOM_query_destroy(query);
    const std::unique_ptr<std::remove_pointer_t<ZOOM_connection>, void (*)(ZOOM_connection)> ownC(c, [](ZOOM_connection x) {
        ZOOM_connection_destroy(x);
    });
    // Declared after ownC and so destroyed before it: the result set goes first, then its
    // connection, also when an exception leaves the function.
    const std::unique_ptr<std::remove_pointer_t<ZOOM_resultset>, void (*)(ZOOM_resultset)> ownR(r, [](ZOOM_resultset x) {
        ZOOM_resultset_destroy(x);
    });

    QElapsedTimer clock;
    clock.start();
    bool timedOut = false, tooLarge = false;
    // Time and size are looked at after every event: a server that streams
    // without end keeps the events coming, and must still stop at the limit.
    for (;;) {
        // At most 64 events pass before the limits are looked at again, however fast they come.
        for (int k = 0; k < 64 && ZOOM_event_nonblock(1, &c) > 0; ++k) {
        }
        if (replyOverBudget) {
            tooLarge = true;
            break;
        }
        if (ZOOM_connection_is_idle(c)) break;
        const int fd = ZOOM_connection_get_socket(c);
        const int mask = ZOOM_connection_get_mask(c);
        // There is nothing to wait for; if the connection is neither idle nor in error, the check
        // after the loop reports this as a timeout.
        if (fd < 0 || !mask) break;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fd, 0, 0};
        if (mask & ZOOM_SELECT_READ) p.events |= POLLIN;
        if (mask & ZOOM_SELECT_WRITE) p.events |= POLLOUT;
        if (mask & ZOOM_SELECT_EXCEPT) p.events |= POLLPRI;
        // Waits at most 100 ms at a time. A timeout or an interrupted poll goes round again and
        // meets the time check.
        if (::poll(&p, 1, int(std::min<qint64>(left, 100))) <= 0) continue;
        int fire = 0;
        // A hang-up or an error counts as readable, so that YAZ reads and notices the end.
        // Otherwise poll would return at once, again and again, until the time is up.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) fire |= ZOOM_SELECT_READ;
        if (p.revents & POLLOUT) fire |= ZOOM_SELECT_WRITE;
        if (p.revents & (POLLPRI | POLLERR)) fire |= ZOOM_SELECT_EXCEPT;
        ZOOM_connection_fire_event_socket(c, fire);
    }

    const char* msg = nullptr;
    const char* addinfo = nullptr;
    const int err = ZOOM_connection_error(c, &msg, &addinfo);
    // Size comes first: a search given up for its size may leave the connection busy without an
    // error, which the next branch would call a timeout.
    if (tooLarge || replyOverBudget) {
        to.error = tooLargeText(t.address());
    } else if (timedOut || (!err && !ZOOM_connection_is_idle(c))) {
        to.error = describe(t, ZOOM_ERROR_TIMEOUT, nullptr, nullptr, timeoutMs);
    } else if (err) {
        to.error = describe(t, err, msg, addinfo, timeoutMs);
    } else {
        const size_t size = ZOOM_resultset_size(r);
        // 1000000 is also the highest count decodeReply accepts. With 5000000 hits and maxRecords
        // 20, hits becomes 1000000 and take 20.
        to.hits = int(std::min<size_t>(size, 1000000));
        const size_t take = std::min<size_t>(size, size_t(maxRecords));
        QStringList bad;
        qint64 total = 0;
        for (size_t k = 0; k < take; ++k) {
            // Returns only a record that is already here and never asks the server; one that has
            // not come is skipped.
            ZOOM_record rec = ZOOM_resultset_record_immediate(r, k);
            if (!rec) continue;
            const char* dmsg = nullptr;
            const char* dinfo = nullptr;
            const char* dset = nullptr;
            // A server can send a diagnostic in place of a single record; the others are still
            // read.
            if (ZOOM_record_error(rec, &dmsg, &dinfo, &dset)) {
                bad << QString::fromUtf8(dmsg ? dmsg : "").left(200);
                continue;
            }
            int len = 0;
            const char* raw = ZOOM_record_get(rec, "raw", &len);
            if (!raw || len <= 0) continue;
            if (len > kRecordBytes) {
                bad << Texts::tr("第 %1 条记录超过 %2 MB，不予读取。").arg(k + 1).arg(kRecordBytes / (1024 * 1024));
                continue;
            }
            // Counts the raw bytes of all records together; once over the budget, reading stops
            // but the matches found so far are kept.
            total += len;
            if (total > kReplyBytes) {
                bad << tooLargeText(t.address());
                break;
            }
            // An unreadable record throws DbError and costs only itself.
            try {
                const QByteArrayView bytes(raw, len);
                marc::Reader reader(bytes, t.sru() ? marc::Format::MarcXml : marc::Format::Iso2709, t.flavour,
                                    t.encoding);
                marc::Record record;
                if (!reader.next(record)) continue;
                Match m;
                m.target = t.address();
                m.book = marc::map(record);
                m.controlNumber = record.controlNumber().left(200);
                out.matches.push_back(std::move(m));
            } catch (const DbError& e) {
                bad << e.description();
            }
        }
        // Bad records become an error only if nothing could be used. With one good match they go
        // unmentioned, and otherwise the first reason stands for all.
        if (!bad.isEmpty() && to.hits > 0 && out.matches.empty())
            to.error = Texts::tr("%1 的记录无法解读：%2").arg(t.address(), bad.first());
    }
    out.targets.push_back(to);
    return out;
}

// ---------------------------------------------------------------------------
// The answer of a search process

namespace {

// Starts every answer, its line break included; sizeof also counts the closing NUL, hence the - 1
// in decodeReply.
constexpr char kMagic[] = "LENDRA-SEARCH 1\n";
// Every text of an answer is short: what a mapped value may hold, in bytes
// of UTF-8 (a character takes at most 4), and what a record's items may
// add up to.
constexpr qsizetype kItemBytes = 4 * 4000;
// Writer and reader share these limits: encodeReply leaves out what decodeReply would refuse.
constexpr qsizetype kRecordItemBytes = 64 * 1024;
constexpr int kMaxWarnings = 50;

// The length is in bytes and comes before the value, so a value may hold line breaks: title with 书
// becomes "title 3", a line break, the three bytes and another line break.
void item(QByteArray& out, const char* key, const QByteArray& value)
{
    out += key;
    out += ' ';
    out += QByteArray::number(value.size());
    out += '\n';
    out += value;
    out += '\n';
}

// An empty text is not written, and its field stays empty on reading. The overload above writes
// even an empty value.
void item(QByteArray& out, const char* key, const QString& value)
{
    if (!value.isEmpty()) item(out, key, value.toUtf8());
}

// Reads one "KEY LENGTH\n" + bytes + "\n" item at `at`.
bool nextItem(QByteArrayView in, qsizetype& at, QByteArrayView& key, QByteArrayView& value, qsizetype limit,
              QString& why)
{
    const qsizetype eol = in.indexOf('\n', at);
    // A lower-case key, a space and up to nine digits fit well within 32 bytes, so a long stretch
    // without a line break is no head.
    if (eol < 0 || eol - at > 32) {
        why = Texts::tr("第 %1 字节处没有完整的项目头").arg(at);
        return false;
    }
    const QByteArrayView head = in.sliced(at, eol - at);
    const qsizetype space = head.indexOf(' ');
    key = space < 0 ? head : head.first(space);
    if (key.isEmpty()) {
        why = Texts::tr("第 %1 字节处的项目没有名称").arg(at);
        return false;
    }
    for (const char c : key)
        if (c < 'a' || c > 'z') {
            why = Texts::tr("第 %1 字节处的项目名称不对").arg(at);
            return false;
        }
    qsizetype len = 0;
    if (space >= 0) {
        const QByteArrayView digits = head.sliced(space + 1);
        // Nine digits give at most 999999999, so the sum below cannot overflow.
        if (digits.isEmpty() || digits.size() > 9) {
            why = Texts::tr("第 %1 字节处的长度不对").arg(at);
            return false;
        }
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                why = Texts::tr("第 %1 字节处的长度不对").arg(at);
                return false;
            }
            len = len * 10 + (c - '0');
        }
    } else {
        len = -1; // a key without a value ("end")
    }
    at = eol + 1;
    if (len < 0) {
        value = {};
        return true;
    }
    // The room is checked before the byte is read. With at 10 in 14 bytes, a length of 3 needs 4
    // bytes, which just fit, and byte 13 must be the line break.
    if (len > limit || len + 1 > in.size() - at || in.at(at + len) != '\n') {
        why = Texts::tr("项目“%1”的长度 %2 不对").arg(QString::fromLatin1(key)).arg(len);
        return false;
    }
    // A view into the caller's buffer, not a copy; it is valid only as long as that buffer.
    value = in.sliced(at, len);
    at += len + 1;
    if (!values::validUtf8(value)) {
        why = Texts::tr("项目“%1”不是 UTF-8").arg(QString::fromLatin1(key));
        return false;
    }
    return true;
}

// Tests the form only; the check digit is not computed.
bool isIsbn13(const QString& s)
{
    if (s.size() != 13) return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Accepts a bare year in the form of a date: 1998-01-01 passes, 1998-05-01 does not.
bool isYearDate(const QString& s)
{
    if (s.size() != 10 || !s.endsWith(u"-01-01"_s)) return false;
    for (int i = 0; i < 4; ++i)
        if (s.at(i) < u'0' || s.at(i) > u'9') return false;
    return true;
}

// Reads the items packed inside one "record" value. On false m may be half filled, and the caller
// drops it.
bool decodeRecord(QByteArrayView in, Match& m, QString& why)
{
    qsizetype at = 0;
    marc::Book& b = m.book;
    while (at < in.size()) {
        QByteArrayView key, value;
        if (!nextItem(in, at, key, value, kItemBytes, why)) return false;
        const QString v = QString::fromUtf8(value);
        // The limit above is in bytes, this one in UTF-16 units: 5000 ASCII letters pass the first
        // and fail here.
        if (v.size() > 4000) {
            why = Texts::tr("项目“%1”过长").arg(QString::fromLatin1(key));
            return false;
        }
        if (key == "title") b.title = v;
        else if (key == "author") b.author = v;
        else if (key == "publisher") b.publisher = v;
        else if (key == "date" && isYearDate(v)) b.date = v;
        else if (key == "isbn" && isIsbn13(v)) b.isbn = v;
        else if (key == "call") b.callNumber = v;
        else if (key == "class") b.classNumber = v;
        else if (key == "price") b.price = v;
        else if (key == "control") m.controlNumber = v;
        else if (key == "warning" && b.warnings.size() < kMaxWarnings) b.warnings << v;
        else {
            // Reached by unknown keys, but also by a known key whose value fails its test, such as
            // a date that is no bare year or a 51st warning.
            why = Texts::tr("记录中的项目“%1”不对").arg(QString::fromLatin1(key));
            return false;
        }
    }
    return true;
}

} // namespace

// Writes the first target only, or an empty one if there is none.
QByteArray encodeReply(const Outcome& one)
{
    QByteArray out(kMagic);
    const TargetOutcome t = one.targets.empty() ? TargetOutcome() : one.targets.front();
    item(out, "hits", QByteArray::number(t.hits));
    item(out, "error", t.error);
    for (const Match& m : one.matches) {
        QByteArray r;
        const marc::Book& b = m.book;
        item(r, "title", b.title);
        item(r, "author", b.author);
        item(r, "publisher", b.publisher);
        item(r, "date", b.date);
        item(r, "isbn", b.isbn);
        item(r, "call", b.callNumber);
        item(r, "class", b.classNumber);
        item(r, "price", b.price);
        item(r, "control", m.controlNumber);
        for (const QString& w : b.warnings.mid(0, kMaxWarnings)) item(r, "warning", w);
        // A record over the limit is left out, because the reader would refuse the whole answer
        // for it; the hit count still includes it.
        if (r.size() <= kRecordItemBytes) item(out, "record", r);
    }
    // Marks the answer as complete; without it the reader could not tell one that was cut off.
    out += "end\n";
    return out;
}

// The target's name comes from the caller, never from the answer. Results are gathered in locals
// and appended to into at the very end, so a refused answer adds nothing.
bool decodeReply(QByteArrayView in, const QString& target, int maxRecords, Outcome& into, QString& why)
{
    if (in.size() > kReplyBytes) {
        why = Texts::tr("超过 %1 MB").arg(kReplyBytes / (1024 * 1024));
        return false;
    }
    if (!in.startsWith(QByteArrayView(kMagic))) {
        why = Texts::tr("开头不对");
        return false;
    }
    qsizetype at = qsizetype(sizeof kMagic - 1);
    TargetOutcome t;
    t.target = target;
    std::vector<Match> matches;
    bool sawHits = false;
    for (;;) {
        if (at >= in.size()) {
            why = Texts::tr("没有结束");
            return false;
        }
        QByteArrayView key, value;
        if (!nextItem(in, at, key, value, kRecordItemBytes, why)) return false;
        // Only a key without a length gives a null value; "end 0" has an empty but non-null one
        // and is refused below.
        if (key == "end" && value.isNull()) {
            if (at != in.size()) {
                why = Texts::tr("结束后还有内容");
                return false;
            }
            break;
        }
        if (key == "hits" && !sawHits) {
            bool ok = false;
            const int n = value.toByteArray().toInt(&ok);
            // 1000000 has seven digits, so a longer spelling such as 00000005 is refused although
            // its number is in range.
            if (!ok || n < 0 || n > 1000000 || value.size() > 7) {
                why = Texts::tr("命中数不对");
                return false;
            }
            t.hits = n;
            // A second "hits" now fails the condition above and ends in the last branch, as a
            // second "error" does after a non-empty one.
            sawHits = true;
        } else if (key == "error" && t.error.isEmpty() && value.size() <= kItemBytes) {
            t.error = QString::fromUtf8(value).left(1000);
        } else if (key == "record") {
            // Checked before decoding, so that no work is spent on records beyond those asked for.
            if (int(matches.size()) >= maxRecords) {
                why = Texts::tr("记录多于所要的 %1 条").arg(maxRecords);
                return false;
            }
            Match m;
            m.target = target;
            if (!decodeRecord(value, m, why)) return false;
            matches.push_back(std::move(m));
        } else {
            why = Texts::tr("项目“%1”不对").arg(QString::fromLatin1(key));
            return false;
        }
    }
    // An answer of nothing but the opening and "end" is well formed so far, but says nothing about
    // the search.
    if (!sawHits) {
        why = Texts::tr("没有命中数");
        return false;
    }
    into.targets.push_back(t);
    for (Match& m : matches) into.matches.push_back(std::move(m));
    return true;
}

} // namespace z3950
