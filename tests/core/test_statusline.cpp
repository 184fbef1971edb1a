// The live status line: what assistive technology reads and hears of it.
#include "accessibility.h"
#include "statusline.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

class TestStatusLine : public QObject {
    Q_OBJECT
private slots:
    void spoken();
};

// Its name is its text (the caption while empty), its role the status bar's,
// its text readable through the text interface; every say() is announced
// once, a repeated text too; a refusal is red and rings the bell.
void TestStatusLine::spoken()
{
    QWidget window;
    auto* line = new StatusLine(u"lblstatus"_s, u"状态"_s);
    (new QVBoxLayout(&window))->addWidget(line);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    AccessibilityRecorder heard;
    QSignalSpy bells(line, &StatusLine::alerted);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(line);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StatusBar);
    QCOMPARE(iface->text(QAccessible::Name), u"状态"_s);
    // Reached from the window, as a screen reader walks it.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
    bool found = false;
    for (int c = 0; c < top->childCount(); ++c) found = found || top->child(c)->role() == QAccessible::StatusBar;
    QVERIFY(found);

    const QColor normal = line->palette().color(QPalette::WindowText);
    const QString lent = u"已借出《<b>红楼梦</b>》，应还日期 2027-01-19"_s;
    const QString refused = u"此书已被借出！按 F3 还书"_s;
    line->say(lent);
    line->refuse(refused);
    line->refuse(refused); // scanned twice: heard twice
    QCOMPARE(heard.namesOf(line), (QStringList{lent, refused, refused}));
    QCOMPARE(bells.count(), 2);
    QCOMPARE(iface->text(QAccessible::Name), refused);
    QCOMPARE(iface->text(QAccessible::Description), u"状态"_s);
    QVERIFY(iface->textInterface());
    QCOMPARE(iface->textInterface()->characterCount(), int(refused.size()));
    QCOMPARE(iface->textInterface()->text(0, 3), refused.left(3));
    QVERIFY(line->palette().color(QPalette::WindowText) != normal);

    heard.clear();
    line->say(lent);
    QCOMPARE(heard.namesOf(line), QStringList{lent});
    QCOMPARE(line->palette().color(QPalette::WindowText), normal);
    QCOMPARE(line->textFormat(), Qt::PlainText); // a stored title is never markup
    line->clearStatus();
    QCOMPARE(heard.namesOf(line), (QStringList{lent, u"状态"_s}));
    QCOMPARE(bells.count(), 2);
}

QTEST_MAIN(TestStatusLine)
#include "test_statusline.moc"
