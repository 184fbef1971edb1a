// The builders every screen is made of: the typed list, the form, the
// 确定/取消 pair and the tab chain.
#include "screen.h"
#include "testlibrary.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A small form: two inputs and a shown value, then 确定 and 取消.
class Sample : public Screen {
public:
    QLineEdit* name = textBox(u"Text1"_s);
    QComboBox* right = typedList(u"Combo1"_s);
    QLabel* shown = valueLabel(u"Label9"_s, u"<b>x</b>"_s);
    QPushButton* ok = pushButton(u"Command1"_s, u"确定"_s);
    QPushButton* cancel = pushButton(u"Command2"_s, u"取消"_s);
    int pressed = 0;

    Sample() : Screen(u"sample"_s, u"样例"_s)
    {
        setDesign(6000, 3000, Placement::Centred, false);
        right->addItems({u"system"_s, u"guest"_s});
        auto* v = new QVBoxLayout(this);
        form = twoColumnForm({{u"Label1"_s, u"姓名"_s, name, 0},
                              {u"Label2"_s, u"权限"_s, right, 0, 1},
                              {u"Label3"_s, u"书名"_s, shown, 1, 0, 2}});
        v->addLayout(form);
        v->addLayout(okCancelRow(ok, cancel));
        tabChain({right, name, ok, cancel});
        connect(ok, &QPushButton::clicked, this, [this] { ++pressed; });
    }
    QGridLayout* form;
};
} // namespace

class TestScreen : public QObject {
    Q_OBJECT
private slots:
    void typedTextStaysAsTyped_data();
    void typedTextStaysAsTyped();
    void form();
    void keys();
    void tabWalkEndsAfterOneTurn();
    void pastedLineBreaks_data();
    void pastedLineBreaks();
};

void TestScreen::pastedLineBreaks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::newRow("TAB between title and subtitle") << u""_s << u"新樂府 七德舞\t美撥亂"_s << u"新樂府 七德舞 美撥亂"_s << 11;
    QTest::newRow("a run with spaces around") << u"红楼"_s << u"梦 \r\n\t 上"_s << u"红楼梦 上"_s << 5;
    QTest::newRow("a line break at the end") << u"a"_s << u"b\n"_s << u"ab "_s << 3;
    QTest::newRow("plain text is left alone") << u"a"_s << u" b  c"_s << u"a b  c"_s << 6;
}

// A TAB or line break pasted into a box becomes one space, as the imports
// read them; a password box takes what is pasted as it is.
void TestScreen::pastedLineBreaks()
{
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    Sample s;
    QString seen;
    connect(s.name, &QLineEdit::textEdited, &s, [&] { seen = s.name->text(); });
    s.name->setText(before);
    s.name->setCursorPosition(int(before.size()));
    QGuiApplication::clipboard()->setText(pasted);
    s.name->paste();
    QCOMPARE(s.name->text(), text);
    QCOMPARE(s.name->cursorPosition(), cursor);
    QCOMPARE(seen, text);
    QLineEdit* secret = Screen::textBox(u"Text9"_s, true);
    QGuiApplication::clipboard()->setText(u"a\tb"_s);
    secret->paste();
    QCOMPARE(secret->text(), u"a\tb"_s);
    delete secret;
}

void TestScreen::typedTextStaysAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("start of an item") << u"sys"_s;
    QTest::newRow("not listed") << u"admin"_s;
    QTest::newRow("item in other case") << u"GUEST"_s;
}

// Neither completed to a listed item nor added to the list, with Qt's own
// line edit or with one the screen brings.
void TestScreen::typedTextStaysAsTyped()
{
    QFETCH(QString, typed);
    Sample s;
    QComboBox* own = Screen::typedList(u"Combo2"_s, new QLineEdit);
    own->addItems({u"system"_s, u"guest"_s});
    for (QComboBox* c : {s.right, own}) {
        c->lineEdit()->clear();
        QTest::keyClicks(c->lineEdit(), typed);
        QTest::keyClick(c->lineEdit(), Qt::Key_Return);
        QCOMPARE(c->currentText(), typed);
        QCOMPARE(c->count(), 2);
    }
    delete own;
}

void TestScreen::form()
{
    Sample s;
    auto label = [&](const char* n) { return s.findChild<QLabel*>(QString::fromLatin1(n)); };
    QCOMPARE(label("Label1")->buddy(), s.name);
    QCOMPARE(label("Label2")->buddy(), s.right);
    QCOMPARE(s.right->accessibleName(), u"权限"_s);
    // A shown value takes no input, so its caption names nothing.
    QCOMPARE(label("Label3")->buddy(), nullptr);
    for (QLabel* l : s.findChildren<QLabel*>()) QCOMPARE(l->textFormat(), Qt::PlainText);
    // Left pair in columns 0-1, right pair in 2-3; a span of 2 runs to column 3.
    int row, col, rows, cols;
    s.form->getItemPosition(s.form->indexOf(s.right), &row, &col, &rows, &cols);
    QCOMPARE(QList<int>({row, col, cols}), QList<int>({0, 3, 1}));
    s.form->getItemPosition(s.form->indexOf(s.shown), &row, &col, &rows, &cols);
    QCOMPARE(QList<int>({row, col, cols}), QList<int>({1, 1, 3}));
}

void TestScreen::keys()
{
    Sample s;
    s.present();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    s.name->setFocus();
    QTest::keyClick(s.name, Qt::Key_Return);
    QCOMPARE(s.pressed, 1);
    s.setAttribute(Qt::WA_DeleteOnClose, false); // it lives on the stack
    QTest::keyClick(s.name, Qt::Key_Escape);
    QVERIFY(!s.isVisible());
    QCOMPARE(s.pressed, 1);
}

void TestScreen::tabWalkEndsAfterOneTurn()
{
    Sample s;
    QCOMPARE(tabOrder(s.right, 4), (QStringList{u"Combo1"_s, u"Text1"_s, u"Command1"_s, u"Command2"_s}));
    // Asked for more stops than the screen has, the walk gives each once.
    QCOMPARE(tabOrder(s.right, 40), (QStringList{u"Combo1"_s, u"Text1"_s, u"Command1"_s, u"Command2"_s}));
}

QTEST_MAIN(TestScreen)
#include "test_screen.moc"
