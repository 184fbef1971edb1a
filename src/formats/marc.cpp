#include "marc.h"
#include "dberror.h"
#include "isbn.h"
#include "values.h"
#include "textrules.h"
#include "yaz_api.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(marc)
};
} // namespace

namespace marc {

bool parseFormat(const QString& name, Format& out)
{
    const QString n = name.trimmed().toLower();
    if (n == u"iso2709") out = Format::Iso2709;
    else if (n == u"marcxml") out = Format::MarcXml;
    else return false;
    return true;
}

bool parseFlavour(const QString& name, Flavour& out)
{
    const QString n = name.trimmed().toLower();
    if (n == u"marc21") out = Flavour::Marc21;
    else if (n == u"unimarc" || n == u"cnmarc") out = Flavour::Unimarc;
    else return false;
    return true;
}

bool parseEncoding(const QString& name, Encoding& out)
{
    const QString n = name.trimmed().toLower();
    if (n == u"utf-8" || n == u"utf8") out = Encoding::Utf8;
    else if (n == u"marc-8" || n == u"marc8") out = Encoding::Marc8;
    else if (n == u"gb18030") out = Encoding::Gb18030;
    else return false;
    return true;
}

QString flavourName(Flavour f)
{
    switch (f) {
    case Flavour::Marc21: return u"marc21"_s;
    case Flavour::Unimarc: return u"unimarc"_s;
    case Flavour::Detect: break;
    }
    return {};
}

QString encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return u"utf-8"_s;
    case Encoding::Marc8: return u"marc-8"_s;
    case Encoding::Gb18030: return u"gb18030"_s;
    case Encoding::Detect: break;
    }
    return {};
}

QString Field::sub(char code) const
{
    for (const Subfield& s : subfields)
        if (s.code == code) return s.value;
    return {};
}

const Field* Record::field(const char* tag) const
{
    for (const Field& f : fields)
        if (f.tag == QLatin1String(tag)) return &f;
    return nullptr;
}

std::vector<const Field*> Record::all(const char* tag) const
{
    std::vector<const Field*> out;
    for (const Field& f : fields)
        if (f.tag == QLatin1String(tag)) out.push_back(&f);
    return out;
}

QString Record::controlNumber() const
{
    const Field* f = field("001");
    return f ? f->data.trimmed() : QString();
}

Flavour detectFlavour(const Record& r)
{
    return r.field("200") && !r.field("245") ? Flavour::Unimarc : Flavour::Marc21;
}

namespace {

// Nothing a record names is ever fetched: no DTD, no external entity.
xmlParserInputPtr noExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// A message of YAZ or libxml2, escaped, on standard error; a flood of
// them (a reply can make thousands) ends after a few.
void say(const char* who, const char* text)
{
    static std::atomic_int said{0};
    const int n = said.fetch_add(1);
    if (n > 20) return;
    if (n == 20) {
        std::fprintf(stderr, "%s\n", Texts::tr("%1：（更多消息略去）").arg(QString::fromUtf8(who)).toUtf8().constData());
        return;
    }
    const QString line = textrules::escaped(QString::fromUtf8(text).trimmed().left(300));
    std::fprintf(stderr, "%s\n", Texts::tr("%1：%2").arg(QString::fromUtf8(who), line).toUtf8().constData());
}

// Its warnings and failures; what it logs as it goes (a reply's bytes among
// it) says nothing our own messages do not.
void yazLog(int level, const char* text, void*)
{
    if (level & (YLOG_FATAL | YLOG_WARN)) say("YAZ", text);
}

void xmlGeneric(void*, const char* format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // libxml2 hands a message over in pieces; only ones with text are said.
    for (const char* p = buf; *p; ++p)
        if (*p != ' ' && *p != '\n' && *p != '^') {
            say("libxml2", buf);
            return;
        }
}

void xmlStructured(void*, xmlErrorPtr e)
{
    if (e && e->message && e->level >= XML_ERR_ERROR) say("libxml2", e->message);
}

void lockDownXml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(noExternalEntity);
    });
}

bool named(const xmlNode* n, const char* local)
{
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0;
}

bool isText(const xmlNode* c)
{
    return (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content;
}

QByteArray text(const xmlNode* n)
{
    QByteArray out;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (isText(c)) out += reinterpret_cast<const char*>(c->content);
    return out;
}

// The text of a node as it lies in YAZ's tree: its one text child in
// place (as YAZ writes every value), or the children joined into `spare`.
// Nothing is copied per value on the common path.
QByteArrayView textView(const xmlNode* n, QByteArray& spare)
{
    const xmlNode* only = nullptr;
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next) {
        if (!isText(c)) continue;
        if (only) {
            spare = text(n);
            return spare;
        }
        only = c;
    }
    return only ? QByteArrayView(reinterpret_cast<const char*>(only->content)) : QByteArrayView();
}

const xmlNode* attrNode(const xmlNode* n, const char* name)
{
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (xmlStrcmp(a->name, BAD_CAST name) == 0 && a->children) return reinterpret_cast<const xmlNode*>(a);
    return nullptr;
}

QByteArrayView attrView(const xmlNode* n, const char* name, QByteArray& spare)
{
    return textView(attrNode(n, name), spare);
}

// What the first look at YAZ's tree of a record finds, before the
// character set is known: its values are read where they lie.
struct Survey {
    QByteArray problem; // what YAZ found wrong in the record's structure
    bool has200 = false, has245 = false;
    bool utf8 = true; // every value is well-formed UTF-8
    QByteArray notUtf8; // the tag of the first field that is not
    QByteArray id;      // 001 as it stands
    int fields = 0;
};

// YAZ's note that a leader position of the directory's shape (indicator
// and identifier lengths, the entry map's three lengths) was no digit and
// was read as MARC 21's fixed value: real catalogues write "45  " at the
// leader's end, and the record reads the same either way.
bool standardLeaderGuess(QByteArrayView note)
{
    for (const char* known : {"Indicator length at offset 10 should hold a number 1-9. Assuming 2",
                              "Identifier length at offset 11 should  hold a number 1-9. Assuming 2",
                              "Length data entry at offset 20 should hold a number 3-9. Assuming 4",
                              "Length starting at offset 21 should hold a number 4-9. Assuming 5",
                              "Length implementation at offset 22 should hold a number. Assuming 0"})
        if (note.trimmed() == QByteArrayView(known)) return true;
    return false;
}

Survey survey(const xmlNode* record)
{
    Survey s;
    QByteArray spare;
    for (const xmlNode* n = record->children; n; n = n->next) {
        if (n->type == XML_COMMENT_NODE) {
            if (s.problem.isEmpty() && n->content && !standardLeaderGuess(reinterpret_cast<const char*>(n->content)))
                s.problem = reinterpret_cast<const char*>(n->content);
        } else if (named(n, "controlfield")) {
            ++s.fields;
            const QByteArrayView value = textView(n, spare);
            if (s.utf8 && !values::validUtf8(value)) {
                s.utf8 = false;
                s.notUtf8 = attrView(n, "tag", spare).toByteArray();
            }
            if (s.id.isNull() && attrView(n, "tag", spare) == "001") s.id = value.toByteArray();
        } else if (named(n, "datafield")) {
            ++s.fields;
            const QByteArrayView tag = attrView(n, "tag", spare);
            s.has200 = s.has200 || tag == "200";
            s.has245 = s.has245 || tag == "245";
            for (const xmlNode* f = n->children; f && s.utf8; f = f->next)
                if (named(f, "subfield") && !values::validUtf8(textView(f, spare))) {
                    s.utf8 = false;
                    s.notUtf8 = attrView(n, "tag", spare).toByteArray();
                }
        }
    }
    return s;
}

} // namespace

void routeLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        yaz_log_set_handler(yazLog, nullptr);
        yaz_log_init_file(nullptr); // the handler only, not stderr as well
        xmlThrDefSetGenericErrorFunc(nullptr, xmlGeneric);
        xmlThrDefSetStructuredErrorFunc(nullptr, xmlStructured);
    });
    // libxml2 keeps its handlers per thread: this one's, and (above) every
    // later one's.
    thread_local bool here = false;
    if (!here) {
        xmlSetGenericErrorFunc(nullptr, xmlGeneric);
        xmlSetStructuredErrorFunc(nullptr, xmlStructured);
        here = true;
    }
}

namespace {

// Why `raw` is no MARC-8 (an escape sequence it does not define, a C1 byte
// it has no use for), or empty. YAZ passes over both without a word.
QString notMarc8(QByteArrayView raw)
{
    auto finalOk = [](char f) { return f == 'B' || f == 'N' || f == 'Q' || f == 'S' || f == '2' || f == '3' || f == '4'; };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const uchar c = uchar(raw[i]);
        if (c >= 0x80 && c <= 0x9f && c != 0x88 && c != 0x89 && c != 0x8d && c != 0x8e)
            return Texts::tr("字节 0x%1 不是 MARC-8 字符").arg(QString::number(c, 16).toUpper());
        if (c != 0x1b) continue;
        auto at = [&](qsizetype k) { return i + k < raw.size() ? raw[i + k] : '\0'; };
        qsizetype len = 0;
        const char a = at(1);
        if (a == 'g' || a == 'b' || a == 'p' || a == 's') len = 2; // Greek symbols, subscript, superscript, back
        else if ((a == '(' || a == ',' || a == ')' || a == '-') && finalOk(at(2))) len = 3;
        else if ((a == '(' || a == ',' || a == ')' || a == '-') && at(2) == '!' && at(3) == 'E') len = 4; // ANSEL
        else if (a == '$' && at(2) == '1') len = 3; // EACC
        else if (a == '$' && (at(2) == ',' || at(2) == ')' || at(2) == '-') && at(3) == '1') len = 4;
        if (!len) {
            QString seq = u"ESC"_s;
            for (qsizetype k = 1; k <= 3 && i + k < raw.size(); ++k) {
                const uchar b = uchar(raw[i + k]);
                seq += b > 0x20 && b < 0x7f ? u" "_s + QChar(b) : u" 0x"_s + QString::number(b, 16).toUpper().rightJustified(2, u'0');
            }
            return Texts::tr("转义序列“%1”不是 MARC-8 的").arg(seq);
        }
        i += len - 1;
    }
    return {};
}

} // namespace

struct Reader::Impl {
    QByteArrayView bytes;
    Format format = Format::Detect;
    Flavour flavour = Flavour::Detect;
    Encoding encoding = Encoding::Detect;
    qint64 pos = 0;
    int position = 0;
    yaz_marc_t mt = nullptr;
    xmlTextReaderPtr xml = nullptr;
    QString xmlError;
    yaz_iconv_t marc8 = nullptr;
    yaz_iconv_t gb = nullptr;
    WRBUF buf = nullptr;
    // Of the ISO 2709 record at hand: its leader as written, and where in it
    // a NUL byte is (-1: none).
    QByteArray isoLeader;
    qint64 nulAt = -1;
    // Why the record's content cannot be taken; the first reason found.
    QString invalid;

    ~Impl()
    {
        if (xml) xmlFreeTextReader(xml);
        if (mt) yaz_marc_destroy(mt);
        if (marc8) yaz_iconv_close(marc8);
        if (gb) yaz_iconv_close(gb);
        if (buf) wrbuf_destroy(buf);
    }

    [[noreturn]] void fail(const QString& why) const
    {
        throw DbError(Texts::tr("第 %1 条记录：%2").arg(position).arg(why));
    }

    static void onXmlError(void* self, xmlErrorPtr e)
    {
        auto* d = static_cast<Impl*>(self);
        if (d->xmlError.isEmpty() && e && e->level >= XML_ERR_ERROR)
            d->xmlError = Texts::tr("第 %1 行：%2").arg(e->line).arg(QString::fromUtf8(e->message).trimmed());
    }

    // The value in UTF-8; a value the encoding cannot have makes the record
    // invalid (named by its tag), not the file unreadable.
    QString convert(QByteArrayView raw, Encoding enc, const QString& tag)
    {
        if (!invalid.isEmpty()) return {};
        if (enc == Encoding::Utf8) return QString::fromUtf8(raw);
        if (enc == Encoding::Marc8)
            if (const QString why = notMarc8(raw); !why.isEmpty()) {
                invalid = Texts::tr("字段 %1：%2。").arg(tag, why);
                return {};
            }
        yaz_iconv_t& cd = enc == Encoding::Marc8 ? marc8 : gb;
        if (!cd) {
            cd = yaz_iconv_open("utf-8", enc == Encoding::Marc8 ? "marc8" : "gb18030");
            if (!cd) fail(Texts::tr("无法使用 %1 编码。").arg(encodingName(enc)));
        }
        if (!buf) buf = wrbuf_alloc();
        wrbuf_rewind(buf);
        char* in = const_cast<char*>(raw.data());
        size_t inLeft = size_t(raw.size());
        char out[4096];
        while (inLeft > 0) {
            char* o = out;
            size_t oLeft = sizeof out;
            const size_t r = yaz_iconv(cd, &in, &inLeft, &o, &oLeft);
            wrbuf_write(buf, out, size_t(o - out));
            if (r == size_t(-1) && yaz_iconv_error(cd) != YAZ_ICONV_E2BIG) {
                yaz_iconv(cd, nullptr, nullptr, nullptr, nullptr);
                invalid = Texts::tr("字段 %1 的内容不是 %2 编码，请用正确的编码再试。").arg(tag, encodingName(enc));
                return {};
            }
        }
        char* o = out;
        size_t oLeft = sizeof out;
        yaz_iconv(cd, nullptr, nullptr, &o, &oLeft);
        wrbuf_write(buf, out, size_t(o - out));
        const QByteArray utf8(wrbuf_buf(buf), qsizetype(wrbuf_len(buf)));
        if (!values::validUtf8(utf8)) {
            invalid = Texts::tr("字段 %1 的内容不是 %2 编码，请用正确的编码再试。").arg(tag, encodingName(enc));
            return {};
        }
        return QString::fromUtf8(utf8);
    }

    // Turns YAZ's decoded record into a Record, its values converted
    // straight from YAZ's buffers.
    void decode(Record& out, bool xmlInput)
    {
        xmlNode* root = nullptr;
        if (yaz_marc_write_xml(mt, &root, "http://www.loc.gov/MARC21/slim", nullptr, nullptr) != 0 || !root)
            fail(Texts::tr("记录无法解读。"));
        const std::unique_ptr<xmlNode, void (*)(xmlNode*)> tree(root, xmlFreeNode);
        const Survey raw = survey(root);
        if (!raw.problem.isEmpty())
            fail(Texts::tr("记录的结构有误（%1）。").arg(QString::fromUtf8(raw.problem).trimmed()));
        Flavour fl = flavour;
        if (fl == Flavour::Detect) fl = raw.has200 && !raw.has245 ? Flavour::Unimarc : Flavour::Marc21;
        Encoding enc = xmlInput ? Encoding::Utf8 : encoding;
        // MARC 21 says in leader/09 what it is written in: "a" UTF-8, blank
        // MARC-8 (7-bit MARC-8, escapes and all, is also valid UTF-8, so a
        // guess from the bytes would take it as UTF-8). UNIMARC does not say.
        const char l09 = isoLeader.size() > 9 ? isoLeader.at(9) : '?';
        bool marked = false;
        if (enc == Encoding::Detect && fl == Flavour::Marc21 && (l09 == 'a' || l09 == ' ')) {
            enc = l09 == 'a' ? Encoding::Utf8 : Encoding::Marc8;
            marked = true;
        }
        if (enc == Encoding::Detect)
            enc = raw.utf8 ? Encoding::Utf8 : fl == Flavour::Marc21 ? Encoding::Marc8 : Encoding::Gb18030;
        out.leader.clear();
        out.fields.clear();
        out.flavour = fl;
        out.invalid.clear();
        invalid.clear();
        if (nulAt >= 0) invalid = Texts::tr("第 %1 字节是 NUL（0x00），记录中不能有这个字节。").arg(nulAt + 1);
        else if (raw.fields > kMaxFields)
            invalid = Texts::tr("记录有 %1 个字段，最多 %2 个。").arg(raw.fields).arg(kMaxFields);
        else if (enc == Encoding::Utf8 && !raw.utf8)
            invalid = marked ? Texts::tr("字段 %1 的内容不是 UTF-8 编码，而记录头（leader/09 为“a”）标明是 UTF-8。").arg(
                                   QString::fromLatin1(raw.notUtf8))
                             : Texts::tr("字段 %1 的内容不是 UTF-8 编码，请用 --encoding 指定文件的编码。").arg(
                                   QString::fromLatin1(raw.notUtf8));
        if (!invalid.isEmpty()) {
            // Only its number, to name it by.
            out.invalid = invalid;
            Field& f = out.fields.emplace_back();
            f.tag = u"001"_s;
            f.data = QString::fromUtf8(raw.id).left(100);
            return;
        }
        QByteArray spare;
        for (const xmlNode* n = root->children; n; n = n->next) {
            if (named(n, "leader")) {
                out.leader = QString::fromLatin1(textView(n, spare));
            } else if (named(n, "controlfield")) {
                Field& f = out.fields.emplace_back();
                f.tag = QString::fromLatin1(attrView(n, "tag", spare));
                f.data = convert(textView(n, spare), enc, f.tag);
            } else if (named(n, "datafield")) {
                Field& f = out.fields.emplace_back();
                f.tag = QString::fromLatin1(attrView(n, "tag", spare));
                const QByteArrayView i1 = attrView(n, "ind1", spare);
                f.ind1 = i1.isEmpty() ? ' ' : i1.at(0);
                const QByteArrayView i2 = attrView(n, "ind2", spare);
                f.ind2 = i2.isEmpty() ? ' ' : i2.at(0);
                for (const xmlNode* sf = n->children; sf; sf = sf->next) {
                    if (!named(sf, "subfield")) continue;
                    const QByteArrayView code = attrView(sf, "code", spare);
                    const char c = code.isEmpty() ? ' ' : code.at(0);
                    f.subfields.push_back({c, convert(textView(sf, spare), enc, f.tag)});
                }
            }
        }
        if (!invalid.isEmpty()) {
            out.invalid = invalid;
            QString id;
            if (const Field* f = out.field("001"); f) id = f->data;
            else id = QString::fromUtf8(raw.id);
            out.fields.clear();
            Field& f = out.fields.emplace_back();
            f.tag = u"001"_s;
            f.data = id.left(100);
        }
    }

    bool nextIso(Record& out)
    {
        const char* p = bytes.data();
        const qint64 n = bytes.size();
        // Line breaks, a DOS end-of-file mark, or a record end or NUL padding
        // written twice (the Library of Congress's own sample ends so) between
        // records are no record.
        while (pos < n && (p[pos] == '\n' || p[pos] == '\r' || p[pos] == ' ' || p[pos] == '\t' || p[pos] == 0x1a ||
                           p[pos] == 0x1d || p[pos] == 0))
            ++pos;
        if (pos >= n) return false;
        ++position;
        const qint64 left = n - pos;
        if (left < 24) fail(Texts::tr("文件在记录中间结束（只剩 %1 字节）。").arg(left));
        int len = 0;
        for (int i = 0; i < 5; ++i) {
            const char c = p[pos + i];
            if (c < '0' || c > '9') fail(Texts::tr("记录头的长度“%1”不是数字：这不是 ISO 2709 文件，或者文件已损坏。")
                                         .arg(QString::fromLatin1(p + pos, 5).toHtmlEscaped()));
            len = len * 10 + (c - '0');
        }
        if (len < 24) fail(Texts::tr("记录长度 %1 不对。").arg(len));
        if (len > left) fail(Texts::tr("文件在记录中间结束（记录长度 %1，只剩 %2 字节）。").arg(len).arg(left));
        if (p[pos + len - 1] != 0x1d) fail(Texts::tr("记录长度 %1 不对：记录没有在那里结束。").arg(len));
        if (yaz_marc_read_iso2709(mt, p + pos, len) <= 0) fail(Texts::tr("记录无法解读：文件已损坏。"));
        isoLeader = QByteArray(p + pos, 24);
        // YAZ reads values as C strings: a NUL would end one silently.
        const void* nul = std::memchr(p + pos + 24, 0, size_t(len - 24));
        nulAt = nul ? static_cast<const char*>(nul) - (p + pos) : -1;
        pos += len;
        decode(out, false);
        return true;
    }

    bool nextXml(Record& out)
    {
        if (!xml) {
            lockDownXml();
            // No entity substitution, no DTD loading, no network: the
            // record's text is taken as it stands.
            xml = xmlReaderForIO(feed, nullptr, this, nullptr, nullptr, XML_PARSE_NONET);
            if (!xml) fail(Texts::tr("无法读取 XML。"));
            xmlTextReaderSetStructuredErrorHandler(xml, onXmlError, this);
        }
        for (;;) {
            // After a record, Next() already stands on the node that follows it.
            const int r = afterRecord >= 0 ? afterRecord : xmlTextReaderRead(xml);
            afterRecord = -1;
            if (r == 0) {
                if (position == 0) throw DbError(Texts::tr("文件里没有 MARC 记录。"));
                return false;
            }
            if (r < 0) {
                ++position;
                fail(Texts::tr("XML 有误（%1）。").arg(xmlError.isEmpty() ? Texts::tr("无法解析") : xmlError));
            }
            const int type = xmlTextReaderNodeType(xml);
            if (type == XML_READER_TYPE_DOCUMENT_TYPE)
                throw DbError(Texts::tr("XML 文件带有文档类型定义（DTD），不予读取。"));
            if (type == XML_READER_TYPE_ENTITY_REFERENCE)
                throw DbError(Texts::tr("XML 文件含有实体引用，不予读取。"));
            if (type != XML_READER_TYPE_ELEMENT) continue;
            const xmlChar* local = xmlTextReaderConstLocalName(xml);
            if (!local || xmlStrcmp(local, BAD_CAST "record") != 0) continue;
            ++position;
            recordFedAt = fed;
            xmlNode* node = xmlTextReaderExpand(xml);
            recordFedAt = -1;
            if (!node && tooLarge)
                fail(Texts::tr("记录超过 %1 MB，不予读取。").arg(kMaxRecordBytes / (1024 * 1024)));
            if (!node) fail(Texts::tr("XML 有误（%1）。").arg(xmlError.isEmpty() ? Texts::tr("无法解析") : xmlError));
            if (yaz_marc_read_xml(mt, node) != 0) fail(Texts::tr("不是 MARCXML 记录。"));
            isoLeader.clear();
            nulAt = -1;
            decode(out, true);
            afterRecord = xmlTextReaderNext(xml);
            return true;
        }
    }
    int afterRecord = -1;

    // libxml2 takes the bytes from here, a little at a time, so that one
    // record is never given more than kMaxRecordBytes: its tree (many times
    // its bytes) stays small, however large the record claims to be.
    qint64 fed = 0;
    qint64 recordFedAt = -1; // `fed` when the record being read began
    bool tooLarge = false;
    static int feed(void* self, char* buffer, int len)
    {
        auto* d = static_cast<Impl*>(self);
        if (d->recordFedAt >= 0 && d->fed - d->recordFedAt > kMaxRecordBytes) {
            d->tooLarge = true;
            return -1;
        }
        const qint64 n = std::min<qint64>({qint64(len), d->bytes.size() - d->fed, 64 * 1024});
        if (n <= 0) return 0;
        std::memcpy(buffer, d->bytes.data() + d->fed, size_t(n));
        d->fed += n;
        return int(n);
    }
};

Reader::Reader(QByteArrayView bytes, Format format, Flavour flavour, Encoding encoding)
    : d(std::make_unique<Impl>())
{
    d->bytes = bytes;
    d->flavour = flavour;
    d->encoding = encoding;
    if (format == Format::Detect) {
        qsizetype i = 0;
        // A byte order mark or white space before "<" still makes XML.
        if (bytes.size() >= 3 && bytes.first(3) == QByteArrayView("\xEF\xBB\xBF")) i = 3;
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t')) ++i;
        format = i < bytes.size() && bytes[i] == '<' ? Format::MarcXml : Format::Iso2709;
    }
    d->format = format;
    routeLibraryMessages();
    d->mt = yaz_marc_create();
}

Reader::~Reader() = default;

Format Reader::format() const { return d->format; }
int Reader::position() const { return d->position; }

qint64 Reader::offset() const
{
    if (d->format == Format::MarcXml) return d->xml ? qint64(xmlTextReaderByteConsumed(d->xml)) : 0;
    return d->pos;
}

bool Reader::next(Record& out)
{
    return d->format == Format::MarcXml ? d->nextXml(out) : d->nextIso(out);
}

QByteArray readFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DbError(Texts::tr("无法读取文件“%1”：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{fd};
    struct stat before{};
    if (::fstat(fd, &before) != 0 || S_ISDIR(before.st_mode))
        throw DbError(Texts::tr("无法读取文件“%1”：它不是文件。").arg(path));
    const bool plain = S_ISREG(before.st_mode);
    if (plain && before.st_size > kMaxFileBytes)
        throw DbError(Texts::tr("文件“%1”超过 %2 MB：请分成几个文件导入。").arg(path).arg(kMaxFileBytes / (1024 * 1024)));
    QByteArray out;
    if (plain) out.reserve(qsizetype(before.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw DbError(Texts::tr("无法读取文件“%1”：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0) break;
        // A stream (a pipe, a FIFO, a device) ends where it ends, within
        // the same limit as a file.
        if (out.size() + n > kMaxFileBytes)
            throw DbError(Texts::tr("文件“%1”超过 %2 MB：请分成几个文件导入。").arg(path).arg(kMaxFileBytes / (1024 * 1024)));
        out.append(buf, qsizetype(n));
    }
    struct stat after{};
    if (plain && (::fstat(fd, &after) != 0 || after.st_size != before.st_size || out.size() != before.st_size ||
                  after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec))
        throw DbError(Texts::tr("文件在导入中被改动：“%1”读到 %2 字节，它原有 %3 字节。请等写它的程序结束后再导入。").arg(path)
                          .arg(out.size())
                          .arg(qint64(before.st_size)));
    return out;
}

// ---------------------------------------------------------------------------
// Mapping

QString stripIsbd(const QString& value)
{
    QString s = value.trimmed();
    for (;;) {
        const qsizetype n = s.size();
        if (n == 0) break;
        const QChar last = s.at(n - 1);
        if ((last == u'/' || last == u':' || last == u';' || last == u'=') && n >= 2 && s.at(n - 2) == u' ') {
            s.chop(1);
        } else if (last == u',') {
            s.chop(1);
        } else if (last == u'.') {
            // "J." is an initial and keeps its point; "...." and "etc." lose one.
            const bool initial = n >= 2 && s.at(n - 2).isLetter() && (n == 2 || s.at(n - 3) == u' ' || s.at(n - 3) == u'.');
            if (initial) break;
            s.chop(1);
        } else {
            break;
        }
        s = s.trimmed();
    }
    return s;
}

namespace {

// The longest text one mapped value may have: a field this long is no
// bibliographic text but a broken or hostile record.
constexpr qsizetype kMaxValue = 4000;

// How many values of the record being mapped had a line break or TAB.
thread_local int spacedValues = 0;

bool breaksLine(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r'; }

// A TAB, CR or LF, or a run of them with the spaces around, becomes one
// space: a title is one line, but catalogues put a TAB between title and
// subtitle or keep the line breaks of a form. Any other control character
// is left out.
QString clean(const QString& v, bool count = true)
{
    QString out;
    out.reserve(v.size());
    bool spaced = false;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v.at(i).unicode();
        if (breaksLine(c)) {
            while (out.endsWith(u' ')) out.chop(1);
            while (i + 1 < v.size() && (breaksLine(v.at(i + 1).unicode()) || v.at(i + 1) == u' ')) ++i;
            out.append(u' ');
            spaced = true;
        } else if (c >= 0x20 && c != 0x7f) {
            out.append(QChar(c));
        }
    }
    if (spaced && count) ++spacedValues;
    return out;
}

QString value(const QString& raw) { return stripIsbd(clean(raw)); }

QString joined(const QString& a, const QString& sep, const QString& b)
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + sep + b;
}

bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

// The first run of exactly four ASCII digits from `from` on ("c1994." ->
// "1994"; "0000" is no year). A plain scan: a regular expression here would
// compile (and JIT) PCRE2 in every process that maps one record, a lookup's
// start among them.
QString fullYear(const QString& text, qsizetype from = 0)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n;) {
        if (!digit(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && digit(text.at(end))) ++end;
        if (end - i == 4) {
            const QString y = text.mid(i, 4);
            if (y != u"0000") return y;
        }
        i = end;
    }
    return {};
}

// Two or three digits filled to four with '-', 'u' or 'x' ("19--",
// "199u"), as the earliest year they allow.
QString partialYear(const QString& text)
{
    const qsizetype n = text.size();
    auto fill = [](QChar c) { return c == u'-' || c == u'u' || c == u'x' || c == u'U' || c == u'X'; };
    for (qsizetype i = 0; i < n;) {
        if (!digit(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && digit(text.at(end))) ++end;
        const qsizetype digits = end - i;
        if (digits >= 2 && digits <= 3 && end + (4 - digits) <= n) {
            bool filled = true;
            for (qsizetype k = end; k < i + 4; ++k) filled = filled && fill(text.at(k));
            if (filled && text.mid(i, digits) != QString(digits, u'0'))
                return text.mid(i, digits) + QString(4 - digits, u'0');
        }
        i = end;
    }
    return {};
}

} // namespace

namespace {
// A four-digit year, the one after "i.e." first ("[1880 i.e. 1881]": the
// correction is the right one).
QString exactYear(const QString& text)
{
    const qsizetype ie = text.indexOf(u"i.e."_s, 0, Qt::CaseInsensitive);
    if (ie >= 0)
        if (QString y = fullYear(text, ie + 4); !y.isEmpty()) return y;
    return fullYear(text);
}
} // namespace

QString yearOf(const QString& text)
{
    if (QString y = exactYear(text); !y.isEmpty()) return y;
    return partialYear(text);
}

namespace {

// The leading ISBN-like part of "0-13-030552-9 (pbk.)".
QString isbnPart(const QString& text)
{
    qsizetype i = 0;
    const QString t = text.trimmed();
    while (i < t.size() && (t.at(i).isDigit() || t.at(i) == u'-' || t.at(i) == u' ' || t.at(i) == u'x' || t.at(i) == u'X'))
        ++i;
    return t.left(i).trimmed();
}

void takeIsbn(Book& b, const std::vector<const Field*>& fields)
{
    QStringList bad;
    for (const Field* f : fields) {
        for (const Subfield& s : f->subfields) {
            if (s.code != 'a') continue;
            const isbn::Result r = isbn::parse(isbnPart(s.value));
            if (r.ok()) {
                if (b.isbn.isEmpty()) b.isbn = r.isbn13;
            } else {
                bad << Texts::tr("ISBN“%1”无效（%2），已略去").arg(clean(s.value, false).left(40), isbn::message(r));
            }
        }
    }
    if (b.isbn.isEmpty()) b.warnings << bad;
}

void mapMarc21(const Record& r, Book& b)
{
    if (const Field* f = r.field("245")) b.title = joined(value(f->sub('a')), u" : "_s, value(f->sub('b')));
    for (const char* tag : {"100", "110", "111", "700"}) {
        if (const Field* f = r.field(tag); f && !f->sub('a').isEmpty()) {
            b.author = value(f->sub('a'));
            break;
        }
    }
    const Field* pub = nullptr;
    for (const Field* f : r.all("264"))
        if (f->ind2 == '1') { pub = f; break; }
    if (!pub) pub = r.field("260");
    if (pub) b.publisher = value(pub->sub('b'));
    // 008/07-10 when it holds a year, else the date of publication as
    // catalogues write it ("[c1974]", "[49 i.e. 1974]"); only then a partial
    // year ("19uu", "[19--]"), which is the less exact.
    QString year, fixed;
    if (const Field* f = r.field("008"); f && f->data.size() >= 11) {
        fixed = f->data.mid(7, 4);
        if (fullYear(fixed) == fixed) year = fixed;
    }
    std::vector<QString> dated; // the $c of 264 (or 260), then of 260
    if (pub) dated.push_back(pub->sub('c'));
    if (const Field* f = r.field("260"); f && f != pub) dated.push_back(f->sub('c'));
    std::erase_if(dated, [](const QString& c) { return c.trimmed().isEmpty(); });
    auto fromDated = [&](QString (*rule)(const QString&)) {
        for (const QString& c : dated) {
            if (QString y = rule(c); !y.isEmpty()) {
                year = y;
                b.dateGiven = value(c);
                return;
            }
        }
    };
    if (year.isEmpty()) fromDated(exactYear);
    if (year.isEmpty() && !(year = partialYear(fixed)).isEmpty()) b.dateGiven = clean(fixed, false).trimmed();
    if (year.isEmpty()) fromDated(partialYear);
    // Without a year ("[n.d.]") the text is still kept, for whoever gives the book one.
    if (year.isEmpty() && !dated.empty()) b.dateGiven = value(dated.front());
    if (b.dateGiven == year) b.dateGiven.clear();
    if (!year.isEmpty()) b.date = year + u"-01-01"_s;
    takeIsbn(b, r.all("020"));
    if (const Field* f = r.field("020")) b.price = value(f->sub('c'));
    // A Chinese library shelves by the 中图法: its class in 084 ($2 clc) comes first.
    for (const Field* f : r.all("084"))
        if (b.callNumber.isEmpty() && value(f->sub('2')).trimmed().toLower() == u"clc"_s) b.callNumber = value(f->sub('a'));
    b.classNumber = b.callNumber;
    if (b.callNumber.isEmpty())
        if (const Field* f = r.field("050")) b.callNumber = joined(value(f->sub('a')), u" "_s, value(f->sub('b')));
    if (b.callNumber.isEmpty())
        if (const Field* f = r.field("090")) b.callNumber = joined(value(f->sub('a')), u" "_s, value(f->sub('b')));
    if (b.callNumber.isEmpty())
        if (const Field* f = r.field("082")) b.callNumber = value(f->sub('a'));
    for (const Field& f : r.fields)
        if (f.tag == u"852" || f.tag == u"876")
            for (const Subfield& s : f.subfields)
                if (s.code == 'p')
                    if (const QString code = clean(s.value).trimmed(); !code.isEmpty()) b.barcodes << code;
}

void mapUnimarc(const Record& r, Book& b)
{
    if (const Field* f = r.field("200")) {
        b.title = joined(value(f->sub('a')), u" : "_s, value(f->sub('e')));
        if (const Field* a = r.field("701"); a && !a->sub('a').isEmpty())
            b.author = joined(value(a->sub('a')), u", "_s, value(a->sub('b')));
        else
            b.author = value(f->sub('f'));
    }
    if (const Field* f = r.field("210")) {
        b.publisher = value(f->sub('c'));
        const QString given = f->sub('d');
        const QString year = yearOf(given);
        if (!year.isEmpty()) {
            b.date = year + u"-01-01"_s;
            if (const QString shown = value(given); shown != year) b.dateGiven = shown;
        }
    }
    takeIsbn(b, r.all("010"));
    if (const Field* f = r.field("010")) b.price = value(f->sub('d'));
    // The 中图法 class: 690, else the 093 some Chinese catalogues write it in.
    for (const char* tag : {"690", "093"})
        for (const Field* f : r.all(tag))
            if (b.classNumber.isEmpty()) b.classNumber = value(f->sub('a'));
    b.callNumber = b.classNumber;
    const Field* holdings = r.field("905");
    if (holdings && !b.callNumber.isEmpty() && !value(holdings->sub('e')).isEmpty())
        b.callNumber += u"/"_s + value(holdings->sub('e'));
    for (const Field* f : r.all("905"))
        for (const Subfield& s : f->subfields)
            if (s.code == 'b')
                if (const QString code = clean(s.value).trimmed(); !code.isEmpty()) b.barcodes << code;
}

} // namespace

Book map(const Record& r)
{
    if (!r.invalid.isEmpty()) throw DbError(r.invalid);
    Book b;
    spacedValues = 0;
    if (r.flavour == Flavour::Unimarc) mapUnimarc(r, b);
    else mapMarc21(r, b);
    b.spaced = spacedValues;
    for (QString* v : {&b.title, &b.author, &b.publisher, &b.callNumber, &b.classNumber, &b.price, &b.dateGiven})
        if (v->size() > kMaxValue)
            throw DbError(Texts::tr("字段过长（%1 个字符，最多 %2 个）。").arg(v->size()).arg(kMaxValue));
    for (const QString& code : b.barcodes)
        if (code.size() > 100) throw DbError(Texts::tr("馆藏条码过长（%1 个字符）。").arg(code.size()));
    return b;
}

} // namespace marc
