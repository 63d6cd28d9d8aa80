// The outlined multi-line field: it grows with its text up to five visible lines and scrolls beyond,
// wraps long lines, and takes Enter as a line break.

#include "platform/toolkit/multi_line_text_field.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/theme.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace velmorin::toolkit;

// Every MultiLineTextField checked here is built after initTestCase has set the current Theme.
class TestMultiLineTextField : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once, before any test slot, so every field below uses the same theme.
    void initTestCase() { Theme::setCurrent(Theme::fromSeed(0xFFE83E8C)); }

    // The columns are the number of lines typed, the visible lines expected and whether the scroll
    // bar shows. Empty text still counts as one visible line, and anything above five is capped at
    // five and scrolls.
    void growsUpToFiveLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("visible");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("empty") << 0 << 1 << false;
        QTest::newRow("one") << 1 << 1 << false;
        QTest::newRow("three") << 3 << 3 << false;
        QTest::newRow("five") << 5 << 5 << false;
        QTest::newRow("six") << 6 << 5 << true;
        QTest::newRow("twenty") << 20 << 5 << true;
    }

    // The height hint grows by one lineHeight for each visible line past the first. If lineHeight
    // were 20, three lines would give 56 + 2 * 20 = 96.
    void growsUpToFiveLines()
    {
        QFETCH(int, lines);
        QFETCH(int, visible);
        QFETCH(bool, scrolls);
        MultiLineTextField field;
        field.resize(320, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The one-line height is read while the field is still empty.
        const int oneLine = field.sizeHint().height();
        QCOMPARE(oneLine, 56);

        QStringList text;
        for (int i = 0; i < lines; ++i)
            text.append(QStringLiteral("linha %1").arg(i + 1));
        // The lines are "linha 1", "linha 2" and so on, joined with '\n'. Zero lines give an empty
        // string.
        field.setText(text.join(u'\n'));
        // The field is resized to its new hint so that the editor gets the height. processEvents
        // lets the layout settle before anything is measured.
        field.resize(320, field.sizeHint().height());
        QCoreApplication::processEvents();
        QCOMPARE(field.visibleLines(), visible);
        QCOMPARE(field.sizeHint().height(), oneLine + (visible - 1) * field.lineHeight());
        // The editor has room for the visible lines.
        QVERIFY(field.textEdit()->height() >= visible * field.lineHeight());
        // QTRY_COMPARE is used because the scroll bar's visibility changes only after layout
        // events.
        QTRY_COMPARE(field.textEdit()->verticalScrollBar()->isVisible(), scrolls);
        if (scrolls) {
            // The rest is reached by scrolling.
            field.textEdit()->moveCursor(QTextCursor::End);
            // Moving the cursor to the end makes the editor scroll to keep the cursor in view, so
            // a value above zero shows that the hidden lines can be reached.
            QTRY_VERIFY(field.textEdit()->verticalScrollBar()->value() > 0);
        }
    }

    // One long sentence in a 200-pixel field takes more than one visible line while its text holds
    // no '\n', so the wrapping is visual only.
    void longLinesWrap()
    {
        MultiLineTextField field;
        field.resize(200, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.setText(QStringLiteral("uma frase comprida que não cabe numa linha só deste campo estreito"));
        field.resize(200, field.sizeHint().height());
        QCoreApplication::processEvents();
        QVERIFY(field.visibleLines() > 1);
        QVERIFY(!field.text().contains(u'\n'));
    }

    // Return inserts a '\n' into the text instead of ending the input, and the line count follows
    // it.
    void enterInsertsALineBreak()
    {
        MultiLineTextField field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The spy is attached before typing so it records every emission. last() is the most
        // recent one, which carries the full text.
        QSignalSpy changed(&field, &MultiLineTextField::textChanged);
        field.textEdit()->setFocus();
        QTest::keyClicks(field.textEdit(), QStringLiteral("um"));
        QTest::keyClick(field.textEdit(), Qt::Key_Return);
        QTest::keyClicks(field.textEdit(), QStringLiteral("dois"));
        QCOMPARE(field.text(), QStringLiteral("um\ndois"));
        QCOMPARE(changed.last().first().toString(), QStringLiteral("um\ndois"));
        QCOMPARE(field.visibleLines(), 2);
    }

    // The hint goes straight to the inner editor's placeholder and reads back unchanged, without
    // the field being shown.
    void hintShowsWhileEmpty()
    {
        MultiLineTextField field;
        field.setHint(QStringLiteral("Pergunte qualquer coisa..."));
        QCOMPARE(field.textEdit()->placeholderText(), QStringLiteral("Pergunte qualquer coisa..."));
        QCOMPARE(field.hint(), QStringLiteral("Pergunte qualquer coisa..."));
    }
};

QTEST_MAIN(TestMultiLineTextField)
#include "test_multi_line_text_field.moc"
