// The home screen follows the signed-in user, against the real Firebase Authentication emulator:
// signing in (also while another page covers the home screen) turns "Entrar" into the account
// entries, signing out turns them back; "Entrar" opens the sign-in screen and both account entries
// the account screen.

#include "app/account_page.h"
#include "app/auth_service.h"
#include "app/login_page.h"
#include "app/main.h"
#include "app/placeholder_page.h"
#include "platform/engine/binding.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/navigator.h"
#include "tests/platform/authentication/auth_emulator.h"
#include "tests/platform/authentication/auth_test_support.h"

#include <QAbstractButton>
#include <QTest>

using namespace velmorin;
using velmorin::testing::wait;

// Runs the home screen against a live authentication emulator, so sign-in changes arrive
// asynchronously and every check of them polls.
class TestHomeAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // If the emulator fails to start, the suite stops here with the emulator's own error text.
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        // Both plugins are installed on the engine's messenger before the app is initialised, and
        // that initialisation is awaited before any test runs.
        engine::Messenger *messenger = engine::Binding::messenger();
        plugins::installAppCorePlugin(messenger);
        plugins::AuthenticationPluginOptions options;
        options.storeService = velmorin::testing::uniqueStoreService();
        plugins::installAuthenticationPlugin(messenger, options);
        wait(packages::AppCore::initializeApp(velmorin::testing::demoOptions()));
        // Clearing accounts first means the users created in the tests below are new to the
        // emulator.
        m_emulator.clearAccounts();
    }

    void entriesFollowTheUser()
    {
        std::unique_ptr<toolkit::App> root(app::VelmorinPDF(std::nullopt).build());
        root->show();
        QVERIFY(root->findChild<QAbstractButton *>(QStringLiteral("loginButton")));

        // A covering page: the home screen rebuilds underneath it.
        root->navigator()->push(new app::PlaceholderPage(QStringLiteral("Juntar PDFs")));
        QCOMPARE(root->navigator()->depth(), 2);

        wait(app::AuthService::createUserWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        // QTRY_VERIFY polls, because the new user reaches the home screen through an asynchronous
        // auth-state change.
        QTRY_VERIFY(root->findChild<QAbstractButton *>(QStringLiteral("accountButton")));
        auto *account = root->findChild<QAbstractButton *>(QStringLiteral("accountButton"));
        QCOMPARE(account->toolTip(), QStringLiteral("Minha conta"));
        auto *myAccount = root->findChild<QAbstractButton *>(QStringLiteral("myAccountButton"));
        QVERIFY(myAccount);
        QCOMPARE(myAccount->text(), QStringLiteral("Minha conta"));
        // The login button's removal is polled on its own, since its disappearance is checked
        // separately from the account buttons' appearance.
        QTRY_VERIFY(!root->findChild<QAbstractButton *>(QStringLiteral("loginButton")));
        // Every tile stays.
        QCOMPARE(root->findChildren<QAbstractButton *>(QStringLiteral("toolCard")).size(), 7);

        // The covering page is popped before signing out, so the second switch happens with home
        // on top.
        root->navigator()->pop();
        wait(app::AuthService::signOut());
        QTRY_VERIFY(root->findChild<QAbstractButton *>(QStringLiteral("loginButton")));
        QTRY_VERIFY(!root->findChild<QAbstractButton *>(QStringLiteral("accountButton")));
        QVERIFY(!root->findChild<QAbstractButton *>(QStringLiteral("myAccountButton")));
    }

    void entriesOpenTheirScreens()
    {
        std::unique_ptr<toolkit::App> root(app::VelmorinPDF(std::nullopt).build());
        root->show();
        // The click pushes the sign-in page at once, which is why a plain QVERIFY is enough here
        // without polling.
        root->findChild<QAbstractButton *>(QStringLiteral("loginButton"))->click();
        QVERIFY(qobject_cast<app::LoginPage *>(root->navigator()->top()));
        root->navigator()->pop();

        wait(app::AuthService::createUserWithEmail(QStringLiteral("caio@example.com"), QStringLiteral("segredo2")));
        // Both account entries must open the same account page; each is found again after every
        // pop, and the entry's name serves as the failure message.
        for (const char *entry : {"accountButton", "myAccountButton"}) {
            QTRY_VERIFY(root->findChild<QAbstractButton *>(QLatin1String(entry)));
            root->findChild<QAbstractButton *>(QLatin1String(entry))->click();
            QVERIFY2(qobject_cast<app::AccountPage *>(root->navigator()->top()), entry);
            root->navigator()->pop();
        }
        // Signing out returns the shared emulator session to a signed-out state after this test.
        wait(app::AuthService::signOut());
    }

    void cleanupTestCase() { m_emulator.stop(); }

private:
    // One emulator lives for the whole suite: it is started in initTestCase and stopped in
    // cleanupTestCase.
    velmorin::testing::AuthEmulator m_emulator;
};

QTEST_MAIN(TestHomeAccount)
#include "test_home_account.moc"
