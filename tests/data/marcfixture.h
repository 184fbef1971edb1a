#pragma once
// MARC records for tests, written from a short text form, one field a line:
//   "LDR 00000nam a2200000 a 4500"   (optional; a default leader otherwise)
//   "001 ocm1"                        control field
//   "245 10 $aOn Lisp :$badvanced /"  data field: indicators, then subfields
// and turned into MARCXML or, through YAZ, into ISO 2709 in a chosen
// character set.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libxml/parser.h>
#include <yaz/marcdisp.h>
#include <yaz/yaz-iconv.h>

namespace marcfixture {

inline QByteArray xmlRecord(const QString& record)
{
    QString leader = QStringLiteral("00000nam a2200000 a 4500");
    QString body;
    for (const QString& line : record.split(u'\n', Qt::SkipEmptyParts)) {
        const QString tag = line.left(3);
        const QString rest = line.mid(4);
        if (tag == u"LDR") {
            leader = rest;
        } else if (tag < u"010") {
            body += QStringLiteral("<controlfield tag=\"%1\">%2</controlfield>").arg(tag, rest.toHtmlEscaped());
        } else {
            body += QStringLiteral("<datafield tag=\"%1\" ind1=\"%2\" ind2=\"%3\">").arg(tag, rest.mid(0, 1), rest.mid(1, 1));
            for (const QString& sub : rest.mid(3).split(u'$', Qt::SkipEmptyParts))
                body += QStringLiteral("<subfield code=\"%1\">%2</subfield>").arg(sub.left(1), sub.mid(1).toHtmlEscaped());
            body += QStringLiteral("</datafield>");
        }
    }
    return (QStringLiteral("<record><leader>%1</leader>").arg(leader) + body + QStringLiteral("</record>")).toUtf8();
}

inline QByteArray marcXml(const QStringList& records)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
    for (const QString& r : records) out += xmlRecord(r) + '\n';
    return out + "</collection>\n";
}

// ISO 2709, the texts converted from UTF-8 to `charset` ("utf-8",
// "marc8", "gb18030").
inline QByteArray iso2709(const QStringList& records, const char* charset = "utf-8")
{
    QByteArray out;
    yaz_marc_t mt = yaz_marc_create();
    yaz_iconv_t cd = qstrcmp(charset, "utf-8") ? yaz_iconv_open(charset, "utf-8") : nullptr;
    if (cd) yaz_marc_iconv(mt, cd);
    WRBUF w = wrbuf_alloc();
    for (const QString& r : records) {
        const QByteArray xml = xmlRecord(r);
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        wrbuf_rewind(w);
        if (doc && yaz_marc_read_xml(mt, xmlDocGetRootElement(doc)) == 0 && yaz_marc_write_iso2709(mt, w) == 0)
            out += QByteArray(wrbuf_buf(w), qsizetype(wrbuf_len(w)));
        if (doc) xmlFreeDoc(doc);
    }
    wrbuf_destroy(w);
    if (cd) yaz_iconv_close(cd);
    yaz_marc_destroy(mt);
    return out;
}

} // namespace marcfixture
