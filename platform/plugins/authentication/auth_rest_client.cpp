/*
 * Sends the Firebase Authentication REST calls and turns their answers into typed results or
 * thrown PlatformErrors. AuthEndpoints::resolve picks the service bases, from the emulator
 * variable or from the build settings. AuthRestClient builds each identity toolkit call with
 * postJson and the token refresh with postForm. Both add the API key, refuse redirects, await the
 * reply and hand it to readAnswer, which turns status, parse state and error body into either a
 * JSON object or a mapped error. Each public method then only picks fields out of a successful
 * answer and checks the few that must be present.
 */
#include "auth_rest_client.h"

#include "auth_errors.h"
#include "platform/engine/emulator_access.h"
#include "platform/engine/resume_later.h"
#include "velmorin/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <initializer_list>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcAuthEndpoints, "velmorin.authentication.endpoints")

namespace velmorin::plugins {

namespace {

// Given to setTransferTimeout, so a transfer with no progress for 30 s is aborted. The reply then
// has no HTTP status, and readAnswer reports it as network-request-failed.
constexpr int transferTimeoutMs = 30000;

// expiresIn arrives as a decimal string, so "3600" becomes 3600, while a missing or non-numeric
// value becomes 0. A missing id or token is reported as the INVALID_RESPONSE server error, so no
// half-empty response is returned.
SignInResponse signInResponseFrom(const QJsonObject &json)
{
    SignInResponse response;
    response.localId = json.value(QLatin1String("localId")).toString();
    response.tokens.idToken = json.value(QLatin1String("idToken")).toString();
    response.tokens.refreshToken = json.value(QLatin1String("refreshToken")).toString();
    response.tokens.expiresInSeconds = json.value(QLatin1String("expiresIn")).toString().toLongLong();
    if (response.localId.isEmpty() || response.tokens.idToken.isEmpty() || response.tokens.refreshToken.isEmpty())
        throw authErrorFromServer(QStringLiteral("INVALID_RESPONSE"));
    return response;
}

// Tells an absent or non-string field (nullopt) apart from an empty string, so an account without
// an email is not reported as one whose email is "".
std::optional<QString> optionalText(const QJsonObject &json, QLatin1String key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Reads an answer: the JSON body on success, the mapped failure otherwise. The identity toolkit
// also reports some failures with status 200 and an "errorMessage" field.
QJsonObject readAnswer(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!status.isValid()) // no HTTP answer at all: refused, unreachable, timed out, cancelled
        throw networkRequestFailed();
    const int code = status.toInt();
    // Redirects reach this point as a status because postJson and postForm set
    // ManualRedirectPolicy, and they are reported rather than followed.
    if (code >= 300 && code < 400)
        throw redirectRefused(code);
    const QJsonObject json = document.object();
    // A 2xx counts as success only when the body parses. A 200 with an unparsable body falls
    // through with an empty object, finds no error text, and fails as "HTTP_200".
    if (code >= 200 && code < 300 && parseError.error == QJsonParseError::NoError) {
        if (json.contains(QLatin1String("errorMessage")))
            throw authErrorFromServer(json.value(QLatin1String("errorMessage")).toString());
        // An answer flagged needConfirmation is not handed back as a success; it becomes the
        // NEED_CONFIRMATION server error, so the caller never receives its fields.
        if (json.value(QLatin1String("needConfirmation")).toBool())
            throw authErrorFromServer(QStringLiteral("NEED_CONFIRMATION"));
        return json;
    }
    // Error bodies come in two shapes: an object whose message holds the server text, or a plain
    // string under error. The object form wins. When neither yields text, for example a 503 with
    // an HTML body, the message is "HTTP_503".
    const QJsonObject error = json.value(QLatin1String("error")).toObject();
    QString message = error.value(QLatin1String("message")).toString();
    if (message.isEmpty() && json.value(QLatin1String("error")).isString())
        message = json.value(QLatin1String("error")).toString(); // the secure token service's short form
    if (message.isEmpty())
        message = QStringLiteral("HTTP_%1").arg(code);
    throw authErrorFromServer(message);
}

QString emulatorHost()
{
    QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST").trimmed();
    if (host.startsWith(QLatin1String("http://")))
        host = host.mid(7);
    while (host.endsWith(u'/'))
        host.chop(1);
    return host;
}

// application/x-www-form-urlencoded, every byte outside the unreserved set percent-encoded (QUrlQuery
// would leave "+" alone, which a server reads as a blank).
QByteArray formEncode(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[key, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // toPercentEncoding leaves only letters, digits and - . _ ~ unescaped, so "a+b c" becomes
        // "a%2Bb%20c". Pairs are joined by & in the given order, with no trailing separator.
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QUrl withApiKey(const QString &address, const QString &apiKey)
{
    // setQuery replaces any query already present in address, so the key ends up as the only query
    // parameter.
    QUrl url(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(apiKey)));
    url.setQuery(query);
    return url;
}

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

bool AuthEndpoints::buildAllowsEmulators()
{
    return settings::allowEmulators;
}

AuthEndpoints AuthEndpoints::resolve(const QString &projectId, bool allowEmulators)
{
    const QString host = emulatorHost();
    if (!host.isEmpty() && !engine::mayUseEmulator(projectId, host, allowEmulators)) {
        qCWarning(lcAuthEndpoints).noquote()
            << "FIREBASE_AUTH_EMULATOR_HOST ignored: an emulator is used only on this machine (localhost, "
               "127.0.0.0/8, ::1) and only for a demo- project or a build with VELMORIN_ALLOW_EMULATORS";
    } else if (!host.isEmpty()) {
        return {QStringLiteral("http://%1/identitytoolkit.googleapis.com").arg(host),
                QStringLiteral("http://%1/securetoken.googleapis.com").arg(host)};
    }
    return {withoutTrailingSlash(QString::fromUtf8(settings::authEndpoint)),
            withoutTrailingSlash(QString::fromUtf8(settings::tokenEndpoint))};
}

// Keeps the network manager only as a pointer; the client does not own it.
AuthRestClient::AuthRestClient(QNetworkAccessManager *network, AuthEndpoints endpoints, QString apiKey)
    : m_network(network)
    , m_endpoints(std::move(endpoints))
    , m_apiKey(std::move(apiKey))
{
}

// Posts compact JSON to identityToolkit + "/v1/" + path with ?key=apiKey. For example,
// "accounts:lookup" goes to .../v1/accounts:lookup. The call resumes once the reply finishes by
// answer, error or time-out, and readAnswer's throw fails the returned task with the mapped
// PlatformError.
QCoro::Task<QJsonObject> AuthRestClient::postJson(QString path, QJsonObject body)
{
    QNetworkRequest request(withApiKey(m_endpoints.identityToolkit + QStringLiteral("/v1/") + path, m_apiKey));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(transferTimeoutMs);
    // Every request carries a password, a token or the API key: a redirect is refused, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Released later: the transfer time-out emits finished from inside the reply's abort().
    const engine::LaterDeleted<QNetworkReply> reply(m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await engine::resumeAfter(reply.get(), &QNetworkReply::finished, reply->isFinished());
    co_return readAnswer(reply.get());
}

// Same steps as postJson, but it takes a full URL, because the secure token service has its own
// base, and it sends a body that is already form-encoded.
QCoro::Task<QJsonObject> AuthRestClient::postForm(QString url, QByteArray form)
{
    QNetworkRequest request(withApiKey(url, m_apiKey));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(transferTimeoutMs);
    // Every request carries a password, a token or the API key: a redirect is refused, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Released later: the transfer time-out emits finished from inside the reply's abort().
    const engine::LaterDeleted<QNetworkReply> reply(m_network->post(request, form));
    co_await engine::resumeAfter(reply.get(), &QNetworkReply::finished, reply->isFinished());
    co_return readAnswer(reply.get());
}

namespace {

// The request bodies are built outside the coroutines: GCC 12 miscompiles braced lists in
// coroutine bodies.
QJsonObject passwordBody(const QString &email, const QString &password)
{
    return QJsonObject{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("returnSecureToken"), true}};
}

// postBody is itself a form-encoded string nested in the JSON. It carries only the tokens that are
// non-empty, followed by providerId, so with just an access token it reads
// access_token=...&providerId=.... A non-empty currentIdToken adds the top-level idToken.
QJsonObject idpBody(const QString &providerId, const QString &idToken, const QString &accessToken,
                    const QString &currentIdToken)
{
    QList<std::pair<QString, QString>> fields;
    if (!idToken.isEmpty())
        fields.append({QStringLiteral("id_token"), idToken});
    if (!accessToken.isEmpty())
        fields.append({QStringLiteral("access_token"), accessToken});
    fields.append({QStringLiteral("providerId"), providerId});
    QJsonObject body{{QStringLiteral("postBody"), QString::fromLatin1(formEncode(fields))},
                     {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                     {QStringLiteral("returnIdpCredential"), true},
                     {QStringLiteral("returnSecureToken"), true}};
    if (!currentIdToken.isEmpty())
        body.insert(QStringLiteral("idToken"), currentIdToken);
    return body;
}

QJsonObject idTokenBody(const QString &idToken)
{
    return QJsonObject{{QStringLiteral("idToken"), idToken}};
}

QJsonObject passwordResetBody(const QString &email)
{
    return QJsonObject{{QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")},
                       {QStringLiteral("email"), email}};
}

// The token service takes the refresh grant as a form rather than JSON, so refresh sends this
// through postForm.
QByteArray refreshForm(const QString &refreshToken)
{
    return formEncode({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                       {QStringLiteral("refresh_token"), refreshToken}});
}

} // namespace

// Sign-up and password sign-in send the same body with returnSecureToken set, so the answer
// carries the tokens that signInResponseFrom requires.
QCoro::Task<SignInResponse> AuthRestClient::signUp(QString email, QString password)
{
    const QJsonObject json = co_await postJson(QStringLiteral("accounts:signUp"), passwordBody(email, password));
    co_return signInResponseFrom(json);
}

QCoro::Task<SignInResponse> AuthRestClient::signInWithPassword(QString email, QString password)
{
    const QJsonObject json =
        co_await postJson(QStringLiteral("accounts:signInWithPassword"), passwordBody(email, password));
    co_return signInResponseFrom(json);
}

QCoro::Task<SignInResponse> AuthRestClient::signInWithIdp(QString providerId, QString idToken, QString accessToken,
                                                          QString currentIdToken)
{
    // No currentIdToken is forwarded when the caller leaves it empty, so idpBody omits idToken and
    // the call is a plain sign-in.
    const QJsonObject json = co_await postJson(QStringLiteral("accounts:signInWithIdp"),
                                               idpBody(providerId, idToken, accessToken, currentIdToken));
    co_return signInResponseFrom(json);
}

// Only the first entry of users is read. An empty list fails as USER_NOT_FOUND and a disabled
// account fails as USER_DISABLED before any field is copied. localId may come back empty.
QCoro::Task<AccountInfo> AuthRestClient::lookup(QString idToken)
{
    const QJsonObject json = co_await postJson(QStringLiteral("accounts:lookup"), idTokenBody(idToken));
    const QJsonArray users = json.value(QLatin1String("users")).toArray();
    if (users.isEmpty())
        throw authErrorFromServer(QStringLiteral("USER_NOT_FOUND"));
    const QJsonObject user = users.first().toObject();
    if (user.value(QLatin1String("disabled")).toBool())
        throw authErrorFromServer(QStringLiteral("USER_DISABLED"));
    AccountInfo info;
    info.localId = user.value(QLatin1String("localId")).toString();
    info.email = optionalText(user, QLatin1String("email"));
    info.displayName = optionalText(user, QLatin1String("displayName"));
    const QJsonArray providers = user.value(QLatin1String("providerUserInfo")).toArray();
    // Provider ids are kept in first-seen order, and empty or repeated ids are dropped, so entries
    // a, b, a give [a, b].
    for (const QJsonValue &provider : providers) {
        const QString id = provider.toObject().value(QLatin1String("providerId")).toString();
        if (!id.isEmpty() && !info.providerIds.contains(id))
            info.providerIds.append(id);
    }
    co_return info;
}

QCoro::Task<> AuthRestClient::sendPasswordResetEmail(QString email)
{
    // The answer is discarded; only its failure matters.
    co_await postJson(QStringLiteral("accounts:sendOobCode"), passwordResetBody(email));
}

QCoro::Task<> AuthRestClient::deleteAccount(QString idToken)
{
    // Deletes the account that the id token belongs to; like sendPasswordResetEmail, it ignores
    // the answer's fields.
    co_await postJson(QStringLiteral("accounts:delete"), idTokenBody(idToken));
}

// The token service answers in snake_case (id_token, refresh_token, expires_in). Only id_token is
// required. An answer without refresh_token keeps the token that was sent, so the caller can store
// the result as it stands.
QCoro::Task<AuthTokens> AuthRestClient::refresh(QString refreshToken)
{
    const QJsonObject json =
        co_await postForm(m_endpoints.secureToken + QStringLiteral("/v1/token"), refreshForm(refreshToken));
    AuthTokens tokens;
    tokens.idToken = json.value(QLatin1String("id_token")).toString();
    tokens.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    tokens.expiresInSeconds = json.value(QLatin1String("expires_in")).toString().toLongLong();
    if (tokens.idToken.isEmpty())
        throw authErrorFromServer(QStringLiteral("INVALID_RESPONSE"));
    if (tokens.refreshToken.isEmpty())
        tokens.refreshToken = refreshToken;
    co_return tokens;
}

} // namespace velmorin::plugins
