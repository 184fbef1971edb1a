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

using namespace Qt::StringLiterals;

namespace {
// The database refuses the book as a duplicate although the screen's own
// check found none, as when another program added it meanwhile.
const QString kRaceTrigger = u"create temp trigger race before insert on 书籍信息 when new.书名 = 'race' "
                             "begin insert into 书籍信息 values (new.书籍编号, 'x', 'x', '', '', "
                             "'2001-01-01', '2001-01-01', '否'); end"_s;
} // namespace

// Fills in the book screen, presses its button and compares everything that can be seen
// afterwards: the messages, the focus, the entries and the rows in the database. Most cases are
// rows of presses_data(), each played by presses() against a fresh library holding one book and
// two categories. layout() covers the screen as it opens, with and without categories. The typed
// category has a test of its own because it needs real key presses, which setting the text would
// not produce.
class TestAddBookInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void layout();
    void presses_data();
    void presses();
    void typedCategoryIsNotCompleted();
};

void TestAddBookInfo::layout()
{
    {
        // The inner block ends this library before the one named empty is made, so the second half
        // starts without categories.
        TestLibrary lib;
        lib.addBookCategory(u"文学"_s);
        lib.addBookCategory(u"科技"_s);
        Screen* s = screens::open(u"frmaddbookinfo"_s);
        QVERIFY(s);
        QCOMPARE(s->windowTitle(), u"添加图书信息"_s);
        QVERIFY(!(s->windowFlags() & Qt::WindowMaximizeButtonHint));
        auto* c = s->findChild<QComboBox*>(u"Combo1"_s);
        QVERIFY(c->isEditable());
        QCOMPARE(c->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(c->count(), 2);
        // Items come in the order in which the categories were added.
        QCOMPARE(c->itemText(0), u"文学"_s);
        QCOMPARE(c->itemText(1), u"科技"_s);
        // The prompt is only text in the edit field and not an item, hence index -1 with a text
        // showing.
        QCOMPARE(c->currentIndex(), -1);
        QCOMPARE(c->currentText(), u"选择类别"_s);
        QCOMPARE(s->findChild<QLabel*>(u"Label6"_s)->buddy(), s->findChild<QLineEdit*>(u"Text5"_s));
        QVERIFY(s->findChild<QPushButton*>(u"Command1"_s)->isDefault());
        // The order follows the form and not the numbers in the names: Text5 comes before Text3,
        // and Text6 before Text4.
        QCOMPARE(tabOrder(s->findChild<QLineEdit*>(u"Text1"_s), 9),
                 (QStringList{u"Text1"_s, u"Text2"_s, u"Combo1"_s, u"Text5"_s, u"Text3"_s, u"Text6"_s, u"Text4"_s,
                              u"Command1"_s, u"Command2"_s}));
    }
    TestLibrary empty;
    Screen* s = screens::open(u"frmaddbookinfo"_s);
    auto* c = s->findChild<QComboBox*>(u"Combo1"_s);
    QCOMPARE(c->count(), 0);
    QCOMPARE(c->currentText(), u"选择类别"_s);
}

// Each row gives the entries, the number of presses and the state expected afterwards. Several
// rows break more than one rule at once, and the single message expected shows which check comes
// first: category before number, number before title, publication date before registration date.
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
    // More than one press lets a later press meet the row that an earlier one added.
    QTest::addColumn<int>("presses");
    // One message per press, in order. W marks the screen's own refusals, P the success and the
    // error that comes from the database.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");       // after the last press; empty: not checked
    QTest::addColumn<QString>("numberAfter"); // Text1 after the last press
    QTest::addColumn<QString>("stored");      // the rows added, as the file holds them

    // After a success the screen stays open with its entries as typed. The row "added trimmed"
    // stores B2 while Text1 still shows " B2 " with its spaces.
    const QString ok = u"P 添加书籍信息成功！"_s;
    // The text names one format, but the rows accept more: "1982/3/1" is stored as 1982-03-01 and
    // "2020.5.06" as 2020-05-06. Separators are required, so "20200101" is refused, and the day
    // must exist, so "2003-02-30" and "2020-13-01" are refused too.
    const QString date = u"W 请按照yyyy-mm-dd格式输入日期"_s;
    // The number is trimmed before the comparison, so "  B001 " meets B001. This refusal empties
    // Text1, which the others leave alone. In the row "twice" the first press adds B2 and the
    // second finds it, giving success, then this message, and one stored row.
    const QString dup = u"W 图书编号重复！"_s;
    // Returns a pointer because a lambda's deduced return type drops the reference, and the row
    // object cannot be copied. Hence the star before every call.
    auto row = [](const char* name) { return &QTest::newRow(name); };
    // The file holds book B001 and the categories 文学 and 科技.
    *row("category emptied: nothing else tested") << "" << "" << "" << "" << "" << "" << 1
                                                << QStringList{u"W 请选择图书种类"_s} << "Combo1" << "" << "";
    *row("category of spaces") << "   " << "B2" << "T" << "" << "2001-01-01" << "2001-01-01" << 1
                               << QStringList{u"W 请选择图书种类"_s} << "Combo1" << "B2" << "";
    *row("number and title empty: only the number") << "#0" << "  " << "" << "" << "" << "" << 1
                                                    << QStringList{u"W 图书编号不能为空"_s} << "Text1" << "  " << "";
    *row("title of spaces") << "#0" << "B2" << "   " << "" << "" << "" << 1 << QStringList{u"W 书名不能为空"_s}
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
        << "#1" << " B2 " << u" 红楼梦 "_s << u" 曹雪芹"_s << " 1982/3/1 " << "2020.5.06" << 1 << QStringList{ok}
        << "" << " B2 " << u"B2|红楼梦|科技|曹雪芹||1982-03-01|2020-05-06|否"_s;
    *row("category left as it opened") << "=" << "B2" << "T" << "" << "2001-1-1" << "2001-01-01" << 1
                                       << QStringList{ok} << "" << "B2" << u"B2|T|选择类别|||2001-01-01|2001-01-01|否"_s;
    *row("typed category not in the list") << u"  新类 "_s << "B2" << "T" << "" << "2001-01-01" << "2001-01-01" << 1
                                           << QStringList{ok} << "" << "B2"
                                           << u"B2|T|新类|||2001-01-01|2001-01-01|否"_s;
    *row("twice") << "#0" << "B2" << "T" << "" << "2001-01-01" << "2001-01-01" << 2 << QStringList{ok, dup}
                  << "Text1" << "" << u"B2|T|文学|||2001-01-01|2001-01-01|否"_s;
    *row("refused by the database") << "#0" << "B2" << "race" << "" << "2001-01-01" << "2001-01-01" << 1
                                    << QStringList{u"P[图书管理系统] “书籍编号”与已有记录重复"_s} << "" << "B2" << "";
    // Has to come back from the database character for character, as category and as title; pasted
    // into the statement, its quote would end the literal early. The rows after it test the limit
    // for long text: 999 characters plus one beyond the BMP make 1,000 characters but 1,001 UTF-16
    // units and are accepted, so a limit based on QString::size() would refuse them. One more
    // character is refused.
    const QString sql = u"'; delete from 书籍信息; --"_s;
    *row("quotes and SQL") << sql << u"B\"2'"_s << sql << u"O'Brien"_s << "2001-01-01" << "2001-01-01" << 1
                           << QStringList{ok} << "" << u"B\"2'"_s
                           << u"B\"2'|"_s + sql + u"|"_s + sql + u"|O'Brien||2001-01-01|2001-01-01|否"_s;
    // 1,000 characters for a text, counted as characters (the last is beyond the BMP).
    const QString big = QString(999, u'书') + u"𠀀"_s;
    *row("1,000 characters, non-BMP") << u"𠀀"_s << u"𠀁"_s << big << big << "2001-01-01" << "2001-01-01" << 1
                          << QStringList{ok} << "" << u"𠀁"_s
                          << u"𠀁|"_s + big + u"|𠀀|"_s + big + u"||2001-01-01|2001-01-01|否"_s;
    *row("title of 1,001 characters") << "#0" << "B2" << big + u"书"_s << "" << "2001-01-01" << "2001-01-01" << 1
                                      << QStringList{u"W 书名最多 1000 个字符，这里有 1001 个。"_s} << "Text2" << "B2"
                                      << "";
    *row("tab in the author") << "#0" << "B2" << "T" << u"曹\t雪芹"_s << "2001-01-01" << "2001-01-01" << 1
                              << QStringList{u"W 作者中不能有控制字符：第 2 个字符是制表符（U+0009）。"_s} << "Text3"
                              << "B2" << "";
    *row("lone right-to-left override") << "#0" << "B2" << u"\u202Eabc"_s << "" << "2001-01-01" << "2001-01-01" << 1
                                        << QStringList{u"W 书名中的文字方向控制符 U+202E（第 1 个字符）后面没有与它配对的结束符。"_s}
                                        << "Text2" << "B2" << "";
    *row("isolate closed") << "#0" << "B2" << u"\u2067אבג\u2069 1"_s << "" << "2001-01-01" << "2001-01-01" << 1
                           << QStringList{ok} << "" << "B2" << u"B2|\u2067אבג\u2069 1|文学|||2001-01-01|2001-01-01|否"_s;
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
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"科技"_s);
    lib.addBook(u"B001"_s, u"旧书"_s);
    // The trigger first inserts a book with the same number, so the screen's own insert breaks the
    // key although its check had passed. The failed statement takes the trigger's row back with
    // it, which is why nothing is expected in the table. That inner row has another title and does
    // not set the trigger off again.
    if (title == u"race"_s) lib.exec(kRaceTrigger);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddbookinfo"_s);
    QVERIFY(s);
    auto text = [s](const char* name) { return s->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    auto* combo = s->findChild<QComboBox*>(u"Combo1"_s);
    // "#1" picks the item at index 1, here 科技. An empty category goes to the second branch and
    // clears the prompt, while "=" touches nothing.
    if (category.startsWith(u'#')) combo->setCurrentIndex(category.mid(1).toInt());
    else if (category != u"="_s) combo->setEditText(category);
    text("Text1")->setText(number);
    text("Text2")->setText(title);
    text("Text3")->setText(author);
    text("Text5")->setText(published);
    text("Text6")->setText(registered);
    // click() does not move the focus, so a focus found on an entry later was put there by the
    // screen.
    s->findChild<QPushButton*>(u"Command1"_s)->setFocus();
    for (int i = 0; i < presses; ++i) s->findChild<QPushButton*>(u"Command1"_s)->click();

    QCOMPARE(boxes(rec), messages);
    // Asks the window for its own focus widget, which works without the window being active.
    if (!focus.isEmpty()) QCOMPARE(s->focusWidget()->objectName(), focus);
    // Text1 is the one entry that may change: a duplicate empties it.
    QCOMPARE(text("Text1")->text(), numberAfter);
    // Everything else stays as typed.
    QCOMPARE(text("Text2")->text(), title);
    QCOMPARE(text("Text6")->text(), registered);
    // The same screen must still be open, after a success as well as after a refusal.
    QVERIFY(screens::find(u"frmaddbookinfo"_s) == s && s->isVisible());
    // Leaves out the book added beforehand. Rows appear in the order they were inserted, with
    // columns joined by "|", so an empty result means that nothing was written.
    QCOMPARE(lib.dump(u"select * from 书籍信息 where 书籍编号 <> 'B001' order by rowid"_s), stored);
}

void TestAddBookInfo::typedCategoryIsNotCompleted()
{
    TestLibrary lib;
    lib.addBookCategory(u"Computer"_s);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddbookinfo"_s);
    QVERIFY(s);
    auto* combo = s->findChild<QComboBox*>(u"Combo1"_s);
    // Takes the prompt away first; the keys would otherwise be added to its text.
    combo->lineEdit()->clear();
    // An editable combo box by default completes typed keys in place, ignoring case, and would
    // turn this into "Computer". Only key presses set the completer off; setEditText() would prove
    // nothing.
    QTest::keyClicks(combo->lineEdit(), u"comp"_s); // the start of a listed name, other case
    s->findChild<QLineEdit*>(u"Text1"_s)->setText(u"B9"_s);
    s->findChild<QLineEdit*>(u"Text2"_s)->setText(u"T"_s);
    s->findChild<QLineEdit*>(u"Text5"_s)->setText(u"2001-01-01"_s);
    s->findChild<QLineEdit*>(u"Text6"_s)->setText(u"2001-01-01"_s);
    s->findChild<QPushButton*>(u"Command1"_s)->click();
    QCOMPARE(rec.lastText(), u"添加书籍信息成功！"_s);
    // The stored text must be what was typed, neither the listed name nor its capital letter.
    QCOMPARE(lib.scalar(u"select 类别 from 书籍信息 where 书籍编号 = 'B9'"_s).toString(), u"comp"_s);
}

QTEST_MAIN(TestAddBookInfo)
#include "test_addbookinfo.moc"
