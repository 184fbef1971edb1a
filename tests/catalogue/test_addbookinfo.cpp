// Adding a book: the category list, the order of the checks, the date
// test, the duplicate, and the row written.
#include "all_screens.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// The database refuses the book as a duplicate although the screen's own
// check found none, as when another program added it meanwhile.
const QString kRaceTrigger = u"create temp trigger race before insert on 书籍信息 when new.书名 = 'race' "
                             "begin insert into 书籍信息 values (new.书籍编号, 'x', 'x', '', '', "
                             "'2001-01-01', '2001-01-01', '否'); end"_qs;
} // namespace

// Drives the add-book form through its widgets. Each test makes its own TestLibrary, opens the
// screen by its registered name and finds the controls by object name; the press tests then
// compare the messages and the row written.
class TestAddBookInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void layout();
    void presses_data();
    void presses();
    void typedCategoryIsNotCompleted();
};

// Opens the screen on a library with two categories and again on one with none. The braces destroy
// the first library before the second is made, so the two never exist side by side.
void TestAddBookInfo::layout()
{
    {
        TestLibrary lib;
        lib.addBookCategory(u"文学"_qs);
        lib.addBookCategory(u"科技"_qs);
        Screen* s = screens::open(u"frmaddbookinfo"_qs);
        QVERIFY(s);
        QCOMPARE(s->windowTitle(), u"添加图书信息"_qs);
        QVERIFY(!(s->windowFlags() & Qt::WindowMaximizeButtonHint));
        auto* c = s->findChild<QComboBox*>(u"Combo1"_qs);
        QVERIFY(c->isEditable());
        // An editable combo box adds typed text to its list on Enter by default; NoInsert keeps
        // the list equal to the categories in the file.
        QCOMPARE(c->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(c->count(), 2);
        QCOMPARE(c->itemText(0), u"文学"_qs);
        QCOMPARE(c->itemText(1), u"科技"_qs);
        // Index -1 with a text means the prompt is plain edit text and not an item. currentText()
        // of an editable box returns it all the same, which is why a press without a choice can
        // store 选择类别 as the category.
        QCOMPARE(c->currentIndex(), -1);
        QCOMPARE(c->currentText(), u"选择类别"_qs);
        QCOMPARE(s->findChild<QLabel*>(u"Label6"_qs)->buddy(), s->findChild<QLineEdit*>(u"Text5"_qs));
        QVERIFY(s->findChild<QPushButton*>(u"Command1"_qs)->isDefault());
        // The focus chain is not numeric: Text5 comes before Text3, and Text6 before Text4.
        QCOMPARE(tabOrder(s->findChild<QLineEdit*>(u"Text1"_qs), 9),
                 (QStringList{u"Text1"_qs, u"Text2"_qs, u"Combo1"_qs, u"Text5"_qs, u"Text3"_qs, u"Text6"_qs, u"Text4"_qs,
                              u"Command1"_qs, u"Command2"_qs}));
    }
    TestLibrary empty;
    Screen* s = screens::open(u"frmaddbookinfo"_qs);
    auto* c = s->findChild<QComboBox*>(u"Combo1"_qs);
    QCOMPARE(c->count(), 0);
    QCOMPARE(c->currentText(), u"选择类别"_qs);
}

// Qt Test calls this first and then presses() once for each row. The two length rows count
// characters, not UTF-16 units: 999 times 书 and one character outside the BMP are 1,000 characters
// in 1,001 units and are accepted, while one more 书 is refused.
void TestAddBookInfo::presses_data()
{
    // Category: the text typed into Combo1, "#n" to pick item n, "=" to
    // leave "选择类别" as it opened.
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("published");
    QTest::addColumn<QString>("registered");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");       // after the last press; empty: not checked
    // Empty after a duplicate, since the screen clears the number then. After the other outcomes
    // it is what was typed, so " B2 " keeps its spaces although B2 is stored.
    QTest::addColumn<QString>("numberAfter"); // Text1 after the last press
    // Fields joined by |, empty when no row was added. The fifth field is empty in each expected
    // row because presses() types nothing into Text4.
    QTest::addColumn<QString>("stored");      // the rows added, as the file holds them

    const QString ok = u"P 添加书籍信息成功！"_qs;
    // Both dates give this same text, so it is the focus column, Text5 or Text6, that tells which
    // date was refused.
    const QString date = u"W 请按照yyyy-mm-dd格式输入日期"_qs;
    const QString dup = u"W 图书编号重复！"_qs;
    // Returns a pointer because a lambda with a deduced return type would drop the reference
    // newRow() gives, and QTestData cannot be copied.
    auto row = [](const char* name) { return &QTest::newRow(name); };
    // The file holds book B001 and the categories 文学 and 科技.
    *row("category emptied: nothing else tested") << "" << "" << "" << "" << "" << "" << 1
                                                << QStringList{u"W 请选择图书种类"_qs} << "Combo1" << "" << "";
    *row("category of spaces") << "   " << "B2" << "T" << "" << "2001-01-01" << "2001-01-01" << 1
                               << QStringList{u"W 请选择图书种类"_qs} << "Combo1" << "B2" << "";
    *row("number and title empty: only the number") << "#0" << "  " << "" << "" << "" << "" << 1
                                                    << QStringList{u"W 图书编号不能为空"_qs} << "Text1" << "  " << "";
    *row("title of spaces") << "#0" << "B2" << "   " << "" << "" << "" << 1 << QStringList{u"W 书名不能为空"_qs}
                            << "Text2" << "B2" << "";
    *row("both dates bad: the publication date") << "#0" << "B2" << "T" << "" << "" << "x" << 1 << QStringList{date}
                                                 << "Text5" << "B2" << "";
    *row("30 February") << "#0" << "B2" << "T" << "" << "2003-02-30" << "2001-01-01" << 1 << QStringList{date}
                        << "Text5" << "B2" << "";
    *row("registration date bad") << "#0" << "B2" << "T" << "" << "2001-01-01" << "2020-13-01" << 1
                                  << QStringList{date} << "Text6" << "B2" << "";
    *row("registration date without separators") << "#0" << "B2" << "T" << "" << "2001-01-01" << "20200101" << 1
                                                 << QStringList{date} << "Text6" << "B2" << "";
    *row("duplicate") << "#0" << "B001" << "T" << "" << "2001-01-01" << "2001-01-01" << 1 << QStringList{dup}
                      << "Text1" << "" << "";
    *row("duplicate with spaces") << "#0" << "  B001 " << "T" << "" << "2001-01-01" << "2001-01-01" << 1
                                  << QStringList{dup} << "Text1" << "" << "";
    *row("added trimmed, picked category, other date forms")
        << "#1" << " B2 " << u" 红楼梦 "_qs << u" 曹雪芹"_qs << " 1982/3/1 " << "2020.5.06" << 1 << QStringList{ok}
        << "" << " B2 " << u"B2|红楼梦|科技|曹雪芹||1982-03-01|2020-05-06|否"_qs;
    *row("category left as it opened") << "=" << "B2" << "T" << "" << "2001-1-1" << "2001-01-01" << 1
                                       << QStringList{ok} << "" << "B2" << u"B2|T|选择类别|||2001-01-01|2001-01-01|否"_qs;
    *row("typed category not in the list") << u"  新类 "_qs << "B2" << "T" << "" << "2001-01-01" << "2001-01-01" << 1
                                           << QStringList{ok} << "" << "B2"
                                           << u"B2|T|新类|||2001-01-01|2001-01-01|否"_qs;
    *row("twice") << "#0" << "B2" << "T" << "" << "2001-01-01" << "2001-01-01" << 2 << QStringList{ok, dup}
                  << "Text1" << "" << u"B2|T|文学|||2001-01-01|2001-01-01|否"_qs;
    *row("refused by the database") << "#0" << "B2" << "race" << "" << "2001-01-01" << "2001-01-01" << 1
                                    << QStringList{u"P[图书管理系统] “书籍编号”与已有记录重复"_qs} << "" << "B2" << "";
    // Used as category and as title in one row: the text must come back from the file unchanged in
    // both fields, quote and semicolon included.
    const QString sql = u"'; delete from 书籍信息; --"_qs;
    *row("quotes and SQL") << sql << u"B\"2'"_qs << sql << u"O'Brien"_qs << "2001-01-01" << "2001-01-01" << 1
                           << QStringList{ok} << "" << u"B\"2'"_qs
                           << u"B\"2'|"_qs + sql + u"|"_qs + sql + u"|O'Brien||2001-01-01|2001-01-01|否"_qs;
    // 1,000 characters for a text, counted as characters (the last is beyond the BMP).
    const QString big = QString(999, u'书') + u"𠀀"_qs;
    *row("1,000 characters, non-BMP") << u"𠀀"_qs << u"𠀁"_qs << big << big << "2001-01-01" << "2001-01-01" << 1
                          << QStringList{ok} << "" << u"𠀁"_qs
                          << u"𠀁|"_qs + big + u"|𠀀|"_qs + big + u"||2001-01-01|2001-01-01|否"_qs;
    *row("title of 1,001 characters") << "#0" << "B2" << big + u"书"_qs << "" << "2001-01-01" << "2001-01-01" << 1
                                      << QStringList{u"W 书名最多 1000 个字符，这里有 1001 个。"_qs} << "Text2" << "B2"
                                      << "";
    *row("tab in the author") << "#0" << "B2" << "T" << u"曹\t雪芹"_qs << "2001-01-01" << "2001-01-01" << 1
                              << QStringList{u"W 作者中不能有控制字符：第 2 个字符是制表符（U+0009）。"_qs} << "Text3"
                              << "B2" << "";
    *row("lone right-to-left override") << "#0" << "B2" << u"\u202Eabc"_qs << "" << "2001-01-01" << "2001-01-01" << 1
                                        << QStringList{u"W 书名中的文字方向控制符 U+202E（第 1 个字符）后面没有与它配对的结束符。"_qs}
                                        << "Text2" << "B2" << "";
    *row("isolate closed") << "#0" << "B2" << u"\u2067אבג\u2069 1"_qs << "" << "2001-01-01" << "2001-01-01" << 1
                           << QStringList{ok} << "" << "B2" << u"B2|\u2067אבג\u2069 1|文学|||2001-01-01|2001-01-01|否"_qs;
}

void TestAddBookInfo::presses()
{
    QFETCH(QString, category);
    QFETCH(QString, number);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QString, published);
    QFETCH(QString, registered);
    QFETCH(int, presses);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    QFETCH(QString, numberAfter);
    QFETCH(QString, stored);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    // The order matters: "#0" picks 文学 and "#1" picks 科技.
    lib.addBookCategory(u"科技"_qs);
    lib.addBook(u"B001"_qs, u"旧书"_qs);
    // The trigger first inserts a row with the same number and the title x, so the insert that
    // fired it breaks the unique number. SQLite undoes both with the failed statement, and the row
    // expects nothing stored. The title race is what arms it, so no other row may use that title.
    if (title == u"race"_qs) lib.exec(kRaceTrigger);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddbookinfo"_qs);
    QVERIFY(s);
    auto text = [s](const char* name) { return s->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    auto* combo = s->findChild<QComboBox*>(u"Combo1"_qs);
    // "#1" becomes index 1. An empty category is not the same as "=": it empties the box, which is
    // refused, while "=" leaves the prompt, which is accepted.
    if (category.startsWith(u'#')) combo->setCurrentIndex(category.mid(1).toInt());
    else if (category != u"="_qs) combo->setEditText(category);
    text("Text1")->setText(number);
    text("Text2")->setText(title);
    text("Text3")->setText(author);
    text("Text5")->setText(published);
    text("Text6")->setText(registered);
    // click() does not move the focus, so it is put on the button first. A focus on Text1 or
    // Combo1 afterwards then comes from the screen and not from where it opened.
    s->findChild<QPushButton*>(u"Command1"_qs)->setFocus();
    // In the row "twice" the first press adds B2 and the second finds it there: success, then the
    // duplicate message and an emptied number.
    for (int i = 0; i < presses; ++i) s->findChild<QPushButton*>(u"Command1"_qs)->click();

    QCOMPARE(boxes(rec), messages);
    // focusWidget() gives the child that last took setFocus() in this window, whether or not the
    // window is active.
    if (!focus.isEmpty()) QCOMPARE(s->focusWidget()->objectName(), focus);
    QCOMPARE(text("Text1")->text(), numberAfter);
    // Everything else stays as typed.
    QCOMPARE(text("Text2")->text(), title);
    // Still the typed form, such as 2020.5.06, though 2020-05-06 is what is stored.
    QCOMPARE(text("Text6")->text(), registered);
    QVERIFY(screens::find(u"frmaddbookinfo"_qs) == s && s->isVisible());
    QCOMPARE(lib.dump(u"select * from 书籍信息 where 书籍编号 <> 'B001' order by rowid"_qs), stored);
}

// An editable combo box completes typed text inline and without regard to case by default, so
// "comp" would turn into Computer. The test presses real keys because setEditText() would not
// start the completer.
void TestAddBookInfo::typedCategoryIsNotCompleted()
{
    TestLibrary lib;
    lib.addBookCategory(u"Computer"_qs);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddbookinfo"_qs);
    QVERIFY(s);
    auto* combo = s->findChild<QComboBox*>(u"Combo1"_qs);
    // Removes the prompt, which the keys would otherwise be added to.
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), u"comp"_qs); // the start of a listed name, other case
    s->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"B9"_qs);
    s->findChild<QLineEdit*>(u"Text2"_qs)->setText(u"T"_qs);
    s->findChild<QLineEdit*>(u"Text5"_qs)->setText(u"2001-01-01"_qs);
    s->findChild<QLineEdit*>(u"Text6"_qs)->setText(u"2001-01-01"_qs);
    s->findChild<QPushButton*>(u"Command1"_qs)->click();
    QCOMPARE(rec.lastText(), u"添加书籍信息成功！"_qs);
    QCOMPARE(lib.scalar(u"select 类别 from 书籍信息 where 书籍编号 = 'B9'"_qs).toString(), u"comp"_qs);
}

QTEST_MAIN(TestAddBookInfo)
#include "test_addbookinfo.moc"
