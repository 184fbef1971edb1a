// What 编目 proposes for a new book: the category from the call number's
// 中图法 class (the librarian's table first, then the categories' names,
// then the category used last) and the next number in the library's own
// numbering.
#include "cataloguing.h"
#include "settings.h"
#include "testlibrary.h"

#include <QTest>

// Every row of data starts from a new test library, so settings and numbers don't carry over from
// one to the next.
class TestCataloguing : public QObject {
    Q_OBJECT
private slots:
    void category_data();
    void category();
    void classMapRefusals_data();
    void classMapRefusals();
    void nextNumber_data();
    void nextNumber();
    void callNumberTaken_data();
    void callNumberTaken();
};

void TestCataloguing::category_data()
{
    QTest::addColumn<QString>("table"); // 中图法类别, or empty
    QTest::addColumn<QString>("last");  // used last, or empty
    QTest::addColumn<QString>("callNumber");
    QTest::addColumn<QString>("proposed");
    // Code-point order would put 交通运输 first.
    QTest::newRow("named as the class") << QString() << QString() << u"I242.4/C123"_qs << u"文学"_qs;
    // The name of class K is longer than the category; being a part of it is enough.
    QTest::newRow("a part of the class's name") << QString() << QString() << u"K825.6/12"_qs << u"历史"_qs;
    // Matched by the code at the start of the category's name, and by TP rather than T.
    QTest::newRow("code first in the name, T's second level") << QString() << QString() << u"TP312/5"_qs << u"TP 计算机"_qs;
    QTest::newRow("U is 交通运输") << QString() << QString() << u"U491"_qs << u"交通运输"_qs;
    QTest::newRow("full-width call number") << QString() << QString() << u"Ｉ２４７"_qs << u"文学"_qs;
    // The table wins even though a category carries the very name of the class.
    QTest::newRow("the table first") << u"I=历史"_qs << QString() << u"I242.4"_qs << u"历史"_qs;
    // No category fits TU itself, so the table's entry for the whole of T decides.
    QTest::newRow("the table's T for the rest of T") << u"T=交通运输"_qs << QString() << u"TU2"_qs << u"交通运输"_qs;
    // The more exact class goes first: a category found for TP beats the table's broader entry for
    // T.
    QTest::newRow("T's second level before the table's T")
        << u"T=交通运输"_qs << QString() << u"TP312"_qs << u"TP 计算机"_qs;
    // 外国文学 is not among the categories offered, so the search goes on to the names.
    QTest::newRow("the table naming no category is passed over")
        << u"I=外国文学"_qs << QString() << u"I242"_qs << u"文学"_qs;
    QTest::newRow("no class found: the last used") << QString() << u"历史"_qs << u"O13"_qs << u"历史"_qs;
    QTest::newRow("no call number: the last used") << QString() << u"交通运输"_qs << QString() << u"交通运输"_qs;
    // The category used last is proposed just while it is still in the list; otherwise the
    // proposal is empty.
    QTest::newRow("the last used is gone") << QString() << u"已删除"_qs << QString() << QString();
    QTest::newRow("nothing to go on") << QString() << QString() << u"不是索书号"_qs << QString();
}

// An empty column means that the setting is not written at all. The categories are handed over as
// a list, so they needn't exist in the library; their order is by code point, which would show a
// proposal that merely took the first.
void TestCataloguing::category()
{
    QFETCH(QString, table);
    QFETCH(QString, last);
    QFETCH(QString, callNumber);
    QFETCH(QString, proposed);
    TestLibrary lib;
    if (!table.isEmpty()) cataloguing::setClassMap(lib.conn(), table);
    if (!last.isEmpty()) cataloguing::rememberCategory(lib.conn(), last);
    const QStringList categories{u"交通运输"_qs, u"历史"_qs, u"TP 计算机"_qs, u"文学"_qs};
    QCOMPARE(cataloguing::proposedCategory(lib.conn(), callNumber, categories), proposed);
}

void TestCataloguing::classMapRefusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why"); // empty: taken
    QTest::newRow("empty") << QString() << QString();
    // The full-width equals sign and semicolon are read like the plain ones, and a separator at
    // the end with nothing after it is no error.
    QTest::newRow("pairs, full-width signs") << u"I＝文学；TP=计算机; "_qs << QString();
    QTest::newRow("no sign") << u"I文学"_qs << u"“中图法类别”中“I文学”应写成“类号=图书类别”，如“I=文学”"_qs;
    QTest::newRow("no category") << u"I="_qs << u"“中图法类别”中“I=”应写成“类号=图书类别”，如“I=文学”"_qs;
    QTest::newRow("no class") << u"Y=外国"_qs << u"“中图法类别”中“Y”不是中图法的基本大类（或 T 类的二级类）"_qs;
}

// The reason stays empty unless setting the table throws, so one comparison tells acceptance from
// refusal.
void TestCataloguing::classMapRefusals()
{
    QFETCH(QString, text);
    QFETCH(QString, why);
    TestLibrary lib;
    QString said;
    try {
        cataloguing::setClassMap(lib.conn(), text);
    } catch (const DbError& e) {
        said = e.description();
    }
    QCOMPARE(said, why);
    // Accepted text leaves one row, even when it is empty; a refusal leaves none.
    QCOMPARE(lib.count(u"系统设置"_qs), why.isEmpty() ? 1 : 0);
}

void TestCataloguing::nextNumber_data()
{
    QTest::addColumn<QString>("books"); // number:category …
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("next");
    // WX is carried by three of the four books, so B7 is passed over. The highest is 010, and 11
    // is filled up to three digits.
    QTest::newRow("its width kept") << u"WX001:文学 WX002:文学 WX010:文学 B7:文学"_qs << u"文学"_qs << u"WX011"_qs;
    // 999 is the highest by value, although 0998 is longer; 1000 then needs four digits and isn't
    // cut.
    QTest::newRow("grows past its width") << u"WX999:文学 WX0998:文学"_qs << u"文学"_qs << u"WX1000"_qs;
    // The prefix comes from the category, but the highest number is looked for in the whole
    // library, since WX006 to WX020 could meet a number in use elsewhere.
    QTest::newRow("a number of the prefix in another category")
        << u"WX005:文学 WX020:历史"_qs << u"文学"_qs << u"WX021"_qs;
    // Two books against one: LS9 has the higher number but not the commoner prefix.
    QTest::newRow("the prefix most of the category carries") << u"WX1:文学 WX2:文学 LS9:文学"_qs << u"文学"_qs << u"WX3"_qs;
    // The prefix is empty here, and the leading zero is kept through the width of eight.
    QTest::newRow("numbers of digits only") << u"01000001:文学 01000002:文学"_qs << u"文学"_qs << u"01000003"_qs;
    // 历史 has no books, so its own LS is the prefix; LS01 counts although it stands under 文学, and
    // gives the width.
    QTest::newRow("no book of its own: its 种类编号") << u"LS01:文学"_qs << u"历史"_qs << u"LS02"_qs;
    QTest::newRow("nothing with the prefix: six digits") << u"WX001:文学"_qs << u"历史"_qs << u"LS000001"_qs;
}

void TestCataloguing::nextNumber()
{
    QFETCH(QString, books);
    QFETCH(QString, category);
    QFETCH(QString, next);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs, u"WX"_qs);
    lib.addBookCategory(u"历史"_qs, u"LS"_qs);
    // Splits each entry at the colon and makes the title from the number, so the books don't share
    // one.
    for (const QString& b : books.split(u' ')) {
        const QStringList parts = b.split(u':');
        lib.addBook(parts[0], u"书"_qs + parts[0], parts[1]);
    }
    QCOMPARE(cataloguing::nextNumber(lib.conn(), category), next);
}

// A new title whose 索书号 is the 分类号 alone takes the class's next
// 种次号 in its save; anything else keeps what it was given.
void TestCataloguing::callNumberTaken_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("isbn"); // 9787111123453 is the ISBN of the title already there (I247.5/3)
    QTest::addColumn<bool>("joinGiven"); // 添加复本 to that title
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("taken"); // the row the takers write, empty: none written
    // The highest number of the class comes from I247.5/12-2, added in the test, so the next is
    // 13.
    QTest::newRow("class alone") << u"I247.5"_qs << QString() << false << u"I247.5/13"_qs << u"I247.5/13"_qs;
    QTest::newRow("class alone, folded") << u" ｉ２４７．５ "_qs << QString() << false << u"I247.5/13"_qs << u"I247.5/13"_qs;
    QTest::newRow("a class with no number yet") << u"TP312"_qs << QString() << false << u"TP312/1"_qs << u"TP312/1"_qs;
    QTest::newRow("a whole call number stays") << u"I247.5/5"_qs << QString() << false << u"I247.5/5"_qs << QString();
    // What follows the slash is an author mark and not a number, but the call number is still
    // complete and isn't touched.
    QTest::newRow("an author mark stays") << u"I247.5/C12"_qs << QString() << false << u"I247.5/C12"_qs << QString();
    QTest::newRow("not a call number") << u"文学"_qs << QString() << false << u"文学"_qs << QString();
    // The ISBN leads the save to the title already there, and the copy takes that title's I247.5/3
    // instead of using up a new number.
    QTest::newRow("a copy of the title there keeps its number")
        << u"I247.5"_qs << u"9787111123453"_qs << false << u"I247.5/3"_qs << QString();
    // No ISBN here: the title's number handed to the save is enough to join it.
    QTest::newRow("添加复本 keeps the title's number") << u"I247.5"_qs << QString() << true << u"I247.5/3"_qs << QString();
}

void TestCataloguing::callNumberTaken()
{
    QFETCH(QString, given);
    QFETCH(QString, isbn);
    QFETCH(bool, joinGiven);
    QFETCH(QString, stored);
    QFETCH(QString, taken);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs, u"WX"_qs);
    // Saves one book and returns the number of its title in 书目. A join of 0 names no title, which
    // leaves it to the save to find one by ISBN or make a new one.
    const auto add = [&](const QString& no, const QString& title, const QString& callNumber, const QString& isbn13,
                         qint64 join) {
        books::Extra e;
        e.details.callNumber = callNumber;
        e.details.isbn = isbn13;
        e.title = join;
        return cataloguing::save(lib.conn(), {no, title, u"文学"_qs, u"作者"_qs, u"出版社"_qs, u"2020-01-01"_qs,
                                              u"2026-01-05"_qs, u"否"_qs}, e);
    };
    const qint64 there = add(u"WX1"_qs, u"在架的书"_qs, u"I247.5/3"_qs, u"9787111123453"_qs, 0);
    // Gives I247.5 its highest number, with a volume that must not confuse the count. The next
    // book has a longer class with a higher number, which must not count for I247.5.
    add(u"WX2"_qs, u"另一本"_qs, u"I247.5/12-2"_qs, {}, 0);
    add(u"WX3"_qs, u"别的类"_qs, u"I247.57/40"_qs, {}, 0);
    // A row with an ISBN also uses the existing title's name, so the book is a true second copy.
    // The returned number points to the new title or to the joined one, and its call number is
    // read back from there.
    const qint64 title = add(u"WX9"_qs, isbn.isEmpty() ? u"新书"_qs : u"在架的书"_qs, given, isbn, joinGiven ? there : 0);
    QCOMPARE(lib.dump(u"select 索书号 from 书目 where 书目编号 = ?"_qs, {title}), stored);
    // The row is written just when a number was allotted. The three books before came with
    // complete call numbers and left none, so what is found here comes from the last save.
    QCOMPARE(lib.dump(u"select 值 from 系统设置 where 名称 = '编目：上次分配的索书号'"_qs), taken);
}

QTEST_MAIN(TestCataloguing)
#include "test_cataloguing.moc"
