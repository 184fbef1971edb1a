#include "callnumber.h"

#include <QVarLengthArray>
#include <algorithm>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(callnumber)
};
} // namespace

namespace callno {

namespace {

// Full-width ASCII as half-width, the ideographic space as a space, Latin
// letters in upper case, spaces and tabs dropped.
template <typename Out>
void fold(QStringView text, Out& out)
{
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = char16_t(u - 0xFEE0);
        else if (u == 0x3000)
            u = u' ';
        if (u >= u'a' && u <= u'z') u = char16_t(u - 32);
        if (u == u' ' || u == u'\t') continue;
        out.append(QChar(u));
    }
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }

// A run of decimal digits as a number; false when empty or too long to be
// a shelf position.
bool number(QStringView s, qint64& out)
{
    if (s.isEmpty() || s.size() > 12) return false;
    qint64 n = 0;
    for (QChar c : s) {
        if (!isDigit(c.unicode())) return false;
        n = n * 10 + (c.unicode() - u'0');
    }
    out = n;
    return true;
}

// A number as bytes whose order is numeric order; an absent one first.
void appendNumber(QByteArray& key, qint64 n)
{
    if (n < 0) {
        key += '\x01';
        return;
    }
    char digits[20];
    int len = 0;
    do {
        digits[len++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    key += '\x02';
    key += char('0' + len);
    while (len > 0) key += digits[--len];
}

// Where the parts of a folded call number end, as far as it reads: the
// class letters [0, letters), the class digits with their dots [letters,
// digitsEnd), the marks [digitsEnd, marksEnd); -1 for a part not reached.
// One reading for parse() and sortKey(), so that the one cannot order what
// the other reads differently; it allocates nothing.
struct Spans {
    qsizetype letters = 0, digitsEnd = -1, marksEnd = -1;
    qint64 seq = -1, volume = -1;
};

bool scan(QStringView s, Spans& out)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && i < 2 && isUpper(s[i].unicode())) ++i;
    out.letters = i;
    if (i == 0) return false;
    // Class digits: groups separated by single dots, never a dot first or last.
    const qsizetype digitsStart = i;
    bool anyDigit = false;
    while (i < n) {
        if (isDigit(s[i].unicode())) {
            ++i;
            anyDigit = true;
        } else if (s[i] == u'.' && i > digitsStart && i + 1 < n && isDigit(s[i + 1].unicode()) &&
                   isDigit(s[i - 1].unicode())) {
            ++i;
        } else {
            break;
        }
    }
    out.digitsEnd = i;
    if (!anyDigit && i < n && isUpper(s[i].unicode())) { // a third letter: no class
        out.digitsEnd = -1;
        return false;
    }
    // Auxiliary marks, kept as text; letters after the digits (TP312C, a
    // programming language) are kept the same way.
    while (i < n && s[i] != u'/') {
        const char16_t c = s[i].unicode();
        if (isUpper(c)) {
            ++i;
        } else if (c == u'-' || c == u'=') {
            ++i;
            const qsizetype start = i;
            while (i < n && (isDigit(s[i].unicode()) || (s[i] == u'.' && i > start))) ++i;
            if (i == start) return false;
        } else if (c == u'(' || c == u'"' || c == u'<') {
            const char16_t close = c == u'(' ? u')' : c == u'"' ? u'"' : u'>';
            const qsizetype end = s.indexOf(QChar(close), i + 1);
            if (end < 0 || end == i + 1) return false;
            i = end + 1;
        } else {
            return false;
        }
    }
    out.marksEnd = i;
    if (i < n) { // "/种次号[-卷次]"
        ++i;
        const qsizetype dash = s.indexOf(u'-', i);
        if (!number(dash < 0 ? s.mid(i) : s.mid(i, dash - i), out.seq)) return false;
        if (dash >= 0 && !number(s.mid(dash + 1), out.volume)) return false;
    }
    return true;
}

} // namespace

CallNumber parse(const QString& text)
{
    CallNumber r;
    r.text.reserve(text.size());
    fold(text, r.text);
    const QStringView s(r.text);
    Spans sp;
    r.ok = scan(s, sp);
    r.letters = s.left(sp.letters).toString();
    if (sp.digitsEnd >= 0)
        for (QChar c : s.mid(sp.letters, sp.digitsEnd - sp.letters))
            if (c != u'.') r.digits += c;
    if (sp.marksEnd >= 0) {
        r.marks = s.mid(sp.digitsEnd, sp.marksEnd - sp.digitsEnd).toString();
        r.classNumber = s.left(sp.marksEnd).toString();
    }
    r.seq = sp.seq;
    r.volume = sp.volume;
    return r;
}

QByteArray sortKey(const QString& text)
{
    QByteArray key;
    appendSortKey(text, key);
    return key;
}

void appendSortKey(const QString& text, QByteArray& key)
{
    // Folded on the stack: a shelf list reads a key for every book.
    QVarLengthArray<QChar, 64> buffer;
    fold(text, buffer);
    const QStringView s(buffer.data(), buffer.size());
    Spans sp;
    if (!scan(s, sp)) {
        key += '\x02';
        key += s.toUtf8();
        return;
    }
    key += '\x01';
    for (QChar c : s.left(sp.letters)) key += char(c.unicode());
    key += '\x01';
    for (QChar c : s.mid(sp.letters, sp.digitsEnd - sp.letters))
        if (c != u'.') key += char(c.unicode());
    key += '\x01';
    const QStringView marks = s.mid(sp.digitsEnd, sp.marksEnd - sp.digitsEnd);
    if (std::all_of(marks.begin(), marks.end(), [](QChar c) { return c.unicode() < 0x80; }))
        for (QChar c : marks) key += char(c.unicode());
    else
        key += marks.toUtf8();
    key += '\x01';
    appendNumber(key, sp.seq);
    appendNumber(key, sp.volume);
}

int compare(const QString& a, const QString& b)
{
    const QByteArray ka = sortKey(a);
    const QByteArray kb = sortKey(b);
    return ka < kb ? -1 : kb < ka ? 1 : 0;
}

QString classNumber(const QString& text)
{
    const CallNumber c = parse(text);
    return c.ok ? c.classNumber : QString();
}

// Chinese Library Classification, 5th edition (2010): the 22 basic classes
// and the second level of class T.
const QList<ClassEntry>& topClasses()
{
    static const QList<ClassEntry> classes = {
        {u"A"_s, Texts::tr("马克思主义、列宁主义、毛泽东思想、邓小平理论")},
        {u"B"_s, Texts::tr("哲学、宗教")},
        {u"C"_s, Texts::tr("社会科学总论")},
        {u"D"_s, Texts::tr("政治、法律")},
        {u"E"_s, Texts::tr("军事")},
        {u"F"_s, Texts::tr("经济")},
        {u"G"_s, Texts::tr("文化、科学、教育、体育")},
        {u"H"_s, Texts::tr("语言、文字")},
        {u"I"_s, Texts::tr("文学")},
        {u"J"_s, Texts::tr("艺术")},
        {u"K"_s, Texts::tr("历史、地理")},
        {u"N"_s, Texts::tr("自然科学总论")},
        {u"O"_s, Texts::tr("数理科学和化学")},
        {u"P"_s, Texts::tr("天文学、地球科学")},
        {u"Q"_s, Texts::tr("生物科学")},
        {u"R"_s, Texts::tr("医药、卫生")},
        {u"S"_s, Texts::tr("农业科学")},
        {u"T"_s, Texts::tr("工业技术")},
        {u"U"_s, Texts::tr("交通运输")},
        {u"V"_s, Texts::tr("航空、航天")},
        {u"X"_s, Texts::tr("环境科学、安全科学")},
        {u"Z"_s, Texts::tr("综合性图书")},
    };
    return classes;
}

const QList<ClassEntry>& industrialClasses()
{
    static const QList<ClassEntry> classes = {
        {u"TB"_s, Texts::tr("一般工业技术")},
        {u"TD"_s, Texts::tr("矿业工程")},
        {u"TE"_s, Texts::tr("石油、天然气工业")},
        {u"TF"_s, Texts::tr("冶金工业")},
        {u"TG"_s, Texts::tr("金属学与金属工艺")},
        {u"TH"_s, Texts::tr("机械、仪表工业")},
        {u"TJ"_s, Texts::tr("武器工业")},
        {u"TK"_s, Texts::tr("能源与动力工程")},
        {u"TL"_s, Texts::tr("原子能技术")},
        {u"TM"_s, Texts::tr("电工技术")},
        {u"TN"_s, Texts::tr("无线电电子学、电信技术")},
        {u"TP"_s, Texts::tr("自动化技术、计算机技术")},
        {u"TQ"_s, Texts::tr("化学工业")},
        {u"TS"_s, Texts::tr("轻工业、手工业、生活服务业")},
        {u"TU"_s, Texts::tr("建筑科学")},
        {u"TV"_s, Texts::tr("水利工程")},
    };
    return classes;
}

QString className(const QString& code)
{
    for (const auto* list : {&topClasses(), &industrialClasses()})
        for (const ClassEntry& e : *list)
            if (e.code == code) return e.name;
    return {};
}

QString reportClass(const QString& text)
{
    const CallNumber c = parse(text);
    if (!c.ok) return {};
    if (c.letters.size() == 2) {
        if (c.letters[0] != u'T' || className(c.letters).isEmpty()) return {};
        return c.letters;
    }
    return className(c.letters).isEmpty() ? QString() : c.letters;
}

qint64 nextSeq(const QString& classNo, const QList<QString>& used)
{
    const QString wanted = parse(classNo).classNumber;
    qint64 top = 0;
    if (wanted.isEmpty()) return 1;
    for (const QString& u : used) {
        const CallNumber c = parse(u);
        if (c.ok && c.seq >= 0 && c.classNumber == wanted) top = std::max(top, c.seq);
    }
    return top + 1;
}

} // namespace callno
