// An identity service that answers a sign-in or a sign-up with a redirect to another host (another
// loopback address stands for it): the password goes nowhere else, the user stays signed out, and the
// sign-in screen says why after its failure prefix. Also the token refresh, whose form carries the
// refresh token.

#include "app/login_page.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/text_field.h"
#include "tests/app/account_screens/account_fixture.h"
#include "tests/platform/authentication/fake_identity_service.h"

#include <QHostAddress>

using namespace account_test;
using velmorin::app::AuthService;
using velmorin::app::LoginPage;
using velmorin::testing::FakeHttpServer;
using velmorin::testing::FakeIdentityService;
using velmorin::testing::HttpRequest;
using velmorin::testing::HttpResponse;

namespace {

// The answer has only a status and a Location header; full encoding keeps the ?key=fake query in
// the target intact.
HttpResponse redirectTo(int status, const QUrl &target)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain";
    response.headers.append({"Location", target.toString(QUrl::FullyEncoded).toLatin1()});
    return response;
}

// The exact text the client must give for a refused redirect, after the screen's prefix; both
// tests compare against it word for word.
QString refusal(int status)
{
    return QStringLiteral("O serviço de login mandou o pedido para outro endereço (HTTP %1). "
                          "Um pedido com senha ou token não segue redirecionamentos.")
        .arg(status);
}

} // namespace

class TestSignInRedirects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<FakeHttpServer>([this](const HttpRequest &request) { return m_service.answer(request); });
        m_elsewhere = std::make_unique<FakeHttpServer>(
            [this](const HttpRequest &request) { return m_otherService.answer(request); }, QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY2(m_elsewhere->isListening(), "no server on 127.0.0.2");
        // Set before installAuthentication, so the installed client talks to m_server.
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", m_server->host().toUtf8());
        installAuthentication();
    }

    void cleanup()
    {
        // Each row starts with default answers and nobody signed in.
        m_service.failures.clear();
        if (AuthService::currentUser())
            wait(AuthService::signOut());
    }

    void passwordIsNotSentElsewhere_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("status");
        // Five redirect statuses for each of the two buttons give ten rows.
        for (const int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("sign-in, %d", status) << "signInButton" << "accounts:signInWithPassword"
                                                 << "Falha no login de email: " << status;
            QTest::addRow("new account, %d", status) << "registerButton" << "accounts:signUp"
                                                     << "Falha ao criar conta: " << status;
        }
    }

    void passwordIsNotSentElsewhere()
    {
        QFETCH(QString, button);
        QFETCH(QString, endpoint);
        QFETCH(QString, prefix);
        QFETCH(int, status);
        // The redirect keeps the endpoint path and query and changes only the host.
        m_service.failures.insert(endpoint, redirectTo(status, m_elsewhere->url(
                                                             QStringLiteral("/identitytoolkit.googleapis.com/v1/") + endpoint
                                                             + QStringLiteral("?key=fake"))));
        // Counted so that exactly one request to the real server can be checked: no retry after
        // the redirect.
        const qsizetype before = m_server->requests().size();

        Window window;
        auto *login = window.open(new LoginPage);
        onScreen<velmorin::toolkit::TextField>(login, QStringLiteral("emailField"))->setText(QStringLiteral("ana@example.com"));
        onScreen<velmorin::toolkit::TextField>(login, QStringLiteral("passwordField"))->setText(QStringLiteral("segredo1"));
        onScreen<velmorin::toolkit::ElevatedButton>(login, button)->click();
        // Waits up to ten seconds for the failure to reach the screen.
        QTRY_VERIFY_WITH_TIMEOUT(!window.snackBars().isEmpty(), 10000);

        // A single snack bar with the button's own prefix followed by the refusal text.
        QCOMPARE(window.snackBars(), QStringList{prefix + refusal(status)});
        QVERIFY(m_elsewhere->requests().isEmpty());
        QCOMPARE(m_server->requests().size(), before + 1);
        // The one request went to the right host and did carry the password.
        QVERIFY(m_server->requests().last().body.contains("segredo1"));
        QVERIFY(!AuthService::currentUser());
        // The login page stays on top with its button enabled again, so the user can retry.
        QCOMPARE(window.top(), login);
        QVERIFY(onScreen<velmorin::toolkit::ElevatedButton>(login, button)->isEnabled());
    }

    // The form of a token refresh carries the refresh token; a redirect of it fails the caller that
    // asked for a fresh token.
    void refreshTokenIsNotSentElsewhere_data()
    {
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }

    void refreshTokenIsNotSentElsewhere()
    {
        QFETCH(int, status);
        // Signs in before any failure is installed, so the sign-in itself succeeds.
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        QVERIFY(AuthService::currentUser());
        // Only the refresh endpoint redirects.
        m_service.failures.insert(QStringLiteral("token"),
                                  redirectTo(status, m_elsewhere->url(QStringLiteral("/securetoken.googleapis.com/v1/token?key=fake"))));
        // idToken(true) forces the refresh whose redirect must fail this call.
        const auto failure = velmorin::testing::authFailure(velmorin::packages::Authentication::instance()->idToken(true));
        QVERIFY(failure);
        QCOMPARE(failure->message(), refusal(status));
        QVERIFY(m_elsewhere->requests().isEmpty());
    }

private:
    FakeIdentityService m_service;
    FakeIdentityService m_otherService;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<FakeHttpServer> m_elsewhere;
};

QTEST_MAIN(TestSignInRedirects)
#include "test_sign_in_redirects.moc"
