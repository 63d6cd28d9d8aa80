// The sign-in screen through its widgets against the real Authentication emulator: the trimmed
// texts reach the service, its failures show after the screen's prefixes, success closes the screen
// with true, the busy state, a screen left while it signs in, Enter in a field, the password mask,
// and the Google button through a loopback OAuth provider.

#include "app/login_page.h"

#include "account_fixture.h"

#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/text_field.h"
#include "tests/platform/google_sign_in/fake_oauth_provider.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace account_test;
using velmorin::app::AuthService;
using velmorin::app::LoginPage;
using velmorin::testing::FakeOAuthProvider;
using velmorin::toolkit::ElevatedButton;
using velmorin::toolkit::TextField;

// Registers the consent enum with Qt's metatype system so that QTest::addColumn and QFETCH can
// carry it as a data-table column in googleSignInCancelled.
Q_DECLARE_METATYPE(FakeOAuthProvider::Consent)

namespace {

// Searches every descendant of the page by object name. The callers dereference the result
// directly, so a renamed widget ends in a null dereference rather than a failed comparison.
TextField *field(LoginPage *page, const char *name)
{
    return page->findChild<TextField *>(QLatin1String(name));
}

ElevatedButton *button(LoginPage *page, const char *name)
{
    return page->findChild<ElevatedButton *>(QLatin1String(name));
}

// setText fills both fields without key events, and the texts go in exactly as given, blanks
// included. Any trimming must therefore happen in the screen.
void type(LoginPage *page, const QString &email, const QString &password)
{
    field(page, "emailField")->setText(email);
    field(page, "passwordField")->setText(password);
}

// The text form of the failure the service gives for these texts, asked directly.
QString serviceFailure(bool createAccount, const QString &email, const QString &password)
{
    // wait blocks on the service's future, and a refused request surfaces as a thrown
    // std::exception. Its what() text becomes the expected message, so the tests compare the
    // screen against the service's own wording instead of a hard-coded one.
    try {
        if (createAccount)
            wait(AuthService::createUserWithEmail(email, password));
        else
            wait(AuthService::signInWithEmail(email, password));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    // This placeholder is never empty and never equals a real failure text. A request that
    // unexpectedly succeeds therefore makes the later comparison with the screen's message fail
    // visibly.
    return QStringLiteral("(no failure)");
}

} // namespace

class TestLoginPage : public QObject
{
    Q_OBJECT

private slots:
    // The emulator starts once for the whole class. If it fails to start, the first case stops
    // with the emulator's own error text.
    void initTestCase()
    {
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        installAuthentication();
    }
    // Runs before each test function and each data row, so every case starts from the state
    // reset() leaves in the emulator.
    void init() { reset(m_emulator); }
    void cleanupTestCase() { m_emulator.stop(); }

    void layout()
    {
        Window window;
        auto *page = window.open(new LoginPage);
        QCOMPARE(titleOf(page), QStringLiteral("Entrar"));
        QCOMPARE(field(page, "emailField")->label(), QStringLiteral("Email"));
        QCOMPARE(field(page, "emailField")->keyboardType(), TextField::KeyboardType::Email);
        QVERIFY(!field(page, "emailField")->isPassword());
        QCOMPARE(field(page, "passwordField")->label(), QStringLiteral("Senha"));
        QCOMPARE(button(page, "signInButton")->text(), QStringLiteral("Entrar com Email"));
        QCOMPARE(button(page, "registerButton")->text(), QStringLiteral("Criar conta com Email"));
        QCOMPARE(button(page, "googleButton")->text(), QStringLiteral("Entrar com Google"));
        QVERIFY(!button(page, "googleButton")->iconName().isEmpty());
        // The progress widget already exists on a fresh screen but stays hidden until a request
        // begins.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("progress"))->isVisible());
        // The fields and buttons take the full width of the column (24 in from each side).
        for (QWidget *widget : {static_cast<QWidget *>(field(page, "emailField")), static_cast<QWidget *>(button(page, "googleButton"))})
            QTRY_COMPARE(widget->width(), page->width() - 48);
    }

    void passwordIsMaskedWithBullets()
    {
        Window window;
        auto *page = window.open(new LoginPage);
        QLineEdit *edit = field(page, "passwordField")->lineEdit();
        QTest::keyClicks(edit, QStringLiteral("segredo 1"));
        QCOMPARE(field(page, "passwordField")->text(), QStringLiteral("segredo 1"));
        // The nine typed characters, the space included, show as nine U+2022 bullets. text() still
        // returns the clear text, so the mask only changes what is displayed.
        QCOMPARE(edit->displayText(), QString(9, QChar(0x2022)));
    }

    void blanksAreTrimmed_data()
    {
        QTest::addColumn<bool>("createAccount");
        QTest::newRow("sign-in") << false;
        QTest::newRow("account creation") << true;
    }

    // Both buttons close the screen with true on success; the blanks around the texts never reach
    // the service (the emulator would refuse " ana@example.com" as an invalid address).
    void blanksAreTrimmed()
    {
        QFETCH(bool, createAccount);
        // Sign-in needs an existing account, while creation needs a free address, so the account
        // is made only for the sign-in row.
        if (!createAccount)
            createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        Window window;
        QFuture<QVariant> result;
        auto *page = window.open(new LoginPage, &result);
        type(page, QStringLiteral("  ana@example.com\t"), QStringLiteral(" segredo1  "));
        button(page, createAccount ? "registerButton" : "signInButton")->click();
        QTRY_VERIFY(result.isFinished());
        QCOMPARE(result.result(), QVariant(true));
        // The login page has been popped, and the window is back to a single entry.
        QCOMPARE(window.depth(), 1);
        QVERIFY(AuthService::currentUser());
        QCOMPARE(AuthService::currentUser()->email, QStringLiteral("ana@example.com"));
        QVERIFY(window.snackBars().isEmpty());
    }

    void failuresShowAfterThePrefix_data()
    {
        QTest::addColumn<bool>("createAccount");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sent");      // the password as the service gets it
        QTest::addColumn<QString>("codeText");  // part of the service's text for that failure

        // Empty fields reach the service as empty strings. An empty codeText matches any message,
        // because every string contains the empty string.
        QTest::newRow("sign-in, empty fields") << false << "" << "" << "" << "";
        QTest::newRow("creation, empty fields") << true << "" << "" << "" << "";
        QTest::newRow("sign-in, wrong password") << false << "ana@example.com" << "errada" << "errada" << "password";
        // Three blanks trim to an empty password, which is why the sent column is empty for this
        // row.
        QTest::newRow("sign-in, a password of blanks") << false << "ana@example.com" << "   " << "" << "";
        QTest::newRow("creation, address taken") << true << " ana@example.com " << "outra123" << "outra123" << "already";
    }

    void failuresShowAfterThePrefix()
    {
        QFETCH(bool, createAccount);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, sent);
        QFETCH(QString, codeText);
        // The account exists in every row, so the wrong-password and address-taken rows meet a
        // real account.
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        // The expected text is fetched before the screen makes its own request, using the trimmed
        // address and the password as sent. For example, " segredo1 " would be sent as "segredo1".
        const QString expectedFailure = serviceFailure(createAccount, email.trimmed(), sent);
        QVERIFY(!expectedFailure.isEmpty());
        QVERIFY2(expectedFailure.contains(codeText), qPrintable(expectedFailure));

        Window window;
        QFuture<QVariant> result;
        auto *page = window.open(new LoginPage, &result);
        type(page, email, password);
        button(page, createAccount ? "registerButton" : "signInButton")->click();
        // The message and the end of the busy state come in one step.
        QVERIFY2(QTest::qWaitFor([&] { return !window.snackBars().isEmpty(); }, outcomeLimitMs),
                 "no message within the limit");
        QVERIFY2(!page->isBusy(), "still busy after the failure was shown");
        const QString prefix = createAccount ? QStringLiteral("Falha ao criar conta: ") : QStringLiteral("Falha no login de email: ");
        // Exactly one message is expected. For the wrong-password row it is "Falha no login de
        // email: " followed by the service text containing "password".
        QCOMPARE(window.snackBars(), QStringList{prefix + expectedFailure});
        // The screen stays with the typed texts.
        QVERIFY(page->isStillShown());
        QVERIFY(!result.isFinished());
        // The fields keep the untrimmed texts as typed; trimming applies only to what is sent.
        QCOMPARE(field(page, "emailField")->text(), email);
        QCOMPARE(field(page, "passwordField")->text(), password);
        QVERIFY(!AuthService::currentUser());
    }

    void busyDisablesTheButtonsOnly()
    {
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        Window window;
        auto *page = window.open(new LoginPage);
        type(page, QStringLiteral("ana@example.com"), QStringLiteral("errada"));
        button(page, "signInButton")->click();
        // The request is under way (channel calls answer in a later event).
        QVERIFY(page->isBusy());
        for (const char *name : {"signInButton", "registerButton", "googleButton"})
            QVERIFY2(!button(page, name)->isEnabled(), name);
        auto *progress = page->findChild<QWidget *>(QStringLiteral("progress"));
        QVERIFY(progress->isVisible());
        // The progress indicator is laid out below the Google button.
        QVERIFY(progress->y() > button(page, "googleButton")->geometry().bottom());
        // Only the three buttons are disabled; both fields stay enabled and writable.
        QVERIFY(field(page, "emailField")->lineEdit()->isEnabled());
        QVERIFY(!field(page, "passwordField")->lineEdit()->isReadOnly());

        QVERIFY2(QTest::qWaitFor([&] { return !window.snackBars().isEmpty(); }, outcomeLimitMs),
                 "no message within the limit");
        QVERIFY2(!page->isBusy(), "still busy after the failure was shown");
        for (const char *name : {"signInButton", "registerButton", "googleButton"})
            QVERIFY2(button(page, name)->isEnabled(), name);
        QVERIFY(!progress->isVisible());
    }

    void enterStartsNothing()
    {
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        Window window;
        auto *page = window.open(new LoginPage);
        type(page, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        for (const char *name : {"emailField", "passwordField"}) {
            QLineEdit *edit = field(page, name)->lineEdit();
            edit->setFocus();
            // Both the main Return key and the keypad Enter are sent to each field while it has
            // focus.
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Enter);
            // An action would have turned the screen busy at once.
            QVERIFY(!page->isBusy());
        }
        // Lets any queued reaction to the key presses run before the final checks.
        QCoreApplication::processEvents();
        QVERIFY(page->isStillShown());
        QVERIFY(!AuthService::currentUser());
        QVERIFY(window.snackBars().isEmpty());
    }

    // Going back while the sign-in runs: the user is signed in all the same, but nothing is shown and
    // nothing else is popped.
    void leavingWhileSigningInShowsNothing()
    {
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        Window window;
        QFuture<QVariant> result;
        auto *page = window.open(new LoginPage, &result);
        type(page, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        button(page, "signInButton")->click();
        QVERIFY(page->isBusy());
        // The back button of the top bar. qobject_cast yields null if the bar is not an
        // AppBarBase, and the test relies on that cast succeeding.
        qobject_cast<velmorin::toolkit::AppBarBase *>(page->topBar())->backButton()->click();
        // The result finishes at once on back, with an empty QVariant rather than true, even
        // though the sign-in request is still running.
        QVERIFY(result.isFinished());
        QCOMPARE(result.result(), QVariant());
        // The sign-in still completes later in the event loop, so the check is retried.
        QTRY_VERIFY(AuthService::currentUser());
        QCoreApplication::processEvents();
        QCOMPARE(window.depth(), 1);
        QVERIFY(window.snackBars().isEmpty());
    }

    void leavingWhileASignInFailsShowsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("e-mail sign-in refused") << "sign-in";
        QTest::newRow("account creation refused") << "creation";
        QTest::newRow("Google sign-in cancelled") << "google";
    }

    // Going back while a sign-in runs that then fails or is cancelled: nothing is shown, nothing is
    // popped, and nobody is signed in.
    void leavingWhileASignInFailsShowsNothing()
    {
        QFETCH(QString, how);
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        // Created only for the Google row and kept alive until the end of the function, while the
        // account dialog may still be answered.
        std::unique_ptr<FakeOAuthProvider> provider;
        Window window;
        QFuture<QVariant> result;
        auto *page = window.open(new LoginPage, &result);
        if (how == QLatin1String("google")) {
            provider = std::make_unique<FakeOAuthProvider>();
            // Hold keeps the account choice open, so the sign-in is still pending when the screen
            // is left.
            provider->setConsent(FakeOAuthProvider::Consent::Hold);
            button(page, "googleButton")->click();
            QVERIFY2(QTest::qWaitFor([&] { return googleDialog() != nullptr; }, googleLimitMs),
                     "the Google account choice did not open within the limit");
        } else {
            // A wrong password, or an address that is taken.
            type(page, QStringLiteral("ana@example.com"), QStringLiteral("errada"));
            button(page, how == QLatin1String("creation") ? "registerButton" : "signInButton")->click();
        }
        // Every path must leave the page busy before back is pressed, or the case would not test
        // leaving during a sign-in.
        QVERIFY(page->isBusy());
        qobject_cast<velmorin::toolkit::AppBarBase *>(page->topBar())->backButton()->click();
        QVERIFY(result.isFinished());
        QCOMPARE(result.result(), QVariant());

        if (how == QLatin1String("google")) {
            // The user closes the account choice of a screen that is gone.
            googleDialog()->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
            QVERIFY2(QTest::qWaitFor([&] { return googleDialog() == nullptr; }, outcomeLimitMs),
                     "the Google account choice did not close");
        } else {
            // The same refusal asked once more: the screen's own request has been answered by then.
            QCOMPARE(serviceFailure(how == QLatin1String("creation"), QStringLiteral("ana@example.com"), QStringLiteral("errada"))
                         .isEmpty(),
                     false);
        }
        // Another 200 ms of event processing gives any late message or pop a chance to appear
        // before the absence checks.
        QTest::qWait(200);
        QCOMPARE(window.depth(), 1);
        QCOMPARE(window.snackBars(), QStringList());
        QVERIFY(!AuthService::currentUser());
    }

    void googleSignInClosesWithTrue()
    {
        FakeOAuthProvider provider;
        provider.setIdToken(AuthEmulator::fakeGoogleIdToken(QStringLiteral("google-sub-1"), QStringLiteral("bia@example.com"),
                                                            QStringLiteral("Bia Lima")));
        Window window;
        QFuture<QVariant> result;
        auto *page = window.open(new LoginPage, &result);
        button(page, "googleButton")->click();
        QVERIFY(page->isBusy());
        // The same 30-second budget as googleLimitMs, covering the loopback provider and the
        // account dialog.
        QTRY_VERIFY_WITH_TIMEOUT(result.isFinished(), 30000);
        QCOMPARE(result.result(), QVariant(true));
        QVERIFY(AuthService::currentUser());
        QCOMPARE(AuthService::currentUser()->email, QStringLiteral("bia@example.com"));
        QVERIFY(AuthService::currentUser()->providerIds.contains(QStringLiteral("google.com")));
        QVERIFY(window.snackBars().isEmpty());
    }

    void googleSignInCancelled_data()
    {
        QTest::addColumn<FakeOAuthProvider::Consent>("consent");
        QTest::newRow("cancel button") << FakeOAuthProvider::Consent::CancelButton;
        QTest::newRow("dialog closed") << FakeOAuthProvider::Consent::CloseDialog;
        QTest::newRow("consent refused") << FakeOAuthProvider::Consent::Deny;
    }

    void googleSignInCancelled()
    {
        QFETCH(FakeOAuthProvider::Consent, consent);
        FakeOAuthProvider provider;
        provider.setConsent(consent);
        Window window;
        QFuture<QVariant> result;
        auto *page = window.open(new LoginPage, &result);
        button(page, "googleButton")->click();
        QVERIFY2(QTest::qWaitFor([&] { return !window.snackBars().isEmpty(); }, googleLimitMs), "no message within the limit");
        QVERIFY2(!page->isBusy(), "still busy after the cancellation was shown");
        QCOMPARE(window.snackBars(), QStringList{QStringLiteral("Login cancelado ou não concluído.")});
        QVERIFY(page->isStillShown());
        QVERIFY(!result.isFinished());
        QVERIFY(!AuthService::currentUser());
        // Each row ends at the consent step, so the provider never received a token request.
        QCOMPARE(provider.tokenRequests(), 0);
        QVERIFY(button(page, "googleButton")->isEnabled());
    }

    void googleSignInFailure()
    {
        FakeOAuthProvider provider;
        // A consent mode whose sign-in ends in a failure, shown under the Google error prefix.
        provider.setConsent(FakeOAuthProvider::Consent::GrantUnknownCode);
        Window window;
        auto *page = window.open(new LoginPage);
        button(page, "googleButton")->click();
        QVERIFY2(QTest::qWaitFor([&] { return !window.snackBars().isEmpty(); }, googleLimitMs), "no message within the limit");
        QVERIFY2(!page->isBusy(), "still busy after the failure was shown");
        QCOMPARE(window.snackBars().size(), 1);
        QVERIFY2(window.snackBars().first().startsWith(QStringLiteral("Erro ao entrar com Google: ")),
                 qPrintable(window.snackBars().first()));
        // A message made of the prefix alone fails this check; some reason must follow it.
        QVERIFY(window.snackBars().first().size() > QStringLiteral("Erro ao entrar com Google: ").size());
        QVERIFY(page->isStillShown());
        QVERIFY(!AuthService::currentUser());
    }

private:
    // How long a test waits for the outcome of an e-mail request, and of a Google sign-in (its
    // loopback provider and account dialog): each wait fails its own case when it runs out.
    static constexpr int outcomeLimitMs = 15000;
    // Longer than outcomeLimitMs because a Google sign-in also waits on the loopback provider and
    // the account dialog.
    static constexpr int googleLimitMs = 30000;

    // The Google account choice the sign-in shows, while it is shown.
    static QDialog *googleDialog()
    {
        // The dialog is looked up among top-level widgets rather than as a child of the page, so
        // it can still be found after the page has been left.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            // A closed dialog that has not yet been deleted is skipped, which lets the wait for
            // nullptr detect the close.
            if (dialog && dialog->objectName() == QLatin1String("googleSignInDialog") && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // One emulator serves the whole class, from initTestCase to cleanupTestCase.
    AuthEmulator m_emulator;
};

// Creates the application object and runs each private slot as a test function, with data
// functions feeding their rows.
QTEST_MAIN(TestLoginPage)
#include "test_login_page.moc"
