/*
 * Answers the catalogue's HTTP requests with HTML pages built as strings. handle() admits a
 * request by address and rate, route() finds its session, checks the form token of a POST, leases
 * a reading connection from the pool and picks a page, and login() and hold() take the forms that
 * change something. The result then gets its security headers and a log line. Requests run on
 * several threads at once, so the pool, the rate buckets, the cached library name, the log and the
 * single holds connection each have a mutex, and password hashing has a semaphore.
 */
#include "opac.h"
#include "connection.h"
#include "dberror.h"
#include "holds.h"
#include "opacviews.h"
#include "readerpins.h"
#include "settings.h"
#include "values.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QNetworkInterface>
#include <QStringList>
#include <cstdio>
#include <semaphore>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace opac {

namespace {
// Looks texts up under the context "opac". Labels and button texts are pasted into the HTML as
// they come, so a translation containing < or & has to be written as markup.
QString tr(const char* text) { return QCoreApplication::translate("opac", text); }

// Every text that came from the library or the request, escaped for HTML
// text and attribute values alike.
QString esc(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"_s; break;
        case '<': out += u"&lt;"_s; break;
        case '>': out += u"&gt;"_s; break;
        case '"': out += u"&quot;"_s; break;
        case '\'': out += u"&#39;"_s; break;
        default:
            // Control characters have no business on a page.
            if (c.unicode() < 0x20 && c != u'\n' && c != u'\t') out += u' ';
            else out += c;
        }
    }
    return out;
}

// Sent by route() as /style.css. The content policy set in secure() allows styles from this server
// only, so a style attribute or a style element in a page would be ignored; rules have to be added
// here.
const char kStyle[] = R"css(
html{font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC","Microsoft YaHei",sans-serif;font-size:17px;line-height:1.5;color:#222;background:#fafafa}
body{margin:0 auto;max-width:46rem;padding:0 .8rem 2rem}
header{display:flex;flex-wrap:wrap;justify-content:space-between;align-items:baseline;border-bottom:2px solid #2a6;padding:.6rem 0;margin-bottom:1rem}
header a{color:#175;text-decoration:none}
header .name{font-size:1.25rem;font-weight:bold}
form.search{display:flex;gap:.4rem;margin:.8rem 0}
input[type=search],input[type=text],input[type=password]{flex:1;min-width:0;font-size:1rem;padding:.45rem;border:1px solid #999;border-radius:4px}
button{font-size:1rem;padding:.45rem .9rem;border:1px solid #175;background:#2a6;color:#fff;border-radius:4px}
ol.hits{list-style:none;padding:0;margin:0}
ol.hits li{background:#fff;border:1px solid #ddd;border-radius:6px;padding:.6rem .8rem;margin:.5rem 0}
ol.hits a{font-size:1.1rem;color:#135}
.meta{color:#555;font-size:.92rem}
.meta span{margin-right:1rem;display:inline-block}
.shelf{color:#175;font-weight:bold}
.out{color:#a50}
.overdue{color:#c00;font-weight:bold}
nav.pages{display:flex;justify-content:space-between;margin:1rem 0}
table{border-collapse:collapse;width:100%;background:#fff}
th,td{border:1px solid #ddd;padding:.35rem .5rem;text-align:left}
dl{display:grid;grid-template-columns:max-content 1fr;gap:.2rem .8rem}
dt{color:#555}
dd{margin:0}
.note{color:#555;font-size:.9rem}
label{display:block;margin:.6rem 0 .2rem}
form.login{display:flex;flex-direction:column;max-width:20rem}
form.login input{flex:none}
form.login button{margin-top:1rem}
.error{color:#c00}
nav form{display:inline;margin-left:.6rem}
nav button{padding:.15rem .6rem;font-size:.9rem}
nav a{margin-left:.6rem}
h2{font-size:1.1rem;margin-top:1.6rem}
)css";

// The two fields follow different rules: title is plain text, which html() escapes, while body is
// finished HTML, in which the page's maker has already escaped every outside value. Escaping a
// title early would show entities in the browser's tab.
struct Page {
    QString title;
    QString body;
};
// Declared ahead because titlePage() needs it before its definition further down.
QString hiddenToken(const std::string& csrf);

// The library's name for the pages' heads, read again at most every 10 s
// (a search should not pay for it).
QString libraryName(Connection& conn)
{
    static std::mutex m;
    static QString cached;
    static std::chrono::steady_clock::time_point read{};
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m);
    if (read == std::chrono::steady_clock::time_point{} || now - read > std::chrono::seconds(10)) {
        QString n;
        try {
            n = settings::value(conn, settings::kLibraryName).trimmed();
        } catch (const DbError&) {
        }
        cached = n.isEmpty() ? tr("图书馆") : n;
        read = now;
    }
    return cached;
}

// The frame around every page. It escapes the title and the library's name but pastes p.body and
// nav as they are, so both must arrive as HTML. The security headers are not added here; handle()
// and errorPage() do that.
httpd::Response html(int status, const QString& name, const Page& p, const QString& nav)
{
    httpd::Response r;
    r.status = status;
    const QString doc = u"<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                        "<title>"_s +
                        esc(p.title) + u"</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body><header>"
                                       "<a class=\"name\" href=\"/\">"_s +
                        esc(name) + u"</a><nav>"_s + nav + u"</nav></header><main>"_s + p.body +
                        u"</main></body></html>\n"_s;
    r.body = doc.toStdString();
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    return r;
}

// What every answer carries: no script from anywhere, styles only from
// this server, nothing framed, no referrer, no sniffing, no caching.
void secure(httpd::Response& r)
{
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                           "frame-ancestors 'none'; base-uri 'none'");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    r.headers.emplace_back("Cache-Control", "no-store");
}

// Covers the statuses set by the server (400, 413, 414, 431) and those set here; 500 and anything
// unlisted get the general text.
QString statusText(int status)
{
    switch (status) {
    case 400: return tr("请求无法识别");
    case 403: return tr("不允许从此地址访问");
    case 404: return tr("没有这个页面");
    case 405: return tr("不支持这种请求方式");
    case 413: return tr("请求的内容太长");
    case 414: return tr("网址太长");
    case 429: return tr("请求太频繁，请稍后再试");
    case 431: return tr("请求头太长");
    case 503: return tr("图书馆数据库暂时无法使用，请稍后再试");
    default: return tr("服务器出错");
    }
}

// The default name lets an error page be made without a connection, as for a refused address or a
// failing database. Code that has already read the library's name passes it. The navigation stays
// empty, since the session may not be known.
httpd::Response errorResponse(int status, const QString& name = tr("图书馆"))
{
    Page p{statusText(status), u"<h1>"_s + esc(statusText(status)) + u"</h1><p><a href=\"/\">"_s + tr("返回首页") +
                                   u"</a></p>"_s};
    httpd::Response r = html(status, name, p, QString());
    // HTTP requires a 405 answer to name the methods that are allowed; keep this in step with the
    // check at the top of route().
    if (status == 405) r.headers.emplace_back("Allow", "GET, POST");
    if (status == 429) r.headers.emplace_back("Retry-After", "1");
    return r;
}

// One form or query value, decoded ('+' a space); invalid UTF-8 as U+FFFD.
QString decode(QByteArray v)
{
    v.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
}

// Reads query strings and POST bodies alike. The first of several equal names wins, so "q=a&q=b"
// gives "a"; empty parts are skipped, and a name without "=" is present with an empty value. Names
// are decoded before they are compared.
std::map<QString, QString> formValues(const std::string& text)
{
    std::map<QString, QString> out;
    for (const QByteArray& part : QByteArray::fromStdString(text).split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        const QString key = decode(eq < 0 ? part : part.left(eq));
        if (!out.contains(key)) out[key] = eq < 0 ? QString() : decode(part.mid(eq + 1));
    }
    return out;
}

// The inverse of decode(). The result holds only unreserved ASCII characters and percent signs, so
// it can stand in an href without esc() and loses nothing as Latin-1.
QString urlEncoded(const QString& s) { return QString::fromLatin1(s.toUtf8().toPercentEncoding()); }

QString searchForm(const QString& q, bool autofocus)
{
    return u"<form class=\"search\" action=\"/search\" method=\"get\" role=\"search\">"
           "<input type=\"search\" name=\"q\" maxlength=\"200\" value=\""_s +
           esc(q) + u"\" aria-label=\""_s + tr("书名、作者、ISBN 或索书号") + u"\" placeholder=\""_s +
           tr("书名、作者、ISBN 或索书号") + u'"' + (autofocus ? u" autofocus"_s : QString()) + u"><button type=\"submit\">"_s +
           tr("查询") + u"</button></form>"_s;
}

// Chooses the first that applies: a copy on the shelf, else the earliest due date, else just lent.
// With 2 of 3 copies on the shelf the due date of the third is not shown. Returns HTML, with the
// date already escaped.
QString stateOf(const opacviews::TitleLine& l)
{
    if (l.onShelf > 0)
        return u"<span class=\"shelf\">"_s + tr("在架 %1 / 共 %2 册").arg(l.onShelf).arg(l.copies) + u"</span>"_s;
    if (!l.earliestDue.isEmpty())
        return u"<span class=\"out\">"_s + tr("借出，最早应还 %1").arg(esc(l.earliestDue)) + u"</span>"_s;
    return u"<span class=\"out\">"_s + tr("借出") + u"</span>"_s;
}

QString metaLine(const opacviews::TitleLine& l)
{
    QString m;
    // Blank values leave out the whole entry, label included, so a title without a publisher shows
    // no empty field.
    auto field = [&](const QString& label, const QString& v) {
        if (!v.trimmed().isEmpty()) m += u"<span>"_s + label + u"："_s + esc(v) + u"</span>"_s;
    };
    field(tr("作者"), l.author);
    field(tr("出版社"), l.publisher);
    field(tr("索书号"), l.callNumber);
    return m;
}

constexpr int kPerPage = 20;
// Applied by route() in characters after decoding. The search form's maxlength repeats the number
// as text, so change both together.
constexpr int kMaxQuery = 200;

Page homePage()
{
    return {tr("馆藏查询"), u"<h1>"_s + tr("馆藏查询") + u"</h1>"_s + searchForm(QString(), true) + u"<p class=\"note\">"_s +
                                tr("输入书名、作者、ISBN 或索书号中的几个字，可以看到图书是否在架。") + u"</p>"_s};
}

// `page` counts from 1, as in the URL, and is passed to the search as page - 1. A blank query
// returns the form and a hint without touching the database.
Page searchPage(Connection& conn, const QString& q, int page)
{
    Page p;
    p.title = q.isEmpty() ? tr("馆藏查询") : tr("查询：%1").arg(q);
    p.body = searchForm(q, q.isEmpty());
    if (q.trimmed().isEmpty()) {
        p.body += u"<p class=\"note\">"_s + tr("请输入要查的字。") + u"</p>"_s;
        return p;
    }
    const opacviews::SearchPage r = opacviews::search(conn, q, page - 1, kPerPage);
    // Rounds up: 40 titles give 59 / 20 = 2 pages, 41 give 60 / 20 = 3.
    const qint64 pages = (r.total + kPerPage - 1) / kPerPage;
    if (r.total == 0) {
        p.body += u"<p class=\"none\">"_s + tr("没有找到含“%1”的图书。").arg(esc(q)) + u"</p>"_s;
        return p;
    }
    p.body += u"<p class=\"count\">"_s + tr("找到 %1 种图书").arg(r.total) + u"</p><ol class=\"hits\">"_s;
    // Here .arg() belongs to the one literal before it, so a "%1" inside a book's title is never
    // taken for a place to fill.
    for (const opacviews::TitleLine& l : r.titles)
        p.body += u"<li><a href=\"/title/%1\">"_s.arg(l.id) + esc(l.title) + u"</a><div class=\"meta\">"_s + metaLine(l) +
                  u"</div><div class=\"state\">"_s + stateOf(l) + u"</div></li>"_s;
    p.body += u"</ol>"_s;
    if (pages > 1) {
        // The "&amp;" is for the HTML attribute; the browser requests a plain "&". The query goes
        // back in encoded form, so a search for "a&b" stays one value on the next page.
        const QString base = u"/search?q="_s + urlEncoded(q) + u"&amp;p="_s;
        p.body += u"<nav class=\"pages\"><span>"_s;
        if (page > 1) p.body += u"<a rel=\"prev\" href=\""_s + base + QString::number(page - 1) + u"\">"_s + tr("上一页") + u"</a>"_s;
        p.body += u"</span><span>"_s + tr("第 %1 / %2 页").arg(page).arg(pages) + u"</span><span>"_s;
        if (page < pages) p.body += u"<a rel=\"next\" href=\""_s + base + QString::number(page + 1) + u"\">"_s + tr("下一页") + u"</a>"_s;
        p.body += u"</span></nav>"_s;
    }
    return p;
}

// `csrf`: the logged-in reader's form token when holds may be placed, else empty.
std::optional<Page> titlePage(Connection& conn, qint64 id, const std::string& csrf)
{
    const std::optional<opacviews::TitleView> v = opacviews::title(conn, id);
    if (!v) return std::nullopt;
    const opacviews::TitleLine& l = v->line;
    Page p;
    p.title = l.title;
    p.body = searchForm(QString(), false) + u"<h1>"_s + esc(l.title) + u"</h1><dl>"_s;
    // As in metaLine(), a blank value drops its label too. It appends directly to p.body, so the
    // order of the calls is the order on the page.
    auto field = [&](const QString& label, const QString& value) {
        if (!value.trimmed().isEmpty()) p.body += u"<dt>"_s + label + u"</dt><dd>"_s + esc(value) + u"</dd>"_s;
    };
    field(tr("作者"), l.author);
    field(tr("出版社"), l.publisher);
    field(tr("出版年"), l.year);
    field(tr("ISBN"), l.isbn);
    field(tr("索书号"), l.callNumber);
    field(tr("分类号"), v->classNumber);
    if (v->pages > 0) field(tr("页数"), QString::number(v->pages));
    field(tr("备注"), v->note);
    p.body += u"</dl><p class=\"state\">"_s + stateOf(l) + u"</p>"_s;
    // The button is offered only while no copy is on the shelf. This only decides what is shown:
    // the POST is judged again by holds::placeOnTitle(), as the state may have changed since the
    // page was made.
    if (!csrf.empty() && l.onShelf == 0)
        p.body += u"<form class=\"hold\" method=\"post\" action=\"/hold\">"_s + hiddenToken(csrf) +
                  u"<input type=\"hidden\" name=\"title\" value=\"%1\"><button type=\"submit\">"_s.arg(l.id) + tr("预约这本书") +
                  u"</button></form>"_s;
    p.body += u"<table><thead><tr><th>"_s + tr("书籍编号") + u"</th><th>"_s +
              tr("状态") + u"</th></tr></thead><tbody>"_s;
    for (const opacviews::CopyState& c : v->copies) {
        QString state;
        if (!c.lent) state = u"<span class=\"shelf\">"_s + tr("在架") + u"</span>"_s;
        else if (c.due.isEmpty()) state = u"<span class=\"out\">"_s + tr("借出") + u"</span>"_s;
        else state = u"<span class=\"out\">"_s + tr("借出，应还 %1").arg(esc(c.due)) + u"</span>"_s;
        p.body += u"<tr><td>"_s + esc(c.no) + u"</td><td>"_s + state + u"</td></tr>"_s;
    }
    p.body += u"</tbody></table>"_s;
    return p;
}

// The target's path and its query values.
struct Target {
    QString path;
    std::map<QString, QString> query;
    std::string rawQuery;
};
// Cuts at the first "?"; without one, find() gives npos and the substr() takes the whole target.
// The path is not percent-decoded, so route() compares it as it was sent, while query values are
// decoded. rawQuery keeps the original text for the log.
Target splitTarget(const std::string& target)
{
    Target t;
    const std::size_t q = target.find('?');
    t.path = QString::fromUtf8(target.substr(0, q));
    if (q != std::string::npos) {
        t.rawQuery = target.substr(q + 1);
        t.query = formValues(t.rawQuery);
    }
    return t;
}

// Anything unusable means page 1: "", "abc", "0", "-3" and "100001" alike. The upper bound also
// keeps page times 20 at 2,000,000 at most, well inside an int.
int pageNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 1 && n <= 100000 ? n : 1;
}

const char kCookie[] = "lendra_session";

std::string cookieOf(const httpd::Request& req)
{
    for (const auto& [k, v] : req.headers) {
        if (QByteArray::fromStdString(k).toLower() != "cookie") continue;
        for (const QByteArray& part : QByteArray::fromStdString(v).split(';')) {
            const QByteArray c = part.trimmed();
            // sizeof counts the array's closing zero byte, which makes it 15: the 14 characters of
            // the name plus one for the "=". mid() therefore starts at the value. If the cookie is
            // sent more than once, the first one is used.
            if (c.startsWith(QByteArray(kCookie) + '=')) return c.mid(int(sizeof(kCookie))).toStdString();
        }
    }
    return {};
}

// The cookie of a session: never readable by a script, never sent from
// another site's page, gone when the browser closes. (No Secure flag: the
// catalogue is served over plain HTTP on the school's network.)
std::string cookieFor(const std::string& token)
{
    return std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
}

// 303 makes the browser fetch the target with GET, so reloading the page after a form does not
// send the form again. `to` goes unescaped into the header and the link; the callers pass fixed
// paths, and a path built from input would need escaping first.
httpd::Response redirect(const std::string& to)
{
    httpd::Response r;
    r.status = 303;
    r.headers.emplace_back("Location", to);
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    r.body = "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title></title></head><body><a href=\"" + to +
             "\">" + tr("继续").toStdString() + "</a></body></html>";
    return r;
}

QString hiddenToken(const std::string& csrf)
{
    return u"<input type=\"hidden\" name=\"csrf\" value=\""_s + esc(QString::fromStdString(csrf)) + u"\">"_s;
}

// A session alone does not mean a login: a visitor who opened the login form has one with an empty
// reader number and still gets the login link. Logging out is a form and not a link because
// route() takes it only as a POST with the token.
QString navFor(const std::optional<Sessions::View>& s)
{
    if (s && !s->readerNo.isEmpty())
        return u"<a href=\"/me\">"_s + tr("我的借阅") + u"</a><form method=\"post\" action=\"/logout\">"_s +
               hiddenToken(s->csrf) + u"<button type=\"submit\">"_s + tr("退出") + u"</button></form>"_s;
    return u"<a href=\"/login\">"_s + tr("读者登录") + u"</a>"_s;
}

// After a failed try the reader number is filled in again, the PIN never. The maxlength limits
// bind only the browser's form; login() cuts the reader number itself.
Page loginPage(const std::string& csrf, const QString& reader, const QString& error)
{
    Page p;
    p.title = tr("读者登录");
    p.body = u"<h1>"_s + tr("读者登录") + u"</h1>"_s;
    if (!error.isEmpty()) p.body += u"<p class=\"error\">"_s + esc(error) + u"</p>"_s;
    p.body += u"<form class=\"login\" method=\"post\" action=\"/login\">"_s + hiddenToken(csrf) +
              u"<label for=\"reader\">"_s + tr("读者编号") +
              u"</label><input type=\"text\" id=\"reader\" name=\"reader\" maxlength=\"64\" autocomplete=\"username\" "
              "required value=\""_s +
              esc(reader) + u"\"><label for=\"pin\">"_s + tr("读者密码") +
              u"</label><input type=\"password\" id=\"pin\" name=\"pin\" maxlength=\"8\" inputmode=\"numeric\" "
              "autocomplete=\"current-password\" required><button type=\"submit\">"_s +
              tr("登录") + u"</button></form><p class=\"note\">"_s + tr("读者密码由图书馆设置；忘记时请到图书馆重设。") +
              u"</p>"_s;
    return p;
}

// Shows loans, holds and history, each with a sentence of its own when empty. Without a holds
// connection the holds section is left out altogether, because the cancel buttons in it would lead
// to a 404.
Page readerPage(const opacviews::ReaderView& v, const std::string& csrf, bool holdsOn)
{
    Page p;
    p.title = tr("我的借阅");
    p.body = u"<h1>"_s + tr("我的借阅") + u"</h1><p class=\"who\">"_s + esc(v.name) + u"（"_s + esc(v.no) + u"）</p><h2>"_s +
             tr("在借的书") + u"</h2>"_s;
    if (v.loans.empty()) p.body += u"<p class=\"note\">"_s + tr("现在没有借书。") + u"</p>"_s;
    else {
        p.body += u"<table class=\"loans\"><thead><tr><th>"_s + tr("书名") + u"</th><th>"_s + tr("借书日期") + u"</th><th>"_s +
                  tr("应还日期") + u"</th></tr></thead><tbody>"_s;
        for (const opacviews::ReaderLoan& l : v.loans)
            p.body += u"<tr"_s + (l.overdue ? u" class=\"overdue\""_s : QString()) + u"><td>"_s + esc(l.title) + u"</td><td>"_s +
                      esc(l.lent) + u"</td><td>"_s + esc(l.due) +
                      (l.overdue ? u" <span class=\"overdue\">"_s + tr("已逾期") + u"</span>"_s : QString()) + u"</td></tr>"_s;
        p.body += u"</tbody></table>"_s;
    }
    if (holdsOn) {
        p.body += u"<h2>"_s + tr("预约") + u"</h2>"_s;
        if (v.holds.empty()) p.body += u"<p class=\"note\">"_s + tr("没有预约。在书的页面上可以预约借出的书。") + u"</p>"_s;
        else {
            p.body += u"<table class=\"holds\"><thead><tr><th>"_s + tr("书名") + u"</th><th>"_s + tr("状态") +
                      u"</th><th></th></tr></thead><tbody>"_s;
            for (const opacviews::ReaderHold& h : v.holds) {
                const QString state = h.state == holds::kReady
                                          ? u"<span class=\"shelf\">"_s + tr("已到书，请在 %1 前来借").arg(esc(h.keptUntil)) + u"</span>"_s
                                          : tr("等待，排第 %1 位").arg(h.position);
                // Each hold has a form of its own, with the session's token and the hold's number.
                // hold() checks that the number belongs to this reader, so the hidden field is not
                // relied on for that.
                p.body += u"<tr><td><a href=\"/title/%1\">"_s.arg(h.titleId) + esc(h.title) + u"</a></td><td>"_s + state +
                          u"</td><td><form method=\"post\" action=\"/hold/cancel\">"_s + hiddenToken(csrf) +
                          u"<input type=\"hidden\" name=\"hold\" value=\"%1\"><button type=\"submit\">"_s.arg(h.id) +
                          tr("取消预约") + u"</button></form></td></tr>"_s;
            }
            p.body += u"</tbody></table>"_s;
        }
    }
    p.body += u"<h2>"_s + tr("借阅历史") + u"</h2>"_s;
    if (v.past.empty()) p.body += u"<p class=\"note\">"_s + tr("没有借阅历史。") + u"</p>"_s;
    else {
        p.body += u"<table class=\"history\"><thead><tr><th>"_s + tr("书名") + u"</th><th>"_s + tr("借书日期") + u"</th><th>"_s +
                  tr("归还日期") + u"</th></tr></thead><tbody>"_s;
        for (const opacviews::PastLoan& l : v.past)
            p.body += u"<tr><td>"_s + esc(l.title) + u"</td><td>"_s + esc(l.lent) + u"</td><td>"_s + esc(l.returned) +
                      u"</td></tr>"_s;
        p.body += u"</tbody></table>"_s;
    }
    return p;
}

// Argon2id takes tens of megabytes and milliseconds each: two at a time,
// whatever the number of logins asked for at once.
std::counting_semaphore<2> hashing(2);
} // namespace

// Takes repeated options and comma lists together. A text that is no subnet is tried as a single
// address with the full prefix, 32 bits or 128 for IPv6. What is neither throws, and run() in
// main.cpp reports it as a usage error.
std::vector<std::pair<QHostAddress, int>> parseNetworks(const QStringList& texts)
{
    std::vector<std::pair<QHostAddress, int>> out;
    for (const QString& t : texts) {
        for (const QString& one : t.split(u',', Qt::SkipEmptyParts)) {
            QPair<QHostAddress, int> net = QHostAddress::parseSubnet(one.trimmed());
            if (net.first.isNull()) {
                QHostAddress a(one.trimmed());
                if (a.isNull()) throw std::runtime_error(tr("不是一个网络地址：%1").arg(one).toStdString());
                net = {a, a.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
            }
            out.emplace_back(net.first, net.second);
        }
    }
    return out;
}

std::vector<std::pair<QHostAddress, int>> ownNetworks(const QHostAddress& listen)
{
    std::vector<std::pair<QHostAddress, int>> out;
    if (listen.isLoopback()) {
        out.emplace_back(QHostAddress(u"127.0.0.0"_s), 8);
        out.emplace_back(QHostAddress::LocalHostIPv6, 128);
        return out;
    }
    const bool any = listen == QHostAddress::AnyIPv4 || listen == QHostAddress::AnyIPv6 || listen == QHostAddress::Any;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (any || e.ip().isEqual(listen, QHostAddress::TolerantConversion)) {
                const int prefix = e.prefixLength();
                // A negative length means that the system did not tell the prefix; such an entry
                // names no network.
                if (prefix >= 0) out.emplace_back(e.ip(), prefix);
            }
    // No matching interface: only the listening address itself is let in, so the list never comes
    // back empty.
    if (out.empty()) out.emplace_back(listen, listen.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
    return out;
}

// Opens every connection up front, so a library that cannot be opened ends the start rather than a
// later request. all_ owns the connections and idle_ only points at those not leased. Since a
// unique_ptr's object stays put, the pointers survive all_ growing.
Pool::Pool(int size)
{
    for (int i = 0; i < size; ++i) {
        auto c = std::make_unique<Connection>();
        opacviews::openForReading(*c);
        idle_.push_back(c.get());
        all_.push_back(std::move(c));
    }
}

Pool::~Pool() = default;

// Blocks until a connection is idle, with no time limit. Code that holds a lease must not take a
// second one: when every connection is held that way, nobody gives any back. route() takes one and
// passes its connection down.
Pool::Lease::Lease(Pool& p) : p_(p)
{
    std::unique_lock lock(p_.m_);
    p_.free_.wait(lock, [&] { return !p_.idle_.empty(); });
    c_ = p_.idle_.back();
    p_.idle_.pop_back();
}

Pool::Lease::~Lease()
{
    {
        std::lock_guard lock(p_.m_);
        p_.idle_.push_back(c_);
    }
    // After the lock is released, so the woken thread can take the mutex at once. One waiter is
    // enough, as one connection came back.
    p_.free_.notify_one();
}

// A token bucket for each address, holding at most rate_ tokens. At 20 a second, a new address may
// send 20 requests at once and the 21st is refused; a tenth of a second later 2 more tokens have
// come. A refused request costs nothing, so waiting always helps. Zero or less means no limit.
bool RateLimit::take(const std::string& peer)
{
    if (rate_ <= 0) return true;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_);
    // Keeps the map from growing with every address ever seen. A dropped bucket would be full by
    // now, and a new one starts full, so forgetting it changes nothing for that address. Busy
    // addresses stay, so the map can remain above 4096.
    if (buckets_.size() > 4096) {
        // Addresses quiet long enough to have a full bucket again.
        std::erase_if(buckets_, [&](const auto& b) {
            return b.second.tokens + std::chrono::duration<double>(now - b.second.at).count() * rate_ >= rate_;
        });
    }
    auto [it, made] = buckets_.try_emplace(peer, Bucket{rate_, now});
    Bucket& b = it->second;
    if (!made) {
        b.tokens = std::min(rate_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
        b.at = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// `config` has been moved from once config_ is set, so the others read config_, which must
// therefore be declared before rate_ and sessions_ in the class. `holds` is not owned and may be
// null, which turns holds off.
Catalogue::Catalogue(Config config, Pool& pool, Connection* holds)
    : config_(std::move(config)), pool_(pool), holds_(holds), rate_(config_.rate), sessions_(config_.sessionIdle)
{
}

httpd::Response Catalogue::errorPage(int status)
{
    httpd::Response r = errorResponse(status);
    secure(r);
    return r;
}

// Writes one line for each answer handle() gives: time, peer, method, path, query and status.
// Pages the server makes through errorPage() do not pass here.
void Catalogue::log(const httpd::Request& req, int status)
{
    if (!config_.logRequests) return;
    // The path and at most 100 characters of the query; POST bodies (where
    // a PIN travels) never, and a pin value in a query neither.
    const Target t = splitTarget(req.target);
    QString query;
    for (const QString& part : QString::fromUtf8(t.rawQuery).split(u'&', Qt::SkipEmptyParts)) {
        if (part.startsWith(u"pin="_s, Qt::CaseInsensitive) || part.compare(u"pin"_s, Qt::CaseInsensitive) == 0) continue;
        if (!query.isEmpty()) query += u'&';
        query += part;
    }
    if (query.size() > 100) query = query.left(100) + u"…"_s;
    QString path = t.path.left(200);
    const QString line = u"%1 %2 %3 %4%5 %6"_s.arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                                    QString::fromStdString(req.peer), QString::fromStdString(req.method).left(10),
                                                    esc(path), query.isEmpty() ? QString() : u"?"_s + query)
                             .arg(status);
    // The request's threads share stdout; the lock keeps each write and its flush together.
    std::lock_guard lock(logMutex_);
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Checks the address before the rate, so refused networks take up no buckets. A request must match
// at least one network; an empty list lets nobody in. Failures below become pages here: DbError a
// 503, other standard exceptions a 500. Every path ends in secure() and log().
httpd::Response Catalogue::handle(const httpd::Request& req)
{
    httpd::Response r;
    const QHostAddress peer(QString::fromStdString(req.peer));
    bool allowed = false;
    for (const auto& [net, prefix] : config_.allow) allowed = allowed || peer.isInSubnet(net, prefix);
    if (!allowed) {
        r = errorResponse(403);
        // A refused address would get the same answer again, so its connection is not kept open. A
        // 429 leaves it open, since the client may go on after a moment.
        r.close = true;
    } else if (!rate_.take(req.peer)) {
        r = errorResponse(429);
    } else {
        try {
            r = route(req);
        } catch (const DbError&) {
            r = errorResponse(503);
        } catch (const std::exception&) {
            r = errorResponse(500);
        }
    }
    secure(r);
    log(req, r.status);
    return r;
}

// The order matters: method, style sheet, session and form token come before the lease, so a
// request settled by these uses no database connection. Every handler of a POST below may rely on
// `session` being set and on the token having matched. What no branch takes falls through to the
// 404 at the end.
httpd::Response Catalogue::route(const httpd::Request& req)
{
    if (req.method != "GET" && req.method != "POST") return errorResponse(405);
    const Target t = splitTarget(req.target);
    if (t.path == u"/style.css"_s && req.method == "GET") {
        httpd::Response r;
        r.body = kStyle;
        r.headers.emplace_back("Content-Type", "text/css; charset=utf-8");
        return r;
    }
    const std::optional<Sessions::View> session = sessions_.find(cookieOf(req));
    // Every form carries its session's token: a POST without it is
    // refused before anything else is looked at.
    if (req.method == "POST") {
        // A visitor has no reader number but does have a token, so this check also covers the
        // login form itself. With no session, for example after it expired, the POST is refused
        // and the form has to be loaded again.
        const auto form = formValues(req.body);
        const auto token = form.find(u"csrf"_s);
        if (!session || token == form.end() || !sameToken(token->second.toStdString(), session->csrf))
            return errorResponse(403);
    }
    Pool::Lease lease(pool_);
    Connection& conn = lease.conn();
    const QString name = libraryName(conn);
    const QString nav = navFor(session);
    // Tells a logged-in reader from a visitor whose session only carries the login form's token.
    const bool reader = session && !session->readerNo.isEmpty();
    if (t.path == u"/login"_s) return login(conn, req, session, name);
    if (t.path == u"/logout"_s && req.method == "POST") {
        sessions_.close(session->token);
        httpd::Response r = redirect("/");
        // The browser drops a cookie only when name and path match the one it has, so Path=/ must
        // stay the same as in cookieFor().
        r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        return r;
    }
    // With holds_ null both paths fall through to the 404, as if they did not exist; hold() may
    // therefore use the pointer without a check.
    if ((t.path == u"/hold"_s || t.path == u"/hold/cancel"_s) && req.method == "POST" && holds_) {
        if (!reader) return redirect("/login");
        return hold(conn, req, *session, name);
    }
    if (t.path == u"/me"_s && req.method == "GET") {
        if (!reader) return redirect("/login");
        const std::optional<opacviews::ReaderView> v = opacviews::reader(conn, session->readerNo, QDate::currentDate());
        if (!v) {
            // The reader was deleted since the login.
            sessions_.close(session->token);
            return redirect("/login");
        }
        return html(200, name, readerPage(*v, session->csrf, holds_ != nullptr), nav);
    }
    if (req.method == "GET") {
        if (t.path == u"/"_s) return html(200, name, homePage(), nav);
        if (t.path == u"/search"_s) {
            const QString q = t.query.contains(u"q"_s) ? t.query.at(u"q"_s).left(kMaxQuery) : QString();
            const int page = t.query.contains(u"p"_s) ? pageNumber(t.query.at(u"p"_s)) : 1;
            return html(200, name, searchPage(conn, q, page), nav);
        }
        if (t.path.startsWith(u"/title/"_s)) {
            const QString id = t.path.mid(7);
            // 18 digits always fit a qint64, whose largest value has 19, so toLongLong() cannot
            // overflow. The digit test also refuses signs and spaces. A bad number and an unknown
            // title both end in the same 404.
            bool ok = id.size() <= 18 && !id.isEmpty();
            for (const QChar c : id) ok = ok && c >= u'0' && c <= u'9';
            if (ok) {
                const std::string csrf = reader && holds_ ? session->csrf : std::string();
                if (const std::optional<Page> p = titlePage(conn, id.toLongLong(), csrf)) return html(200, name, *p, nav);
            }
        }
    }
    return errorResponse(404, name);
}

} // namespace opac

namespace opac {

// GET shows the form, POST tries the reader number and PIN. For a POST `session` is always set,
// because route() refuses one without a session and its token; the code below uses it unchecked
// for that reason.
httpd::Response Catalogue::login(Connection& conn, const httpd::Request& req, const std::optional<Sessions::View>& session,
                                 const QString& name)
{
    if (req.method == "GET") {
        if (session && !session->readerNo.isEmpty()) return redirect("/me");
        // A visitor's session carries the form's token.
        const Sessions::View v = session ? *session : sessions_.open(QString());
        httpd::Response r = html(200, name, loginPage(v.csrf, QString(), QString()), navFor(std::nullopt));
        if (!session) r.headers.emplace_back("Set-Cookie", cookieFor(v.token));
        return r;
    }
    // A POST, its token checked already.
    const auto form = formValues(req.body);
    const auto value = [&](const char16_t* key) {
        const auto it = form.find(QString::fromUtf16(key));
        return it == form.end() ? QString() : it->second;
    };
    const QString readerNo = values::trimSpaces(value(u"reader")).left(64);
    const QString pin = value(u"pin");
    const QString lockedText = tr("密码错误次数太多，这张读者证已锁定 15 分钟，请稍后再试。");
    // The form comes back with status 200 and the same session's token, so the next try works
    // without loading the page again.
    const auto again = [&](const QString& why) {
        return html(200, name, loginPage(session->csrf, readerNo, why), navFor(std::nullopt));
    };
    if (readerNo.isEmpty() || pin.isEmpty()) return again(tr("请输入读者编号和读者密码。"));
    // Asked before the hashing, so tries on a locked number take neither the time nor one of the
    // two places.
    if (lockout_.locked(readerNo)) return again(lockedText);
    bool good = false;
    hashing.acquire();
    try {
        good = readerpins::matches(conn, readerNo, pin);
    } catch (...) {
        // The place must be given back on an exception too. Two places lost this way would leave
        // every later login waiting in acquire() for good.
        hashing.release();
        throw;
    }
    hashing.release();
    if (!good) {
        lockout_.failed(readerNo);
        // Asked again because this failure may be the one that locks the number; the reader then
        // learns of the lock at once. Otherwise the text does not say whether the number or the
        // PIN was wrong.
        return again(lockout_.locked(readerNo) ? lockedText : tr("读者编号或读者密码不对。"));
    }
    lockout_.succeeded(readerNo);
    // The visitor's session ends and a new one with a new token begins, so a token handed out
    // before the login never stands for a logged-in reader.
    sessions_.close(session->token);
    const Sessions::View v = sessions_.open(readerNo);
    httpd::Response r = redirect("/me");
    r.headers.emplace_back("Set-Cookie", cookieFor(v.token));
    return r;
}

} // namespace opac

namespace opac {

// Places or cancels a hold, by the path. Reads go through the leased connection `conn`; writes go
// through holds_, the one connection shared by all requests, and so only under holdsMutex_.
httpd::Response Catalogue::hold(Connection& conn, const httpd::Request& req, const Sessions::View& session, const QString& name)
{
    const auto form = formValues(req.body);
    const Target t = splitTarget(req.target);
    // Returns 0 for a field that is missing, empty, longer than 18 digits or not made of digits
    // only; both callers treat 0 as no number and answer 404. The length limit keeps the
    // conversion within a qint64.
    const auto number = [&](const char16_t* key) -> qint64 {
        const auto it = form.find(QString::fromUtf16(key));
        if (it == form.end() || it->second.size() > 18 || it->second.isEmpty()) return 0;
        for (const QChar c : it->second)
            if (c < u'0' || c > u'9') return 0;
        return it->second.toLongLong();
    };
    if (t.path == u"/hold/cancel"_s) {
        const qint64 id = number(u"hold");
        // Only the reader's own hold: another's number answers as no hold at all.
        if (id == 0 || opacviews::holdReader(conn, id) != session.readerNo) return errorResponse(404, name);
        {
            // Held only for the call that writes, not for the ownership check above, so readers'
            // cancellations queue as briefly as possible.
            std::lock_guard lock(holdsMutex_);
            holds::cancel(*holds_, id);
        }
        return redirect("/me");
    }
    const qint64 title = number(u"title");
    if (title == 0) return errorResponse(404, name);
    holds::PlaceResult r;
    {
        std::lock_guard lock(holdsMutex_);
        r = holds::placeOnTitle(*holds_, session.readerNo, title);
    }
    // A placed hold leads to the reader's page, where it is listed. Every other outcome gives an
    // ordinary page with status 200 and the reason from holds, escaped like any outside text, with
    // links back to the book and the loans.
    if (r.outcome == holds::PlaceOutcome::Placed) return redirect("/me");
    Page p;
    p.title = tr("预约");
    p.body = u"<h1>"_s + tr("没有预约") + u"</h1><p class=\"error\">"_s + esc(r.message) + u"</p><p><a href=\"/title/%1\">"_s.arg(title) +
             tr("返回这本书") + u"</a>　<a href=\"/me\">"_s + tr("我的借阅") + u"</a></p>"_s;
    return html(200, name, p, navFor(session));
}

} // namespace opac
