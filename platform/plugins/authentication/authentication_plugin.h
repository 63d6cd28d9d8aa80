#pragma once

#include "auth_rest_client.h"
#include "platform/engine/engine.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The host exports this plugin's registration function under its own name.
#if defined(_WIN32)
#define AUTHENTICATION_PLUGIN_EXPORT __declspec(dllexport)
#else
#define AUTHENTICATION_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace velmorin::plugins {

class CredentialStore;

struct AuthenticationPluginOptions
{
    // The credential store's service name; the entry's key names the project.
    QString storeService = QStringLiteral("velmorinpdf");
    // How long the credential store may take to answer before it is given up for the run.
    int storeTimeoutMs = 3000;
    // Whether FIREBASE_AUTH_EMULATOR_HOST may point a project that is not a demo- project at an
    // emulator (on this machine only); the build's setting by default.
    bool allowEmulators = AuthEndpoints::buildAllowsEmulators();
};

// The authentication plugin: serves "velmorin/authentication" and sends the authentication-state
// events on "velmorin/authentication/state" (see authentication_channel.h). A client of the Firebase
// Authentication REST API for the default app of the core plugin (FirebaseAppState), which must be
// initialised first ("no-app" otherwise).
//
// The signed-in user's refresh token and record are kept in the system credential store (never a
// plain file) and restored when the default app is initialised; they are removed on sign-out and
// on deletion. Calls may overlap; each runs as its own task on the UI thread.
class AuthenticationPlugin : public QObject
{
    Q_OBJECT
public:
    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    static AuthenticationPlugin *install(engine::Messenger *messenger, AuthenticationPluginOptions options = {});

    ~AuthenticationPlugin() override;

private:
    struct Session
    {
        AccountInfo user;
        AuthTokens tokens;
        QDateTime expiresAt; // of tokens.idToken; invalid when there is none yet (restored session)
    };

    AuthenticationPlugin(engine::Messenger *messenger, AuthenticationPluginOptions options);

    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);
    QCoro::Task<> run(engine::ChannelCall call, engine::ChannelReply reply);
    QCoro::Task<QVariant> dispatch(const engine::ChannelCall &call);

    // The REST client and the credential store of the default app; throws "no-app" before it exists.
    void ensureApp();
    // Restores the stored session once; later calls wait for the first.
    QCoro::Task<> ensureRestored();
    QCoro::Task<> restore();

    QCoro::Task<QVariant> completeSignIn(SignInResponse response);
    QCoro::Task<QString> freshIdToken(bool forceRefresh);
    QCoro::Task<> endSession();
    QCoro::Task<> persist();
    // Sends the state event when the signed-in user (by uid) differs from the last one announced.
    void announceState();
    // A failure that means the session is no longer valid ends it, as the SDKs do.
    QCoro::Task<> endSessionIfInvalidated(const QString &code);

    QVariant currentUserValue() const;

    engine::Messenger *m_messenger;
    AuthenticationPluginOptions m_options;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<AuthRestClient> m_client;
    std::unique_ptr<CredentialStore> m_store;
    std::optional<QFuture<void>> m_restored;
    std::optional<Session> m_session;
    QString m_announcedUid;
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installAuthenticationPlugin(engine::Messenger *messenger, AuthenticationPluginOptions options = {});

} // namespace velmorin::plugins

extern "C" {
// Registers the plugin with the engine under the name "AuthenticationPlugin" (called by the host at start-up).
AUTHENTICATION_PLUGIN_EXPORT void AuthenticationPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
}
