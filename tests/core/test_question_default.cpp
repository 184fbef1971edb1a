// A question box's Enter presses the button its caller chose, No unless
// the caller says Yes is harmless; Esc always answers No.
#include "messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestQuestionDefault : public QObject {
    Q_OBJECT
private slots:
    void keyAnswers_data();
    void keyAnswers();
};

void TestQuestionDefault::keyAnswers_data()
{
    QTest::addColumn<bool>("yesDefault");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    QTest::newRow("no default, Enter") << false << int(Qt::Key_Return) << false;
    QTest::newRow("no default, Esc") << false << int(Qt::Key_Escape) << false;
    QTest::newRow("yes default, Enter") << true << int(Qt::Key_Return) << true;
    QTest::newRow("yes default, Esc") << true << int(Qt::Key_Escape) << false;
    // A scanner's Enter lands on the focused button as well.
    QTest::newRow("no default, Space") << false << int(Qt::Key_Space) << false;
}

void TestQuestionDefault::keyAnswers()
{
    QFETCH(bool, yesDefault);
    QFETCH(int, key);
    QFETCH(bool, answer);
    QString defaultText, focusText;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !QTest::qWaitForWindowActive(box)) return;
        if (box->defaultButton()) defaultText = box->defaultButton()->text();
        if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget())) focusText = b->text();
        QTest::keyClick(box, Qt::Key(key));
        if (QApplication::activeModalWidget() == box) box->reject(); // the key did nothing: end anyway
    });
    const bool got = msg::question(u"要删除吗？"_s, msg::Title::Empty, yesDefault ? msg::Default::Yes : msg::Default::No);
    QCOMPARE(got, answer);
    QCOMPARE(defaultText, yesDefault ? u"是(&Y)"_s : u"否(&N)"_s);
    QCOMPARE(focusText, defaultText);
}

QTEST_MAIN(TestQuestionDefault)
#include "test_question_default.moc"
