#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace velmorin::components {

// How a Google sign-in is asked for. The desktop flow uses the server client id (the OAuth client
// for which the id token is issued), else the client id, else the build setting.
struct GoogleSignInConfig
{
    QStringList scopes; // beyond "openid email profile"
    std::optional<QString> hostedDomain;
    std::optional<QString> clientId;
    std::optional<QString> serverClientId;
    bool forceCodeForRefreshToken = false;
};

// The tokens of a signed-in Google account.
struct GoogleSignInAuthentication
{
    QString accessToken;
    QString idToken;
};

// A signed-in Google account, as its id token describes it.
struct GoogleSignInAccount
{
    QString id;
    QString email;
    std::optional<QString> displayName;
    GoogleSignInAuthentication tokens;

    // The account's access token and id token.
    QCoro::Task<GoogleSignInAuthentication> authentication() const;
};

// The OAuth 2.0 client of the desktop flow: endpoints, client id and (installed-app) client secret.
struct GoogleOAuthClient
{
    QString clientId;
    QString clientSecret;
    QUrl authUri;
    QUrl tokenUri;

    static GoogleOAuthClient fromBuildSettings();
};

// Google sign-in on the desktop: the OAuth 2.0 authorisation-code flow for installed apps with a
// loopback redirect (http://127.0.0.1:PORT/), PKCE (S256) and a checked state value. The system
// browser shows the consent page while a small dialog lets the user cancel; a sign-in whose browser
// has not come back within the time limit ends as a cancel. Failures are
// engine::PlatformError with the codes "sign_in_failed" and "network_error". UI thread only.
class GoogleSignIn
{
public:
    explicit GoogleSignIn(GoogleSignInConfig config = {});

    // How long a sign-in waits for the browser to come back with the user's answer.
    static constexpr std::chrono::milliseconds defaultTimeLimit = std::chrono::minutes(5);
    // Replaces that limit for the sign-ins started from now on (tests); zero or less restores the
    // default. Process-wide.
    static void setTimeLimit(std::chrono::milliseconds limit);

    // The signed-in account, or none when the user cancelled (the dialog's button, closing the
    // dialog, or refusing consent: the redirect's "access_denied") or the time limit passed first.
    QCoro::Task<std::optional<GoogleSignInAccount>> signIn();
    // Forgets the signed-in account; succeeds when there is none.
    QCoro::Task<> signOut();

    // The account of the last sign-in of this process, or none.
    static std::optional<GoogleSignInAccount> currentAccount();

    // Opens the consent page; returns false when it could not. The default opens the system browser.
    using UrlOpener = std::function<bool(const QUrl &url)>;
    static void setUrlOpener(UrlOpener opener);
    // Replaces the build settings' OAuth client (none: back to the settings).
    static void setOAuthClient(std::optional<GoogleOAuthClient> client);

private:
    GoogleSignInConfig m_config;
};

} // namespace velmorin::components
