#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace velmorin::plugins {

// Where the REST calls go: the bases of the identity toolkit and the secure token service.
struct AuthEndpoints
{
    QString identityToolkit; // e.g. "https://identitytoolkit.googleapis.com"
    QString secureToken;     // e.g. "https://securetoken.googleapis.com"

    // The build settings' endpoints, or, when FIREBASE_AUTH_EMULATOR_HOST is set (host:port), the
    // emulator at http://HOST/identitytoolkit.googleapis.com and http://HOST/securetoken.googleapis.com,
    // as the Firebase SDKs do - but only when the project may use an emulator there
    // (engine::mayUseEmulator: a demo- project or allowEmulators, and a loopback host). A variable
    // that may not be used is ignored with a warning.
    static AuthEndpoints resolve(const QString &projectId, bool allowEmulators);
    // Whether this build allows emulators for any project (VELMORIN_ALLOW_EMULATORS).
    static bool buildAllowsEmulators();
};

// The tokens of a sign-in.
struct AuthTokens
{
    QString idToken;
    QString refreshToken;
    qint64 expiresInSeconds = 0;
};

// The answer of a sign-in or sign-up.
struct SignInResponse
{
    QString localId;
    AuthTokens tokens;
};

// An account as the lookup reports it.
struct AccountInfo
{
    QString localId;
    std::optional<QString> email;
    std::optional<QString> displayName;
    QStringList providerIds;
};

// A client of the Firebase Authentication REST API for one project (its web API key). Every call
// throws engine::PlatformError with the Firebase SDK's codes and messages (see auth_errors.h);
// a request that gets no answer fails with "network-request-failed" (also after 30 s without progress).
// Secrets (passwords, tokens) are never logged. UI thread only; the network manager outlives the client.
class AuthRestClient
{
public:
    AuthRestClient(QNetworkAccessManager *network, AuthEndpoints endpoints, QString apiKey);

    QCoro::Task<SignInResponse> signUp(QString email, QString password);
    QCoro::Task<SignInResponse> signInWithPassword(QString email, QString password);
    // Sign-in with an identity provider's credential (Google: its id token and access token). With a
    // current idToken the provider is linked to that user.
    QCoro::Task<SignInResponse> signInWithIdp(QString providerId, QString idToken, QString accessToken,
                                              QString currentIdToken = {});
    QCoro::Task<AccountInfo> lookup(QString idToken);
    QCoro::Task<> sendPasswordResetEmail(QString email);
    QCoro::Task<> deleteAccount(QString idToken);
    // Exchanges a refresh token for fresh tokens (the refresh token may change).
    QCoro::Task<AuthTokens> refresh(QString refreshToken);

    const AuthEndpoints &endpoints() const { return m_endpoints; }

private:
    QCoro::Task<QJsonObject> postJson(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> postForm(QString url, QByteArray form);

    QNetworkAccessManager *m_network;
    AuthEndpoints m_endpoints;
    QString m_apiKey;
};

} // namespace velmorin::plugins
