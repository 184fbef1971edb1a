// Several cataloguing desks save new titles of one class at once, each with
// the 分类号 alone (the file, or the test cluster as a server suite): every
// title gets a 种次号 of its own, one above the largest already there, with
// no number skipped or given twice.
#include "testlibrary.h"

#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

class TestCallnoConcurrent : public QObject {
    Q_OBJECT
private slots:
    void desksAtOnce_data();
    void desksAtOnce();
};

void TestCallnoConcurrent::desksAtOnce_data()
{
    QTest::addColumn<QStringList>("desks"); // the 分类号 each desk gives
    QTest::addColumn<QStringList>("expected"); // per class: the 种次号 the new titles get, "分类号=first-last"
    // I247.5/12-2 holds 12; I247.57/40 is another class.
    QTest::newRow("one class, one desk in full width")
        << QStringList{u"I247.5"_s, u"I247.5"_s, u"Ｉ２４７．５"_s, u"i247.5"_s, u"I247.5"_s, u"I247.5"_s}
        << QStringList{u"I247.5=13-84"_s};
    QTest::newRow("two classes") << QStringList{u"I247.5"_s, u"TP312"_s, u"I247.5"_s, u"TP312"_s, u"I247.5"_s, u"TP312"_s}
                                 << QStringList{u"I247.5=13-48"_s, u"TP312=1-36"_s};
}

void TestCallnoConcurrent::desksAtOnce()
{
    QFETCH(QStringList, desks);
    QFETCH(QStringList, expected);
    const int each = 12;
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    for (const auto& [no, callNumber] : {std::pair{u"OLD1"_s, u"I247.5/7"_s}, {u"OLD2"_s, u"I247.5/12-2"_s},
                                         {u"OLD3"_s, u"I247.57/40"_s}}) {
        lib.addBook(no, u"旧书 "_s + no);
        lib.exec(u"update 书目 set 索书号 = ? where 书目编号 = (select 书目编号 from 书目复本 where 书籍编号 = ?)"_s,
                 {callNumber, no});
    }

    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < desks.size(); ++i) {
        auto& p = procs.emplace_back(std::make_unique<QProcess>());
        p->setWorkingDirectory(lib.dir());
        p->start(QStringLiteral(CALLNO_DRIVER), {desks[i], QString::number(each), u"D%1"_s.arg(i)});
        QVERIFY(p->waitForStarted());
    }
    QMap<QString, QList<qint64>> seqs; // per class, the 种次号 the desks were given
    QSet<qint64> titles;
    for (auto& p : procs) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        int saved = 0;
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f[0] != "T") continue;
            ++saved;
            QVERIFY2(!titles.contains(f[1].toLongLong()), f[1].constData());
            titles.insert(f[1].toLongLong());
            const QList<QByteArray> parts = f[2].split('/');
            QCOMPARE(parts.size(), 2);
            seqs[QString::fromUtf8(parts[0])] << parts[1].toLongLong();
        }
        QCOMPARE(saved, each);
    }
    QCOMPARE(seqs.size(), expected.size());
    for (const QString& e : expected) {
        const QString cls = e.section(u'=', 0, 0);
        const qint64 first = e.section(u'=', 1).section(u'-', 0, 0).toLongLong();
        const qint64 last = e.section(u'-', 1).toLongLong();
        QList<qint64> got = seqs.value(cls);
        std::sort(got.begin(), got.end());
        QList<qint64> want;
        for (qint64 s = first; s <= last; ++s) want << s;
        QCOMPARE(got, want);
    }
    // And as stored: no call number on two titles.
    QCOMPARE(lib.dump(u"select 索书号 from 书目 where 索书号 <> '' group by 索书号 having count(*) > 1"_s), QString());
    const ProgramRun check = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"check"_s}, lib.dir());
    QVERIFY2(check.code == 0, qPrintable(check.out));
}

QTEST_GUILESS_MAIN(TestCallnoConcurrent)
#include "test_callno_concurrent.moc"
