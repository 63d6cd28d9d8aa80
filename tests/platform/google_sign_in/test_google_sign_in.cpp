// The desktop Google sign-in (loopback redirect, PKCE, state) against a loopback OAuth provider.

#include "fake_oauth_provider.h"
#include "platform/engine/platform_error.h"
#include "tests/platform/authentication/auth_emulator.h"
#include "tests/platform/authentication/auth_test_support.h"

#include <QTest>

using velmorin::components::GoogleSignIn;
using velmorin::components::GoogleSignInConfig;
using velmorin::testing::FakeOAuthProvider;
using velmorin::testing::wait;
using Consent = FakeOAuthProvider::Consent;

Q_DECLARE_METATYPE(Consent)

class GoogleSignInTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signsIn();
    void consentPage();
    void noAccount_data();
    void noAccount();
    void redirectWithWrongStateIsIgnored();
    void refusedCodeExchangeFails();
    void browserThatCannotOpenFails();
    void signOutWithoutAccount();

private:
    std::unique_ptr<FakeOAuthProvider> m_provider;
};

void GoogleSignInTest::init()
{
    m_provider = std::make_unique<FakeOAuthProvider>();
    m_provider->setIdToken(velmorin::testing::AuthEmulator::fakeGoogleIdToken(
        QStringLiteral("g-42"), QStringLiteral("bia@example.com"), QStringLiteral("Bia Souza")));
}

void GoogleSignInTest::cleanup()
{
    m_provider.reset();
    wait(GoogleSignIn().signOut());
}

void GoogleSignInTest::signsIn()
{
    GoogleSignInConfig config;
    config.serverClientId = FakeOAuthProvider::clientId;
    const auto account = wait(GoogleSignIn(config).signIn());
    QVERIFY(account);
    QCOMPARE(account->email, QStringLiteral("bia@example.com"));
    QCOMPARE(account->displayName, QStringLiteral("Bia Souza"));
    QCOMPARE(account->id, QStringLiteral("g-42"));
    const auto tokens = wait(account->authentication());
    QCOMPARE(tokens.accessToken, QStringLiteral("ya29.test-access"));
    QVERIFY(tokens.idToken.startsWith(QStringLiteral("ey")));
    QVERIFY(m_provider->verifierMatched());
    QVERIFY(GoogleSignIn::currentAccount());
    // No dialog is left behind.
    QTRY_VERIFY(!QApplication::activeModalWidget());

    wait(GoogleSignIn().signOut());
    QVERIFY(!GoogleSignIn::currentAccount());
}

void GoogleSignInTest::consentPage()
{
    GoogleSignInConfig config;
    config.serverClientId = FakeOAuthProvider::clientId;
    wait(GoogleSignIn(config).signIn());
    const QUrlQuery query(m_provider->openedUrl());
    QCOMPARE(query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded), FakeOAuthProvider::clientId);
    QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("openid email profile"));
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
    QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 22);
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QCOMPARE(redirect.scheme(), QStringLiteral("http"));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(redirect.port() > 0);
    QCOMPARE(redirect.path(), QStringLiteral("/"));
    QVERIFY(!query.hasQueryItem(QStringLiteral("hd")));
}

void GoogleSignInTest::noAccount_data()
{
    QTest::addColumn<Consent>("consent");
    QTest::newRow("cancel button") << Consent::CancelButton;
    QTest::newRow("dialog closed") << Consent::CloseDialog;
    QTest::newRow("access denied") << Consent::Deny;
}

void GoogleSignInTest::noAccount()
{
    QFETCH(Consent, consent);
    m_provider->setConsent(consent);
    const auto account = wait(GoogleSignIn().signIn());
    QVERIFY(!account);
    QCOMPARE(m_provider->tokenRequests(), 0);
    QVERIFY(!GoogleSignIn::currentAccount());
}

void GoogleSignInTest::redirectWithWrongStateIsIgnored()
{
    m_provider->setConsent(Consent::WrongStateFirst);
    const auto account = wait(GoogleSignIn().signIn());
    QCOMPARE(m_provider->wrongStateStatus(), 400);
    QVERIFY(account);
    QCOMPARE(account->email, QStringLiteral("bia@example.com"));
}

void GoogleSignInTest::refusedCodeExchangeFails()
{
    m_provider->setConsent(Consent::GrantUnknownCode);
    try {
        wait(GoogleSignIn().signIn());
        QFAIL("the sign-in succeeded");
    } catch (const velmorin::engine::PlatformError &error) {
        QCOMPARE(error.code(), QStringLiteral("sign_in_failed"));
        QVERIFY2(error.message().contains(QStringLiteral("invalid_grant")), qPrintable(error.message()));
    }
    QVERIFY(!GoogleSignIn::currentAccount());
}

void GoogleSignInTest::browserThatCannotOpenFails()
{
    GoogleSignIn::setUrlOpener([](const QUrl &) { return false; });
    try {
        wait(GoogleSignIn().signIn());
        QFAIL("the sign-in succeeded");
    } catch (const velmorin::engine::PlatformError &error) {
        QCOMPARE(error.code(), QStringLiteral("sign_in_failed"));
    }
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void GoogleSignInTest::signOutWithoutAccount()
{
    QVERIFY(!GoogleSignIn::currentAccount());
    wait(GoogleSignIn().signOut());
    QVERIFY(!GoogleSignIn::currentAccount());
}

QTEST_MAIN(GoogleSignInTest)
#include "test_google_sign_in.moc"
