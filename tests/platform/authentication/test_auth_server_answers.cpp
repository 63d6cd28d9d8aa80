// Answers of the identity service that the emulator never gives (a refused deletion, throttling,
// an expired session), from a loopback server that speaks the service's REST format.

#include "auth_test_support.h"
#include "fake_http_server.h"
#include "fake_identity_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using velmorin::testing::AuthRig;
using velmorin::testing::FakeHttpServer;
using velmorin::testing::FakeIdentityService;
using velmorin::testing::HttpRequest;
using velmorin::testing::HttpResponse;
using velmorin::testing::authFailure;
using velmorin::testing::json;
using velmorin::testing::serverError;
using velmorin::testing::wait;

// Needed before HttpResponse can be the type of a QTest data column.
Q_DECLARE_METATYPE(HttpResponse)

class AuthServerAnswersTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signInFailures_data();
    void signInFailures();
    void deletionNeedingRecentLogin();
    void expiredTokenIsRefreshedBeforeUse();
    void refreshRefusedEndsSession();

private:
    // Decides every answer of the fake server; a test changes failures or expiresIn before acting,
    // and the server reads them again on each request.
    FakeIdentityService m_service;
    // Rebuilt in each init, so every test starts with an empty request log.
    std::unique_ptr<FakeHttpServer> m_server;
    // The host variable from before the test, put back in cleanup.
    QByteArray m_savedHost;
};

void AuthServerAnswersTest::init()
{
    // Returns to the defaults, so failures from the previous data row cannot leak into this one.
    m_service = FakeIdentityService();
    // The lambda captures this and reads m_service when each request arrives, not when the server
    // is built.
    m_server = std::make_unique<FakeHttpServer>([this](const HttpRequest &request) { return m_service.answer(request); });
    m_savedHost = qgetenv("FIREBASE_AUTH_EMULATOR_HOST");
    // Set before any AuthRig is built in the test, so the client under test talks to this loopback
    // server.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", m_server->host().toUtf8());
}

void AuthServerAnswersTest::cleanup()
{
    // Restored before the server is destroyed.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", m_savedHost);
    m_server.reset();
}

void AuthServerAnswersTest::signInFailures_data()
{
    QTest::addColumn<HttpResponse>("answer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("messagePart");

    // Each row pairs a server answer with the client code it must map to and a part of the
    // client's message; an unknown code keeps the raw server text in the message.
    QTest::newRow("throttled") << serverError(QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER : Too many unsuccessful login attempts."))
                               << "too-many-requests" << "Try again later";
    QTest::newRow("enumeration protection") << serverError(QStringLiteral("INVALID_LOGIN_CREDENTIALS"))
                                            << "invalid-credential" << "incorrect";
    QTest::newRow("disabled") << serverError(QStringLiteral("USER_DISABLED")) << "user-disabled" << "disabled";
    QTest::newRow("bad API key") << serverError(QStringLiteral("API key not valid. Please pass a valid API key."))
                                 << "invalid-api-key" << "API key";
    QTest::newRow("unknown server code") << serverError(QStringLiteral("SOMETHING_NEW")) << "internal-error"
                                         << "SOMETHING_NEW";
    // A 200 whose body carries errorMessage must still count as a failure.
    QTest::newRow("failure inside a 200") << json({{QStringLiteral("errorMessage"), QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED")}})
                                          << "credential-already-in-use" << "already associated";
    // A plain-text 503 cannot be parsed as JSON and must end up as internal-error with the status
    // in the message.
    QTest::newRow("not JSON") << HttpResponse{503, "Service Unavailable", "text/plain"} << "internal-error" << "HTTP_503";
    // A success body with localId but no tokens is refused as INVALID_RESPONSE.
    QTest::newRow("answer without tokens") << json({{QStringLiteral("localId"), QStringLiteral("uid-1")}})
                                           << "internal-error" << "INVALID_RESPONSE";
}

void AuthServerAnswersTest::signInFailures()
{
    QFETCH(HttpResponse, answer);
    QFETCH(QString, code);
    QFETCH(QString, messagePart);
    // Failures are keyed by endpoint, so only the sign-in call gets this row's answer.
    m_service.failures.insert(QStringLiteral("accounts:signInWithPassword"), answer);

    AuthRig rig;
    const auto failure = authFailure(rig.auth()->signInWithEmailAndPassword(QStringLiteral("ana@example.com"),
                                                                              QStringLiteral("segredo1")));
    // authFailure gives nothing when the call succeeded, so this checks that the call failed at
    // all.
    QVERIFY(failure);
    QCOMPARE(failure->code(), code);
    QVERIFY2(failure->message().contains(messagePart), qPrintable(failure->message()));
    // No failure row may leave anyone signed in.
    QVERIFY(!rig.auth()->currentUser());
}

void AuthServerAnswersTest::deletionNeedingRecentLogin()
{
    // Only deletion fails; the sign-in below goes through normally.
    m_service.failures.insert(QStringLiteral("accounts:delete"), serverError(QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN")));
    AuthRig rig;
    wait(rig.auth()->signInWithEmailAndPassword(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
    const auto failure = authFailure(rig.auth()->deleteCurrentUser());
    QVERIFY(failure);
    QCOMPARE(failure->code(), QStringLiteral("requires-recent-login"));
    QVERIFY(failure->message().contains(QStringLiteral("recent authentication")));
    // Still signed in: the user can sign in again and retry.
    QVERIFY(rig.auth()->currentUser());
    // The single event is the sign-in; the refused deletion adds none.
    QCOMPARE(rig.events().size(), 1);
}

void AuthServerAnswersTest::expiredTokenIsRefreshedBeforeUse()
{
    // Tokens from sign-in are expired the moment they arrive, so using one forces a refresh first.
    m_service.expiresIn = QStringLiteral("0");
    AuthRig rig;
    wait(rig.auth()->signInWithEmailAndPassword(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
    wait(rig.auth()->deleteCurrentUser());

    // Read after both waits, so the log holds sign-in, refresh and deletion.
    const QList<HttpRequest> &requests = m_server->requests();
    const auto refresh = std::find_if(requests.begin(), requests.end(), [](const HttpRequest &request) {
        return request.target.path() == QLatin1String("/securetoken.googleapis.com/v1/token");
    });
    QVERIFY(refresh != requests.end());
    // The refresh token travels form-encoded, "+", "/" and "=" included.
    QCOMPARE(refresh->form().queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded), QStringLiteral("refresh+/=1"));
    QCOMPARE(refresh->form().queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    // The deletion is the last request, so the refresh happened before it.
    const HttpRequest &deletion = requests.last();
    QVERIFY(deletion.target.path().endsWith(QLatin1String("accounts:delete")));
    // The deletion must carry id-2, the token the refresh produced, and not the expired one from
    // sign-in.
    QCOMPARE(QJsonDocument::fromJson(deletion.body)[QLatin1String("idToken")].toString(), QStringLiteral("id-2"));
    QVERIFY(!rig.auth()->currentUser());
    // Sign-in and deletion are the events; the refresh is none.
    QCOMPARE(rig.events().size(), 2);
}

void AuthServerAnswersTest::refreshRefusedEndsSession()
{
    m_service.expiresIn = QStringLiteral("0");
    // "token" is the last segment of the refresh path, so only the refresh is refused.
    m_service.failures.insert(QStringLiteral("token"), serverError(QStringLiteral("TOKEN_EXPIRED")));
    AuthRig rig;
    wait(rig.auth()->signInWithEmailAndPassword(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
    // idToken() is not forced, yet the expired token makes it refresh, and the refusal becomes
    // this call's failure.
    const auto failure = authFailure(rig.auth()->idToken());
    QVERIFY(failure);
    QCOMPARE(failure->code(), QStringLiteral("user-token-expired"));
    QVERIFY(!rig.auth()->currentUser());
    // Two events: the sign-in, then a null one when the refused refresh ends the session.
    QCOMPARE(rig.events().size(), 2);
    QVERIFY(!rig.events().last());
}

QTEST_GUILESS_MAIN(AuthServerAnswersTest)
#include "test_auth_server_answers.moc"
