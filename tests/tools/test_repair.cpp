// lendra-admin check --repair: flags and counts recomputed from the loans,
// after a backup, in one transaction, each change printed; check names it.
#include "admin.h"
#include "repair.h"
#include "testlibrary.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
ProgramRun tool(const TestLibrary& lib, const QStringList& args)
{
    return runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, lib.dir());
}

// R1 holds B1 and B2; R2 holds B3; B4 is on the shelf. Then everything is
// put out of step: B1's flag lost, B4 flagged with no loan, B3 flagged
// oddly, R1 counted 0 and R2 counted 3; R3 holds a loan of a book that is gone.
void brokenLibrary(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    lib.addReader(u"R3"_s, u"王五"_s, u"学生"_s, 1);
    for (const char* b : {"B1", "B2", "B3", "B4"}) lib.addBook(QString::fromLatin1(b), u"书"_s + QString::fromLatin1(b));
    const char* loans[][2] = {{"R1", "B1"}, {"R1", "B2"}, {"R2", "B3"}, {"R3", "B9"}};
    for (const auto& l : loans)
        lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, '', ?, '', '2026-01-05', '2026-01-19')"_s,
                 {QString::fromLatin1(l[0]), QString::fromLatin1(l[1])});
    lib.exec(u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 in ('B2', 'B4')"_s);
    lib.exec(u"update 书籍信息 set 是否被借出 = '借出' where 书籍编号 = 'B3'"_s);
    lib.exec(u"update 读者信息 set 已借数量 = 3 where 读者编号 = 'R2'"_s);
}

const QStringList kChanges = {
    u"图书“B1”《书B1》：是否被借出 “否” → “是”"_s,
    u"图书“B3”《书B3》：是否被借出 “借出” → “是”"_s,
    u"图书“B4”《书B4》：是否被借出 “是” → “否”"_s,
    u"读者“R1”张三：已借数量 0 → 2"_s,
    u"读者“R2”李四：已借数量 3 → 1"_s,
};
} // namespace

class TestRepair : public QObject {
    Q_OBJECT
private slots:
    void checkNamesTheRepairThatMends();
    void failureWritesNothing();
};

void TestRepair::checkNamesTheRepairThatMends()
{
    TestLibrary lib;
    brokenLibrary(lib);
    const QString before = lib.dump(u"select * from 借阅信息 order by 借阅编号"_s);

    ProgramRun r = tool(lib, {u"check"_s});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.trimmed().endsWith(admin::repairHint()), qPrintable(r.out));

    r = tool(lib, {u"check"_s, u"--repair"_s});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    for (const QString& c : kChanges) QVERIFY2(r.out.contains(u"已改正："_s + c + u"\n"_s), qPrintable(r.out));
    QVERIFY(r.out.contains(u"共改正 5 处"_s));
    QCOMPARE(lib.dump(u"select 书籍编号, 是否被借出 from 书籍信息 order by 书籍编号"_s), u"B1|是\nB2|是\nB3|是\nB4|否"_s);
    QCOMPARE(lib.dump(u"select 读者编号, 已借数量 from 读者信息 order by 读者编号"_s), u"R1|2\nR2|1\nR3|1"_s);
    QCOMPARE(lib.dump(u"select * from 借阅信息 order by 借阅编号"_s), before); // the loans are the record
    // The backup made first holds the library as it was.
    const QStringList backups = QDir(lib.dir()).entryList({u"lendra-before-repair-*.mdb"_s});
    QCOMPARE(backups.size(), 1);
    QVERIFY(r.out.contains(backups[0]));
    {
        Connection copy;
        copy.openReadOnly(QDir(lib.dir()).filePath(backups[0]));
        QCOMPARE(dumpRows(copy, u"select 读者编号, 已借数量 from 读者信息 order by 读者编号"_s), u"R1|0\nR2|3\nR3|1"_s);
    }

    // What no count can mend is still listed; a second repair changes nothing.
    r = tool(lib, {u"check"_s});
    QVERIFY2(r.out.contains(u"借阅记录 4 的图书“B9”不存在"_s), qPrintable(r.out));
    QVERIFY(!r.out.contains(u"已借数量为"_s));
    QTest::qWait(1100); // a new second: the next backup gets a name of its own
    r = tool(lib, {u"check"_s, u"--repair"_s});
    QVERIFY2(r.code == 0 && r.out.contains(u"没有做任何修改"_s), qPrintable(r.out));
}

// A write refused midway leaves every flag and count as it was.
void TestRepair::failureWritesNothing()
{
    TestLibrary lib;
    if (lib.onServer()) QSKIP("injected on the file only");
    brokenLibrary(lib);
    const QString before = lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s) + lib.dump(u"select * from 书籍信息"_s);
    lib.exec(u"create temp trigger refuse before update of 已借数量 on 读者信息 begin select raise(abort, 'refused'); end"_s);
    QVERIFY_THROWS_EXCEPTION(DbError, admin::repairCounts(lib.conn()));
    QCOMPARE(lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s) + lib.dump(u"select * from 书籍信息"_s), before);
}

QTEST_MAIN(TestRepair)
#include "test_repair.moc"
