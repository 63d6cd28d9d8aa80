// The desktop Google sign-in (loopback redirect, PKCE, state) against a loopback OAuth provider.

#include "fake_oauth_provider.h"
#include "platform/engine/platform_error.h"
#include "tests/platform/authentication/auth_emulator.h"
#include "tests/platform/authentication/auth_test_support.h"

#include "platform/components/google_sign_in/loopback_redirect_server.h"

#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <exception>

using velmorin::components::GoogleSignIn;
using velmorin::components::GoogleSignInConfig;
using velmorin::testing::FakeOAuthProvider;
using velmorin::testing::wait;
using Consent = FakeOAuthProvider::Consent;
using namespace std::chrono_literals;

namespace {

// Filled in by observe(); done is set last, so a test that sees done can read the other two
// fields.
struct SignInOutcome
{
    bool done = false;
    std::optional<velmorin::components::GoogleSignInAccount> account;
    std::exception_ptr error;
};

// Awaits the sign-in from its start, so that the test can act while it waits (QTRY_VERIFY(done)).
QCoro::Task<> observe(QCoro::Task<std::optional<velmorin::components::GoogleSignInAccount>> task,
                      SignInOutcome &outcome)
{
    try {
        // A failure is caught and stored rather than propagated, so a failed sign-in still ends
        // with done set.
        outcome.account = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.done = true;
}

// A connection of the test's own to the sign-in's loopback redirect.
std::unique_ptr<QTcpSocket> connectToRedirect(const QUrl &consent)
{
    // The port comes from the consent URL's redirect_uri, which consentPage shows to be http on
    // 127.0.0.1.
    const QUrl redirect(QUrlQuery(consent).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirect.port()));
    // Gives up after 10 s; callers QVERIFY the pointer.
    if (!socket->waitForConnected(10000))
        return nullptr;
    return socket;
}

} // namespace

// Needed so Consent can be a QTest data column and read back with QFETCH.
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
    void codeExchangeRedirectIsRefused_data();
    void codeExchangeRedirectIsRefused();
    void browserThatCannotOpenFails();
    void signOutWithoutAccount();
    void browserThatNeverComesBackEndsAsCancel();
    void idleConnectionsAreClosed();
    void slowButCompleteRedirectIsServed();

private:
    // Recreated for each test by init(), so every test starts with Grant consent and zeroed
    // counters.
    std::unique_ptr<FakeOAuthProvider> m_provider;
};

void GoogleSignInTest::init()
{
    m_provider = std::make_unique<FakeOAuthProvider>();
    // The id token whose email, name and id signsIn compares against.
    m_provider->setIdToken(velmorin::testing::AuthEmulator::fakeGoogleIdToken(
        QStringLiteral("g-42"), QStringLiteral("bia@example.com"), QStringLiteral("Bia Souza")));
}

void GoogleSignInTest::cleanup()
{
    // Both time limits are static and are set by some tests, so they are set back to 0ms here.
    GoogleSignIn::setTimeLimit(0ms);
    velmorin::components::LoopbackRedirectServer::setRequestTimeLimit(0ms);
    // Destroying the provider also clears the OAuth client and any opener a test replaced.
    m_provider.reset();
    // Signs out last, so no account carries over into the next test.
    wait(GoogleSignIn().signOut());
}

void GoogleSignInTest::signsIn()
{
    GoogleSignInConfig config;
    // Set to the fake's client id; the other tests leave the config default.
    config.serverClientId = FakeOAuthProvider::clientId;
    const auto account = wait(GoogleSignIn(config).signIn());
    QVERIFY(account);
    QCOMPARE(account->email, QStringLiteral("bia@example.com"));
    QCOMPARE(account->displayName, QStringLiteral("Bia Souza"));
    QCOMPARE(account->id, QStringLiteral("g-42"));
    const auto tokens = wait(account->authentication());
    QCOMPARE(tokens.accessToken, QStringLiteral("ya29.test-access"));
    QVERIFY(tokens.idToken.startsWith(QStringLiteral("ey")));
    // The token endpoint accepted the code_verifier against the challenge from the consent URL.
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
    // 43 is the unpadded base64url length of a SHA-256 hash.
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
    QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 22);
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QCOMPARE(redirect.scheme(), QStringLiteral("http"));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(redirect.port() > 0);
    QCOMPARE(redirect.path(), QStringLiteral("/"));
    // With only serverClientId set, no hd parameter is sent.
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
    // Each of these modes ends with no account and no exception.
    const auto account = wait(GoogleSignIn().signIn());
    QVERIFY(!account);
    // No token request: the sign-in stopped before any code exchange.
    QCOMPARE(m_provider->tokenRequests(), 0);
    QVERIFY(!GoogleSignIn::currentAccount());
}

void GoogleSignInTest::redirectWithWrongStateIsIgnored()
{
    m_provider->setConsent(Consent::WrongStateFirst);
    const auto account = wait(GoogleSignIn().signIn());
    // The loopback answered the forged redirect with 400 and kept waiting; the real redirect then
    // completed the sign-in.
    QCOMPARE(m_provider->wrongStateStatus(), 400);
    QVERIFY(account);
    QCOMPARE(account->email, QStringLiteral("bia@example.com"));
}

void GoogleSignInTest::refusedCodeExchangeFails()
{
    // The token endpoint refuses the code with 400 invalid_grant, and that text reaches the error
    // message.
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

void GoogleSignInTest::codeExchangeRedirectIsRefused_data()
{
    QTest::addColumn<int>("status");
    // One row per HTTP redirect status.
    for (const int status : {301, 302, 303, 307, 308})
        QTest::addRow("%d", status) << status;
}

// The token request carries the authorization code, the verifier and the client secret: a redirect
// to another host is refused and that host gets nothing.
void GoogleSignInTest::codeExchangeRedirectIsRefused()
{
    QFETCH(int, status);
    // A second server on another loopback address that would hand out tokens if the exchange
    // followed the redirect.
    velmorin::testing::FakeHttpServer elsewhere(
        [](const velmorin::testing::HttpRequest &) {
            return velmorin::testing::HttpResponse{200, R"({"access_token":"a","id_token":"b"})"};
        },
        QHostAddress(QStringLiteral("127.0.0.2")));
    // The test cannot show anything if nothing listens there.
    QVERIFY2(elsewhere.isListening(), "no server on 127.0.0.2");
    // The provider's /token answers with the row's status and Location pointing at elsewhere.
    m_provider->setTokenRedirect(status, elsewhere.url(QStringLiteral("/token")));
    try {
        wait(GoogleSignIn().signIn());
        QFAIL("the sign-in succeeded");
    } catch (const velmorin::engine::PlatformError &error) {
        QCOMPARE(error.code(), QStringLiteral("sign_in_failed"));
        QCOMPARE(error.message(), QStringLiteral("O serviço de login do Google mandou o pedido para outro endereço (HTTP %1). "
                                                 "Um pedido com o código de login não segue redirecionamentos.")
                                      .arg(status));
    }
    // Exactly one token request, the redirected one; the sign-in did not retry.
    QCOMPARE(m_provider->tokenRequests(), 1);
    // The code, verifier and secret never reached the other host.
    QVERIFY(elsewhere.requests().isEmpty());
    QVERIFY(!GoogleSignIn::currentAccount());
}

void GoogleSignInTest::browserThatCannotOpenFails()
{
    // Replaces the provider's opener for this test only; cleanup's provider reset clears it.
    GoogleSignIn::setUrlOpener([](const QUrl &) { return false; });
    try {
        wait(GoogleSignIn().signIn());
        QFAIL("the sign-in succeeded");
    } catch (const velmorin::engine::PlatformError &error) {
        QCOMPARE(error.code(), QStringLiteral("sign_in_failed"));
    }
    // The failed open also closes the sign-in dialog.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void GoogleSignInTest::signOutWithoutAccount()
{
    QVERIFY(!GoogleSignIn::currentAccount());
    // Signing out with no account returns normally.
    wait(GoogleSignIn().signOut());
    QVERIFY(!GoogleSignIn::currentAccount());
}

void GoogleSignInTest::browserThatNeverComesBackEndsAsCancel()
{
    // With Hold the consent page is never fetched, so only this 300 ms limit ends the sign-in.
    GoogleSignIn::setTimeLimit(300ms);
    m_provider->setConsent(Consent::Hold);
    SignInOutcome outcome;
    // observed holds the observing task for as long as the test polls outcome.
    auto observed = observe(GoogleSignIn().signIn(), outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 30000);
    // Running out of time ends as a cancel: no error and no account.
    QVERIFY(!outcome.error);
    QVERIFY(!outcome.account);
    QCOMPARE(m_provider->tokenRequests(), 0);
    QVERIFY(!GoogleSignIn::currentAccount());
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void GoogleSignInTest::idleConnectionsAreClosed()
{
    // Connections that do not finish their request within 200 ms are closed by the loopback
    // server.
    velmorin::components::LoopbackRedirectServer::setRequestTimeLimit(200ms);
    m_provider->setConsent(Consent::Hold);
    SignInOutcome outcome;
    auto observed = observe(GoogleSignIn().signIn(), outcome);
    // The redirect port is known only after the consent URL has been opened.
    QTRY_VERIFY(!m_provider->openedUrl().isEmpty());

    // One connection that sends nothing, one that stops in the middle of its request line.
    const std::unique_ptr<QTcpSocket> silent = connectToRedirect(m_provider->openedUrl());
    const std::unique_ptr<QTcpSocket> partial = connectToRedirect(m_provider->openedUrl());
    QVERIFY(silent && partial);
    // An unfinished request line with no CRLF, so the server keeps waiting for more.
    partial->write("GET /?state=");
    QTRY_VERIFY_WITH_TIMEOUT(silent->state() == QAbstractSocket::UnconnectedState, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(partial->state() == QAbstractSocket::UnconnectedState, 20000);
    // Closing idle connections does not end the sign-in.
    QVERIFY(!outcome.done);

    // The sign-in itself still goes through.
    m_provider->grantNow();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 30000);
    QVERIFY(!outcome.error);
    QVERIFY(outcome.account);
    QCOMPARE(outcome.account->email, QStringLiteral("bia@example.com"));
}

void GoogleSignInTest::slowButCompleteRedirectIsServed()
{
    // No request time limit is set here; cleanup left it at 0ms.
    m_provider->setConsent(Consent::Hold);
    SignInOutcome outcome;
    auto observed = observe(GoogleSignIn().signIn(), outcome);
    QTRY_VERIFY(!m_provider->openedUrl().isEmpty());
    // The state the sign-in issued, read from the consent URL, so this hand-made redirect is
    // accepted.
    const QString state = QUrlQuery(m_provider->openedUrl()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);

    // The browser's redirect, in pieces with pauses between them.
    const std::unique_ptr<QTcpSocket> browser = connectToRedirect(m_provider->openedUrl());
    QVERIFY(browser);
    // With a 22-character state made only of unreserved characters, the request is 102 bytes:
    // "4/test-code" becomes 13 bytes as 4%2Ftest-code.
    const QByteArray request = "GET /?code=" + QUrl::toPercentEncoding(FakeOAuthProvider::code)
        + "&state=" + QUrl::toPercentEncoding(state) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
    // Sent 16 bytes at a time with 100 ms pauses; 102 bytes take 7 pieces and about 0.7 s.
    for (qsizetype at = 0; at < request.size(); at += 16) {
        browser->write(request.mid(at, 16));
        QVERIFY(browser->waitForBytesWritten(5000));
        QTest::qWait(100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 30000);
    QVERIFY(!outcome.error);
    QVERIFY(outcome.account);
    QCOMPARE(outcome.account->email, QStringLiteral("bia@example.com"));
    // Waits for either the response or a close before reading.
    QTRY_VERIFY(browser->bytesAvailable() > 0 || browser->state() == QAbstractSocket::UnconnectedState);
    // The loopback served the slow but complete redirect with a 200.
    QVERIFY(browser->readAll().startsWith("HTTP/1.1 200 OK"));
}

QTEST_MAIN(GoogleSignInTest)
#include "test_google_sign_in.moc"
