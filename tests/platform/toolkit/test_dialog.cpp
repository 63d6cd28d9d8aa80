// Modal dialogs that return a value: the cancelling action comes first, dismissing counts as
// cancelling, and the dialog is opened and awaited, never run in a nested event loop.
#include "platform/toolkit/app.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/text_field.h"

#include <QLineEdit>
#include <QTest>

#include <optional>

using namespace velmorin::toolkit;

namespace {

// Coroutine that awaits the confirm dialog and stores its answer in *out. Until the dialog
// resolves, *out stays empty, which lets a test see the dialog open while the coroutine is
// suspended.
QCoro::Task<> confirm(QWidget *context, std::optional<bool> *out)
{
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Excluir conta");
    options.text = QStringLiteral("Deseja continuar?");
    options.confirmLabel = QStringLiteral("Excluir");
    // confirmBackground is checked later as the confirm button's background colour.
    options.confirmBackground = Qt::red;
    *out = co_await showConfirmDialog(context, options);
}

// The result is a nested optional. The outer one is set when the dialog resolves; the inner one is
// empty on cancel and holds the text on confirm, as the textInput rows expect.
QCoro::Task<> askText(QWidget *context, std::optional<std::optional<QString>> *out)
{
    TextInputDialogOptions options;
    options.title = QStringLiteral("Adicionar texto");
    options.fieldLabel = QStringLiteral("Texto da anotação");
    options.confirmLabel = QStringLiteral("Adicionar");
    *out = co_await showTextInputDialog(context, options);
}

QCoro::Task<> choose(QWidget *context, std::optional<std::optional<int>> *out)
{
    // The first action carries a trailing true. The dismiss test shows that dismissing yields this
    // action's value 0.
    std::vector<DialogAction<int>> actions{
        {QStringLiteral("Voltar"), 0, Dialog::ActionStyle::Text, {}, true},
        {QStringLiteral("Um"), 1},
        {QStringLiteral("Dois"), 2, Dialog::ActionStyle::Filled},
    };
    *out = co_await showDialog<int>(context, QStringLiteral("Escolha"), QStringLiteral("Qual?"), actions);
}

// Returns the last dialog open on the context, nullptr if none, so each test picks up the dialog
// its coroutine just opened.
Dialog *openDialog(QWidget *context)
{
    const QList<Dialog *> open = Dialog::openDialogs(context);
    return open.isEmpty() ? nullptr : open.last();
}

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot, so each test gets a fresh 800x600 window with its own page.
    void init()
    {
        m_page = new Page;
        m_app = new App(QStringLiteral("VelmorinPDF"), Theme::fromSeed(0xFFE83E8C), m_page);
        m_app->resize(800, 600);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }

    void cleanup()
    {
        delete m_app;
        m_app = nullptr;
    }

    void confirmDialogResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("cancel action") << QStringLiteral("cancel") << false;
        QTest::newRow("confirm action") << QStringLiteral("confirm") << true;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
        QTest::newRow("tap outside") << QStringLiteral("outside") << false;
    }

    void confirmDialogResult()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        std::optional<bool> result;
        // The Task is kept in a local so the coroutine lives for the whole slot. The call returns
        // at the co_await with the dialog open.
        QCoro::Task<> task = confirm(m_page, &result);
        Dialog *dialog = openDialog(m_page);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!result.has_value()); // the caller was not blocked: we run while the dialog is open

        // The cancelling action comes first, at the start of the row.
        QCOMPARE(dialog->actionCount(), 2);
        // The options set no cancel label, so "Cancelar" is the dialog's own cancelling action. It
        // is placed first and lies wholly to the left of the confirm button.
        QCOMPARE(dialog->actionButton(0)->text(), QStringLiteral("Cancelar"));
        QCOMPARE(dialog->actionButton(1)->text(), QStringLiteral("Excluir"));
        QVERIFY(dialog->actionButton(0)->geometry().right() < dialog->actionButton(1)->geometry().left());
        QCOMPARE(dialog->actionButton(1)->variant(), Button::Variant::Filled);
        // The confirm action is a filled button that takes the confirmBackground set in confirm().
        QCOMPARE(dialog->actionButton(1)->backgroundColor(), QColor(Qt::red));

        // Escape is sent to the focused widget, or to the dialog when nothing has focus. The
        // "outside" row clicks at (5,5) on the dialog's parent, away from the dialog.
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog->actionButton(0), Qt::LeftButton);
        else if (how == QLatin1String("confirm"))
            QTest::mouseClick(dialog->actionButton(1), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));

        // QTRY_VERIFY spins the event loop until the coroutine resumes. All four routes end here,
        // and the dialog must then close.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, expected);
        QTRY_VERIFY(Dialog::openDialogs(m_page).isEmpty());
    }

    void dismissingGivesTheCancellingActionsValue()
    {
        std::optional<std::optional<int>> result;
        QCoro::Task<> task = choose(m_page, &result);
        Dialog *dialog = openDialog(m_page);
        QVERIFY(dialog);
        // Dismissing yields 0, the value of the action flagged true, rather than an empty inner
        // optional.
        dialog->dismiss();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, std::optional<int>(0));
    }

    void genericDialogGivesThePressedValue()
    {
        std::optional<std::optional<int>> result;
        QCoro::Task<> task = choose(m_page, &result);
        Dialog *dialog = openDialog(m_page);
        QVERIFY(dialog);
        // Button 2 is "Dois", so the dialog resolves with its value 2.
        QTest::mouseClick(dialog->actionButton(2), Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, std::optional<int>(2));
    }

    void textInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hasText");
        // Confirmed text comes back untrimmed, and confirming an empty field still gives an
        // engaged, empty string. Cancel and Escape both give an empty inner optional.
        QTest::newRow("confirmed, untrimmed") << QStringLiteral("  Aprovado  ") << QStringLiteral("confirm") << true;
        QTest::newRow("confirmed empty") << QString() << QStringLiteral("confirm") << true;
        QTest::newRow("cancelled") << QStringLiteral("Aprovado") << QStringLiteral("cancel") << false;
        QTest::newRow("escape") << QStringLiteral("Aprovado") << QStringLiteral("escape") << false;
    }

    void textInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(bool, hasText);
        std::optional<std::optional<QString>> result;
        QCoro::Task<> task = askText(m_page, &result);
        Dialog *dialog = openDialog(m_page);
        QVERIFY(dialog);
        // The dialog's content is the TextField, labelled from fieldLabel. Its line edit receives
        // focus only after events are processed, hence the QTRY.
        auto *field = qobject_cast<TextField *>(dialog->content());
        QVERIFY(field);
        QCOMPARE(field->label(), QStringLiteral("Texto da anotação"));
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        QTest::keyClicks(field->lineEdit(), typed);
        QCOMPARE(dialog->actionButton(0)->text(), QStringLiteral("Cancelar"));
        QCOMPARE(dialog->actionButton(1)->text(), QStringLiteral("Adicionar"));
        if (how == QLatin1String("confirm"))
            QTest::mouseClick(dialog->actionButton(1), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog->actionButton(0), Qt::LeftButton);
        else
            QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->has_value(), hasText);
        if (hasText)
            QCOMPARE(**result, typed);
    }

    void dialogCoversTheWindowAndBlocksThePage()
    {
        std::optional<bool> result;
        QCoro::Task<> task = confirm(m_page, &result);
        Dialog *dialog = openDialog(m_page);
        QVERIFY(dialog);
        // The scrim is the dialog's parent and covers the whole app rect. The dialog is at least
        // 280 px wide and lies inside the window.
        QWidget *scrim = dialog->parentWidget();
        QCOMPARE(scrim->geometry(), m_app->rect());
        QVERIFY(dialog->geometry().width() >= 280);
        QVERIFY(m_app->rect().contains(dialog->geometry()));
        // What lies under the middle of the window is the dialog or its scrim, not the page.
        QWidget *hit = m_app->childAt(QPoint(10, 10));
        // childAt finds the scrim, so a click at that point goes to the scrim rather than the page
        // under it.
        QCOMPARE(hit, scrim);
        dialog->dismiss();
        QTRY_VERIFY(result.has_value());
    }

    void closingTheWindowResolvesAnOpenDialog()
    {
        std::optional<bool> result;
        QCoro::Task<> task = confirm(m_page, &result);
        QVERIFY(openDialog(m_page));
        // Deleting the app while the dialog is open must still resume the awaiting coroutine, with
        // false, as if cancelled.
        delete m_app;
        m_app = nullptr;
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
    }

private:
    App *m_app = nullptr;
    Page *m_page = nullptr;
};

QTEST_MAIN(TestDialog)
#include "test_dialog.moc"
