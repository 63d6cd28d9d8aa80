// A deletion that the service refuses with "requires-recent-login" (the emulator never does; a
// loopback identity service answers so): the message, the sign-out, the sign-in screen in the
// settings screen's place above the account screen, and the account screen's greeting once the user
// has signed in again.

#include "app/account_page.h"
#include "app/login_page.h"
#include "app/settings_page.h"

#include "account_fixture.h"

#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/text_field.h"
#include "tests/platform/authentication/fake_identity_service.h"

using namespace account_test;
using velmorin::app::AccountPage;
using velmorin::app::AuthService;
using velmorin::app::LoginPage;
using velmorin::app::SettingsPage;
using velmorin::testing::FakeHttpServer;
using velmorin::testing::FakeIdentityService;
using velmorin::testing::HttpRequest;

// Each data row runs against one fake identity service behind a loopback HTTP server, and both are
// shared by the whole case; every row starts signed in and ends signed out.
class TestSettingsRecentLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The server hands every request to m_service, so the failures and answers set on the
        // service decide what the client sees.
        m_server = std::make_unique<FakeHttpServer>([this](const HttpRequest &request) { return m_service.answer(request); });
        // The emulator host variable points the authentication calls at the loopback server and is
        // set before installAuthentication() runs.
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", m_server->host().toUtf8());
        installAuthentication();
        // Only requests keyed "accounts:delete" get this server error, so the sign-in in init()
        // still succeeds; the rule stays for every row.
        m_service.failures.insert(QStringLiteral("accounts:delete"),
                                  velmorin::testing::serverError(QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN")));
    }

    void init()
    {
        // init() runs before each data row, so both rows start with ana signed in.
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        QVERIFY(AuthService::currentUser());
    }

    void cleanup()
    {
        // The refusal has already signed the user out in the "going back" row, so cleanup signs
        // out only when someone is still signed in.
        if (AuthService::currentUser())
            wait(AuthService::signOut());
    }

    // After the refusal, the first row signs in again on the sign-in screen and the second presses
    // back without signing in.
    void signInAgainAfterTheRefusal_data()
    {
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("signing in again") << true;
        QTest::newRow("going back") << false;
    }

    void signInAgainAfterTheRefusal()
    {
        QFETCH(bool, signInAgain);
        Window window;
        auto *account = window.open(new AccountPage);
        // While signed in, the greeting shows the e-mail.
        QCOMPARE(onScreen<QLabel>(account, QStringLiteral("greetingName"))->text(), QStringLiteral("ana@example.com"));
        onScreen<QAbstractButton>(account, QStringLiteral("settingsButton"))->click();
        // A QPointer is used because the settings page may be deleted once the sign-in screen
        // replaces it, and a null pointer then passes the check below.
        QPointer<SettingsPage> settings = qobject_cast<SettingsPage *>(window.top());
        QVERIFY(settings);

        QTest::mouseClick(onScreen<velmorin::toolkit::ListTile>(settings, QStringLiteral("deleteAccountItemTile")),
                          Qt::LeftButton);
        auto dialogs = window.dialogs();
        QCOMPARE(dialogs.size(), 1);
        // Exactly one dialog must be open, and pressing its action at index 1 sends the deletion
        // that the service refuses.
        dialogs.first()->actionButton(1)->click();

        // The refusal arrives asynchronously, so this waits until the sign-in screen is on top.
        QTRY_VERIFY(qobject_cast<LoginPage *>(window.top()));
        QCOMPARE(window.snackBars(), QStringList{QStringLiteral("Por segurança, entre novamente e repita a exclusão.")});
        QVERIFY(!AuthService::currentUser());
        QVERIFY(!settings || !settings->isStillShown());
        // The sign-in screen stands where the settings screen was.
        auto *login = qobject_cast<LoginPage *>(window.top());
        // The stack is root, account, sign-in: three pages, with no settings page left between
        // account and sign-in.
        QCOMPARE(window.app.navigator()->pages(), (QList<velmorin::toolkit::Page *>{window.app.navigator()->pages().first(), account, login}));
        // Once signed out, the greeting falls back to "usuário".
        QCOMPARE(onScreen<QLabel>(account, QStringLiteral("greetingName"))->text(), QStringLiteral("usuário"));

        if (signInAgain) {
            login->findChild<velmorin::toolkit::TextField *>(QStringLiteral("emailField"))->setText(QStringLiteral("ana@example.com"));
            login->findChild<velmorin::toolkit::TextField *>(QStringLiteral("passwordField"))->setText(QStringLiteral("segredo1"));
            login->findChild<velmorin::toolkit::ElevatedButton *>(QStringLiteral("signInButton"))->click();
            // Signing in is asynchronous; the sign-in screen then pops back to the account screen.
            QTRY_COMPARE(window.top(), account);
            QVERIFY(AuthService::currentUser());
            QCOMPARE(onScreen<QLabel>(account, QStringLiteral("greetingName"))->text(), QStringLiteral("ana@example.com"));
        } else {
            // Going back without signing in leaves the account screen showing the signed-out
            // greeting.
            qobject_cast<velmorin::toolkit::AppBarBase *>(login->topBar())->backButton()->click();
            QCOMPARE(window.top(), account);
            QCOMPARE(onScreen<QLabel>(account, QStringLiteral("greetingName"))->text(), QStringLiteral("usuário"));
        }
    }

private:
    // This is declared before m_server, so it is destroyed after the server whose handler calls
    // it.
    FakeIdentityService m_service;
    std::unique_ptr<FakeHttpServer> m_server;
};

QTEST_MAIN(TestSettingsRecentLogin)
#include "test_settings_recent_login.moc"
