/*
 * Runs the desktop Google sign-in as one coroutine. signIn makes a PKCE verifier, its SHA-256
 * challenge and a random state, then starts a LoopbackRedirectServer and opens the consent URL
 * through the configured opener or the system browser. It then waits on a promise that is settled
 * by whichever comes first: the redirect, the time limit, or the dialog closing. A redirect's code
 * goes to exchangeCode, which posts it to the token endpoint, and the id token's claims fill the
 * account that becomes the current account. The opener, client override, time limit and last
 * account are process-wide statics reached through accessor functions.
 */
#include "google_sign_in.h"

#include "google_sign_in_dialog.h"
#include "loopback_redirect_server.h"
#include "platform/engine/platform_error.h"
#include "platform/engine/resume_later.h"
#include "velmorin/settings.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorofuture.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace velmorin::components {

using engine::PlatformError;

namespace {

// Milliseconds without transfer activity after which Qt aborts the token request.
constexpr int transferTimeoutMs = 30000;

// Empty by default, and signIn then falls back to QDesktopServices::openUrl; a function-local
// static is created on first use.
GoogleSignIn::UrlOpener &urlOpener()
{
    static GoogleSignIn::UrlOpener opener;
    return opener;
}

// When this is none, signIn reads the client from the build settings on every call.
std::optional<GoogleOAuthClient> &clientOverride()
{
    static std::optional<GoogleOAuthClient> client;
    return client;
}

// Read only when a sign-in starts its timer, so a change affects later sign-ins, not one already
// waiting.
std::chrono::milliseconds &timeLimit()
{
    static std::chrono::milliseconds limit = GoogleSignIn::defaultTimeLimit;
    return limit;
}

// Set only after a complete successful sign-in and cleared by signOut; a cancelled or failed
// sign-in leaves the previous account in place.
std::optional<GoogleSignInAccount> &signedInAccount()
{
    static std::optional<GoogleSignInAccount> account;
    return account;
}

// URL-safe alphabet without '=' padding: 32 random bytes become 43 characters, the shortest length
// PKCE allows for a verifier, and 24 bytes become 32.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Each byte is drawn on its own from the system generator; bounded(256) yields 0 to 255.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Every user-facing sign-in failure carries this one error code.
PlatformError signInFailed(const QString &message)
{
    return PlatformError(QStringLiteral("sign_in_failed"), message);
}

// Fields with empty values are dropped entirely, which is how optional parameters are left out.
// Keys and values are percent-encoded, so {a,1},{b,""},{c,"x y"} gives a=1&c=x%20y.
QByteArray formEncode(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[key, value] : fields) {
        if (value.isEmpty())
            continue;
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// The claims of a JWT (its middle part); the signature is for the identity service to check.
QJsonObject jwtClaims(const QString &token)
{
    // Latin-1 is enough for the dot-separated base64url text of a JWT; fewer than two parts yields
    // empty claims.
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() < 2)
        return {};
    // A decoding failure or JSON that is not an object both give an empty object, so the account's
    // id and email then come out empty instead of throwing.
    const auto decoded = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
    if (!decoded)
        return {};
    return QJsonDocument::fromJson(*decoded).object();
}

// The request texts are built outside the coroutines: GCC 12 miscompiles braced lists there.
QByteArray tokenRequestBody(const QString &code, const QString &clientId, const QString &clientSecret,
                            const QString &redirectUri, const QString &verifier)
{
    // Empty values drop out here too, so an empty client secret sends no client_secret field.
    return formEncode({{QStringLiteral("code"), code},
                       {QStringLiteral("client_id"), clientId},
                       {QStringLiteral("client_secret"), clientSecret},
                       {QStringLiteral("redirect_uri"), redirectUri},
                       {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                       {QStringLiteral("code_verifier"), verifier}});
}

QUrl consentUrl(const QUrl &authUri, const GoogleSignInConfig &config, const QString &clientId,
                const QString &redirectUri, const QString &challenge, const QString &state)
{
    // The three base scopes always come first; each config scope is appended once, duplicates
    // skipped, and the list is joined with spaces.
    QStringList scopes{QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")};
    for (const QString &scope : config.scopes) {
        if (!scopes.contains(scope))
            scopes.append(scope);
    }
    // hd and access_type are empty unless the config sets a hosted domain or
    // forceCodeForRefreshToken, and formEncode then leaves them out.
    const QByteArray parameters =
        formEncode({{QStringLiteral("client_id"), clientId},
                    {QStringLiteral("redirect_uri"), redirectUri},
                    {QStringLiteral("response_type"), QStringLiteral("code")},
                    {QStringLiteral("scope"), scopes.join(u' ')},
                    {QStringLiteral("code_challenge"), challenge},
                    {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                    {QStringLiteral("state"), state},
                    {QStringLiteral("prompt"), QStringLiteral("select_account")},
                    {QStringLiteral("hd"), config.hostedDomain.value_or(QString())},
                    {QStringLiteral("access_type"),
                     config.forceCodeForRefreshToken ? QStringLiteral("offline") : QString()}});
    QUrl consent = authUri;
    // Parameters already in the configured auth URI are kept and ours are appended after them;
    // StrictMode takes the text as already encoded, which formEncode guarantees.
    const QString existing = consent.query(QUrl::FullyEncoded);
    consent.setQuery(existing.isEmpty() ? QString::fromLatin1(parameters)
                                        : existing + u'&' + QString::fromLatin1(parameters),
                     QUrl::StrictMode);
    return consent;
}

// Defaults to a cancel, so the timer, the dialog and its destruction settle with a plain
// WaitOutcome{}; only the redirect sets cancelled to false.
struct WaitOutcome
{
    bool cancelled = true;
    AuthorizationRedirect redirect;
};

// Trades the authorization code and the PKCE verifier for tokens in one form POST; its by-value
// parameters live in the coroutine frame and stay valid across the await.
QCoro::Task<GoogleSignInAuthentication> exchangeCode(GoogleOAuthClient client, QString clientId, QString code,
                                                     QString verifier, QString redirectUri)
{
    // The manager and its reply are released later: the transfer time-out emits finished from inside
    // the reply's abort(), and the wait resumes from the event loop once that has returned.
    const engine::LaterDeleted<QNetworkAccessManager> network(new QNetworkAccessManager);
    QNetworkRequest request(client.tokenUri);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(transferTimeoutMs);
    // The body carries the authorization code and the client secret: a redirect is refused.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = tokenRequestBody(code, clientId, client.clientSecret, redirectUri, verifier);
    const engine::LaterDeleted<QNetworkReply> reply(network->post(request, body));
    co_await engine::resumeAfter(reply.get(), &QNetworkReply::finished, reply->isFinished());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP response arrived at all, for example no connection or an aborted
    // transfer, and this is reported as network_error rather than sign_in_failed.
    if (!status.isValid())
        throw PlatformError(QStringLiteral("network_error"),
                                QStringLiteral("Sem conexão com o serviço de login do Google."));
    // With ManualRedirectPolicy a 3xx answer comes back as the reply itself, so it is refused here
    // before the body is read.
    if (status.toInt() >= 300 && status.toInt() < 400) {
        throw signInFailed(QStringLiteral("O serviço de login do Google mandou o pedido para outro endereço (HTTP %1). "
                                          "Um pedido com o código de login não segue redirecionamentos.")
                               .arg(status.toInt()));
    }
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    // For any other non-2xx status the OAuth error fields are shown: a 400 with error
    // invalid_grant and no description gives "(invalid_grant)", and an empty body gives "(HTTP
    // 400)".
    if (status.toInt() < 200 || status.toInt() >= 300) {
        const QString error = json.value(QLatin1String("error")).toString();
        const QString description = json.value(QLatin1String("error_description")).toString();
        throw signInFailed(QStringLiteral("O Google recusou o login (%1%2).")
                               .arg(error.isEmpty() ? QStringLiteral("HTTP %1").arg(status.toInt()) : error,
                                    description.isEmpty() ? QString() : QStringLiteral(": ") + description));
    }
    GoogleSignInAuthentication tokens{json.value(QLatin1String("access_token")).toString(),
                                      json.value(QLatin1String("id_token")).toString()};
    // Both tokens are required; signIn reads the account's claims from the id token.
    if (tokens.idToken.isEmpty() || tokens.accessToken.isEmpty())
        throw signInFailed(QStringLiteral("A resposta do Google não trouxe os tokens da conta."));
    co_return tokens;
}

} // namespace

// Returns the stored tokens as they are; nothing is refreshed.
QCoro::Task<GoogleSignInAuthentication> GoogleSignInAccount::authentication() const
{
    co_return tokens;
}

// The values are compiled in; an empty client id or an invalid URI makes signIn fail as not
// configured.
GoogleOAuthClient GoogleOAuthClient::fromBuildSettings()
{
    return {QString::fromUtf8(settings::googleClientId), QString::fromUtf8(settings::googleClientSecret),
            QUrl(QString::fromUtf8(settings::googleAuthUri)), QUrl(QString::fromUtf8(settings::googleTokenUri))};
}

GoogleSignIn::GoogleSignIn(GoogleSignInConfig config)
    : m_config(std::move(config))
{
}

void GoogleSignIn::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

void GoogleSignIn::setTimeLimit(std::chrono::milliseconds limit)
{
    // A zero or negative limit restores the five-minute default instead of making the timer fire
    // at once.
    timeLimit() = limit > std::chrono::milliseconds::zero() ? limit : defaultTimeLimit;
}

void GoogleSignIn::setOAuthClient(std::optional<GoogleOAuthClient> client)
{
    clientOverride() = std::move(client);
}

std::optional<GoogleSignInAccount> GoogleSignIn::currentAccount()
{
    return signedInAccount();
}

QCoro::Task<> GoogleSignIn::signOut()
{
    // The desktop flow keeps no session of its own beyond the account of the last sign-in.
    signedInAccount().reset();
    co_return;
}

QCoro::Task<std::optional<GoogleSignInAccount>> GoogleSignIn::signIn()
{
    // value_or evaluates fromBuildSettings even when an override is set; the configuration check
    // below runs before any port is opened or browser launched.
    const GoogleOAuthClient client = clientOverride().value_or(GoogleOAuthClient::fromBuildSettings());
    const QString clientId = m_config.serverClientId.value_or(m_config.clientId.value_or(client.clientId));
    if (clientId.isEmpty() || !client.authUri.isValid() || !client.tokenUri.isValid())
        throw signInFailed(QStringLiteral("O login com o Google não está configurado."));

    // The challenge is the base64url SHA-256 of the verifier's characters, as S256 requires; the
    // state value is what the server checks on the redirect.
    const QString verifier = QString::fromLatin1(base64Url(randomBytes(32)));
    const QString challenge =
        QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
    const QString state = QString::fromLatin1(base64Url(randomBytes(24)));

    // The server is owned by the coroutine frame, so returning, throwing or destroying the
    // suspended frame deletes it together with its child timer and the connections that use it as
    // context.
    auto server = std::make_unique<LoopbackRedirectServer>(state);
    if (!server->listen())
        throw signInFailed(QStringLiteral("Não foi possível receber a resposta do Google neste computador."));
    const QString redirectUri = server->redirectUri().toString();

    const QUrl consent = consentUrl(client.authUri, m_config, clientId, redirectUri, challenge, state);

    // Wait for the redirect or for the dialog to be dismissed, whichever comes first.
    auto promise = std::make_shared<QPromise<WaitOutcome>>();
    // A shared flag lets only the first of redirect, timer and dialog settle the promise; later
    // signals are ignored instead of adding a second result.
    auto settled = std::make_shared<bool>(false);
    // The promise is started before its future is taken so the awaited future is already running.
    promise->start();
    const QFuture<WaitOutcome> outcome = promise->future();
    // settle holds shared pointers, so it stays usable in connections that may fire after this
    // frame is gone, such as the dialog's destroyed signal.
    auto settle = [promise, settled](WaitOutcome result) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(std::move(result));
        promise->finish();
    };
    QObject::connect(server.get(), &LoopbackRedirectServer::redirected, server.get(),
                     [settle](const AuthorizationRedirect &redirect) { settle(WaitOutcome{false, redirect}); });
    // A browser that never comes back (a closed tab, an abandoned page) ends the wait as a cancel.
    auto *limit = new QTimer(server.get());
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, server.get(), [settle] { settle(WaitOutcome{}); });
    // Single-shot, a child of the server, so it dies with the server when the coroutine ends.
    limit->start(timeLimit());
    // QPointer because the dialog may be destroyed elsewhere, for example together with its parent
    // window, while the coroutine waits.
    QPointer<GoogleSignInDialog> dialog = new GoogleSignInDialog(QApplication::activeWindow());
    // Kept after closing so the coroutine hides and deletes it itself; if it goes some other way,
    // its destroyed signal still settles the wait as a cancel.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(dialog, &QDialog::finished, dialog, [settle] { settle(WaitOutcome{}); });
    // This connection has no context object; it is dropped only when the dialog itself goes away.
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(WaitOutcome{}); });
    dialog->open();

    const UrlOpener &opener = urlOpener();
    // A set opener replaces the browser; either path returns false when nothing could be opened.
    const bool opened = opener ? opener(consent) : QDesktopServices::openUrl(consent);
    if (!opened) {
        // Deleting the dialog emits destroyed and settles the promise as a cancel; the throw then
        // ends the coroutine before the future is awaited.
        delete dialog.data();
        throw signInFailed(QStringLiteral("Não foi possível abrir o navegador."));
    }

    // Once the outcome is known, close() stops accepting new connections.
    const WaitOutcome result = co_await outcome;
    server->close();
    if (dialog) {
        // Drops the dialog's finished and destroyed connections before it is hidden and deleted;
        // settle would ignore them now anyway.
        dialog->disconnect();
        dialog->hide();
        dialog->deleteLater();
    }
    // Refusing consent is handled like pressing Cancel; any other redirect error is a failure.
    if (result.cancelled || result.redirect.error == QLatin1String("access_denied"))
        co_return std::nullopt;
    if (!result.redirect.error.isEmpty()) {
        throw signInFailed(QStringLiteral("O Google recusou o login (%1%2).")
                               .arg(result.redirect.error,
                                    result.redirect.errorDescription.isEmpty()
                                        ? QString()
                                        : QStringLiteral(": ") + result.redirect.errorDescription));
    }

    // A failure in the exchange propagates and leaves the current account unchanged.
    const GoogleSignInAuthentication tokens =
        co_await exchangeCode(client, clientId, result.redirect.code, verifier, redirectUri);
    const QJsonObject claims = jwtClaims(tokens.idToken);
    GoogleSignInAccount account;
    account.id = claims.value(QLatin1String("sub")).toString();
    account.email = claims.value(QLatin1String("email")).toString();
    // displayName stays unset unless the claims carry name as a string; id and email may be empty
    // strings.
    if (claims.value(QLatin1String("name")).isString())
        account.displayName = claims.value(QLatin1String("name")).toString();
    account.tokens = tokens;
    signedInAccount() = account;
    co_return account;
}

} // namespace velmorin::components
