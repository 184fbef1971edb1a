// The overdue notices as PDF, read back with poppler (pdfinfo, pdftotext):
// every notice on its page, nothing lost at any number, long notices
// continued, slips, grouping, stored texts that cannot disturb the print,
// and the file never replacing one.
#include "dberror.h"
#include "notices.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QDate kToday(2026, 12, 25);

overdue::Notice reader(const QString& no, const QString& name, const QString& unit, int books)
{
    overdue::Notice n{no, name, u"010-5555"_s, unit, {}};
    for (int b = 0; b < books; ++b) {
        overdue::Loan l;
        l.readerNo = no;
        l.readerName = name;
        l.bookNo = u"%1-B%2"_s.arg(no).arg(b);
        l.title = u"书名%1"_s.arg(b);
        l.lent = u"2026-11-01"_s;
        l.due = u"2026-11-29"_s;
        l.daysLate = 26;
        l.unit = unit;
        n.loans.push_back(l);
    }
    return n;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
int pageCount(const QString& pdf)
{
    const auto m = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
// The text of each page.
QStringList pages(const QString& pdf)
{
    QStringList p = run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s}).split(u'\f');
    if (!p.isEmpty() && p.last().trimmed().isEmpty()) p.removeLast();
    return p;
}

notices::Options options(notices::Layout layout, bool grouped = false)
{
    notices::Options o;
    o.layout = layout;
    o.groupByUnit = grouped;
    o.today = kToday;
    return o;
}
} // namespace

class TestNotices : public QObject {
    Q_OBJECT
private slots:
    void everyNotice_data();
    void everyNotice();
    void longNoticeContinues_data();
    void longNoticeContinues();
    void groupedByUnit();
    void storedTextsCannotDisturb();
    void letterhead();
    void fileIsNeverReplaced();
    void cancelLeavesNothing();
};

void TestNotices::everyNotice_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("readers");
    QTest::addColumn<int>("perPage");
    QTest::newRow("one per page, 25,000") << int(notices::Layout::Page) << 25000 << 1;
    QTest::newRow("slips, 3,001") << int(notices::Layout::Slips) << 3001 << 3;
}

// Far past the count at which one big document lost pages: every reader's
// notice is there, in order, on its own page or slip.
void TestNotices::everyNotice()
{
    QFETCH(int, layout);
    QFETCH(int, readers);
    QFETCH(int, perPage);
    std::vector<overdue::Notice> list;
    for (int i = 0; i < readers; ++i) list.push_back(reader(u"R%1"_s.arg(i, 5, 10, QChar(u'0')), u"读者%1"_s.arg(i), {}, 1 + i % 3));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"n.pdf"_s);
    const notices::Outcome out = notices::writePdf(pdf, list, options(notices::Layout(layout)));
    QCOMPARE(out.notices, qint64(readers));
    QVERIFY(!out.cancelled);
    const int expected = (readers + perPage - 1) / perPage;
    QCOMPARE(out.pages, expected);
    QCOMPARE(pageCount(pdf), expected);
    const QStringList text = pages(pdf);
    QCOMPARE(text.size(), expected);
    for (int i = 0; i < readers; ++i) {
        const QString& page = text[i / perPage];
        const QString no = list[size_t(i)].readerNo;
        if (!page.contains(no) || !page.contains(no + u"-B0"_s))
            QFAIL(qPrintable(u"reader %1 not on page %2:\n%3"_s.arg(no).arg(i / perPage + 1).arg(page)));
    }
}

void TestNotices::longNoticeContinues_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("page") << int(notices::Layout::Page);
    QTest::newRow("slips") << int(notices::Layout::Slips);
}

// A reader with more books than one page holds: the notice goes on, each
// part marked, and no book is left out; a very long title is cut short
// instead of pushing the rest off the page.
void TestNotices::longNoticeContinues()
{
    QFETCH(int, layout);
    std::vector<overdue::Notice> list{reader(u"R1"_s, u"张三"_s, {}, 70), reader(u"R2"_s, u"李四"_s, {}, 1)};
    list[0].loans[5].title = QString(5000, u'长');
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"n.pdf"_s);
    const notices::Outcome out = notices::writePdf(pdf, list, options(notices::Layout(layout)));
    QVERIFY2(out.pages >= 2, qPrintable(QString::number(out.pages)));
    const QStringList text = pages(pdf);
    const QString all = text.join(u'\f');
    const int parts = int(all.count(u"第 "_s));
    QVERIFY2(parts >= 2, qPrintable(all));
    for (int k = 1; k <= parts; ++k) QVERIFY(all.contains(u"第 %1/%2 张"_s.arg(k).arg(parts)));
    for (int b = 0; b < 70; ++b) QVERIFY2(all.contains(u"R1-B%1 "_s.arg(b)), qPrintable(QString::number(b)));
    QVERIFY(all.contains(u"长长长"_s));
    QVERIFY(all.contains(u"…"_s));
    QVERIFY(all.contains(u"共 70 本逾期图书"_s));
    QVERIFY(text.last().contains(u"R2-B0"_s));
}

// By 工作单位: classes in Chinese order with numbers as numbers, readers
// without one last, each class starting a new sheet of slips.
void TestNotices::groupedByUnit()
{
    const std::vector<overdue::Notice> list{
        reader(u"R1"_s, u"甲"_s, u"三年10班"_s, 1), reader(u"R2"_s, u"乙"_s, {}, 1),
        reader(u"R3"_s, u"丙"_s, u"三年2班"_s, 1),  reader(u"R4"_s, u"丁"_s, u"三年10班"_s, 1),
        reader(u"R5"_s, u"戊"_s, u"三年2班"_s, 1),
    };
    QStringList order;
    for (const auto& n : notices::arrange(list, true)) order << n.readerNo;
    QCOMPARE(order, (QStringList{u"R3"_s, u"R5"_s, u"R1"_s, u"R4"_s, u"R2"_s}));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"n.pdf"_s);
    QCOMPARE(notices::writePdf(pdf, list, options(notices::Layout::Slips, true)).pages, 3);
    const QStringList text = pages(pdf);
    QCOMPARE(text.size(), 3);
    QVERIFY(text[0].contains(u"R3-B0"_s) && text[0].contains(u"R5-B0"_s) && text[0].contains(u"三年2班"_s));
    QVERIFY(text[1].contains(u"R1-B0"_s) && text[1].contains(u"R4-B0"_s) && !text[1].contains(u"R3"_s));
    QVERIFY(text[2].contains(u"R2-B0"_s) && !text[2].contains(u"班"_s));
}

// A name that runs right to left, or holds a direction override, a line
// feed or an escape: each field stays in its place, the phone number reads
// as it is, and no control character reaches the page.
void TestNotices::storedTextsCannotDisturb()
{
    QCOMPARE(notices::field(u"a\nb\x1b"_s), u"\u2068a\ufffdb\ufffd\u2069"_s);
    std::vector<overdue::Notice> list{reader(u"R1"_s, u"\u202eevil"_s, u"一班"_s, 1),
                                      reader(u"R2"_s, u"\u05e9\u05dc\u05d5\u05dd 123"_s, u"二班"_s, 1),
                                      reader(u"R3"_s, u"王\n五"_s, u"三班"_s, 1)};
    for (auto& n : list) n.phone = u"13800001111"_s;
    list[2].loans[0].title = u"书\t名\x07"_s;
    // The longest texts the rules let in cannot push the phone off the line.
    list.push_back(reader(u"R4"_s, QString(64, u'长'), QString(1000, u'班'), 1));
    list.back().phone = u"13800001111"_s;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"n.pdf"_s);
    notices::writePdf(pdf, list, options(notices::Layout::Page));
    const QStringList text = pages(pdf);
    QCOMPARE(text.size(), 4);
    for (const QString& page : text) {
        QVERIFY2(page.contains(u"13800001111"_s), qPrintable(page));
        // The labels keep their order: 姓名, then 编号, then 电话.
        const auto name = page.indexOf(u"读者姓名"_s), no = page.indexOf(u"读者编号"_s),
                   phone = page.indexOf(u"电话号码"_s);
        QVERIFY2(name >= 0 && name < no && no < phone, qPrintable(page));
    }
    // The override turns its own field only.
    QVERIFY2(text[0].contains(u"读者姓名：live"_s), qPrintable(text[0]));
    QVERIFY(text[2].contains(u"王\ufffd五"_s));
}

void TestNotices::letterhead()
{
    notices::Options o = options(notices::Layout::Slips);
    o.library = {u"第一中学图书馆"_s, u"北京市海淀区某路 1 号"_s, u"010-8888"_s};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"n.pdf"_s);
    notices::writePdf(pdf, {reader(u"R1"_s, u"张三"_s, {}, 1)}, o);
    const QString page = pages(pdf).value(0);
    for (const QString& piece : {u"第一中学图书馆"_s, u"北京市海淀区某路 1 号"_s, u"010-8888"_s, u"2026-12-25"_s})
        QVERIFY2(page.contains(piece), qPrintable(piece + u"\n"_s + page));
    QVERIFY(!page.contains(u"图书管理系统"_s));
}

// An existing file, or a link at the name (even a dangling one), is never
// written through; the library's readers' data goes into a file only its
// owner reads.
void TestNotices::fileIsNeverReplaced()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"n.pdf"_s);
    const std::vector<overdue::Notice> list{reader(u"R1"_s, u"张三"_s, {}, 1)};
    notices::writePdf(pdf, list, options(notices::Layout::Page));
    QCOMPARE(QFile::permissions(pdf) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QFile::resize(pdf, 10);
    const QString link = dir.filePath(u"link.pdf"_s), target = dir.filePath(u"target.pdf"_s);
    QVERIFY(QFile::link(target, link));
    for (const auto& [name, why] : {std::pair{pdf, u"已经存在"_s}, std::pair{link, u"符号链接"_s}}) {
        try {
            notices::writePdf(name, list, options(notices::Layout::Page));
            QFAIL("written over an existing name");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(why), qPrintable(e.description()));
        }
    }
    QCOMPARE(QFileInfo(pdf).size(), 10);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

void TestNotices::cancelLeavesNothing()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"n.pdf"_s);
    std::vector<overdue::Notice> list;
    for (int i = 0; i < 10; ++i) list.push_back(reader(u"R%1"_s.arg(i), u"读者"_s, {}, 1));
    const notices::Outcome out = notices::writePdf(pdf, list, options(notices::Layout::Page),
                                                   [](qint64 done, qint64 total) { return done < total / 2; });
    QVERIFY(out.cancelled);
    QCOMPARE(out.notices, qint64(5));
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

QTEST_MAIN(TestNotices)
#include "test_notices.moc"
