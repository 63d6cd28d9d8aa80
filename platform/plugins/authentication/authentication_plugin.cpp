/*
 * Serves the authentication channel: it keeps at most one signed-in session in memory, restores it
 * once from the credential store, and answers sign-in, sign-out, token and account calls through
 * AuthRestClient. install registers the channel handler and the plugin constants. handle filters
 * method names and starts run, which awaits dispatch and turns its result or exception into the
 * reply. Each dispatch first calls ensureApp, which builds the client and store from the default
 * app's options on first use, and then awaits ensureRestored, the single shared restore. A shared
 * alive flag lets coroutines that resume after destruction stop before touching members, and
 * announceState emits a state event only when the signed-in uid changes.
 */
#include "authentication_plugin.h"

#include "auth_errors.h"
#include "credential_store.h"
#include "platform/channels/app_core_channel.h"
#include "platform/channels/authentication_channel.h"
#include "platform/engine/platform_error.h"
#include "platform/plugins/app_core/app_core_plugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <exception>

Q_LOGGING_CATEGORY(lcAuthentication, "velmorin.authentication")

namespace velmorin::plugins {

namespace channel = authentication_channel;
using engine::ChannelCall;
using engine::ChannelReply;
using engine::PlatformError;

namespace {

// An id token this close to its expiry is refreshed before use.
constexpr qint64 refreshMarginSeconds = 5 * 60;
// Written into each stored session; restore removes a stored session whose version differs.
constexpr int storedFormatVersion = 1;

// An absent value becomes a null QVariant, so the channel sees null rather than an empty string.
QVariant optionalValue(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// The user shape on the channel. It is shared by currentUser, the sign-in results and the state
// events, all of which go through currentUserValue.
QVariantMap userMap(const AccountInfo &user)
{
    return {
        {channel::keyUid, user.localId},
        {channel::keyEmail, optionalValue(user.email)},
        {channel::keyDisplayName, optionalValue(user.displayName)},
        {channel::keyProviderIds, user.providerIds},
    };
}

std::optional<QString> optionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The error answered by the handler after destruction and thrown by checkAlive when a coroutine
// resumes too late.
PlatformError gone()
{
    return PlatformError(QStringLiteral("unavailable"), QStringLiteral("The authentication plugin is gone."));
}

// Each coroutine holds its own shared_ptr to the flag, which the destructor sets to false. The
// check therefore stays valid after the plugin is gone, and it is placed right after awaits that
// precede member access.
void checkAlive(const std::shared_ptr<bool> &alive)
{
    if (!*alive)
        throw gone();
}

// An absent key gives an invalid QVariant that cannot convert. Either that or a null value fails
// with the argument error naming the key.
QString requiredText(const QVariantMap &arguments, QLatin1StringView key)
{
    const QVariant value = arguments.value(key);
    if (!value.canConvert<QString>() || value.isNull())
        throw PlatformError(channel::errorArgument, QStringLiteral("Missing argument \"%1\".").arg(key));
    return value.toString();
}

// Maps are built outside coroutine bodies: GCC 12 miscompiles braced lists there.
QVariantMap single(QLatin1StringView key, const QVariant &value)
{
    QVariantMap map;
    map.insert(key, value);
    return map;
}

// Only the user and the refresh token are persisted; the id token and expiry are not. A restored
// session therefore has an invalid expiresAt, and its first freshIdToken refreshes.
QByteArray storedSession(const AccountInfo &account, const QString &refreshToken)
{
    QJsonArray providers;
    for (const QString &id : account.providerIds)
        providers.append(id);
    QJsonObject user{{QStringLiteral("uid"), account.localId}, {QStringLiteral("providerIds"), providers}};
    if (account.email)
        user.insert(QStringLiteral("email"), *account.email);
    if (account.displayName)
        user.insert(QStringLiteral("displayName"), *account.displayName);
    const QJsonObject json{{QStringLiteral("version"), storedFormatVersion},
                           {QStringLiteral("refreshToken"), refreshToken},
                           {QStringLiteral("user"), user}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// The only failure codes that end the session. Any other failure, such as network-request-failed,
// keeps the session for a later attempt.
bool invalidatesSession(const QString &code)
{
    return code == QLatin1String("user-disabled") || code == QLatin1String("user-token-expired")
        || code == QLatin1String("invalid-user-token") || code == QLatin1String("user-not-found");
}

} // namespace

// Parented to the messenger, so Qt deletes the plugin with it. The network manager is owned here
// and lent to the client as a pointer.
AuthenticationPlugin::AuthenticationPlugin(engine::Messenger *messenger, AuthenticationPluginOptions options)
    : QObject(messenger)
    , m_messenger(messenger)
    , m_options(std::move(options))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

AuthenticationPlugin::~AuthenticationPlugin()
{
    // Tasks still waiting resume while the members go; they see this and touch nothing.
    *m_alive = false;
}

// The handler and constants closures capture a QPointer and the alive flag rather than the plugin.
// A call that arrives after destruction is answered with the unavailable error.
AuthenticationPlugin *AuthenticationPlugin::install(engine::Messenger *messenger, AuthenticationPluginOptions options)
{
    auto *plugin = new AuthenticationPlugin(messenger, std::move(options));
    QPointer<AuthenticationPlugin> guard(plugin);
    std::shared_ptr<bool> alive = plugin->m_alive;
    messenger->setHandler(channel::channelName, [guard, alive](const ChannelCall &call, const ChannelReply &reply) {
        if (guard && *alive)
            guard->handle(call, reply);
        else
            reply.error(gone().code(), gone().message());
    });
    FirebaseAppState::of(messenger)->addPluginConstants(channel::channelName, [guard, alive]() {
        // The constants wait for the stored session first, so the first currentUser the app reads
        // reflects a restored sign-in. The pointer and flag are checked again after the await
        // because the plugin may be destroyed meanwhile.
        return [](QPointer<AuthenticationPlugin> target, std::shared_ptr<bool> targetAlive) -> QCoro::Task<QVariant> {
            if (!target || !*targetAlive)
                co_return QVariant();
            co_await target->ensureRestored();
            if (!target || !*targetAlive)
                co_return QVariant();
            co_return single(channel::keyCurrentUser, target->currentUserValue());
        }(guard, alive);
    });
    return plugin;
}

// Unknown methods are answered at once with notImplemented. Known ones start run, whose task is
// not kept, so handle returns before the call completes.
void AuthenticationPlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    static const QStringList known{
        channel::methodCurrentUser,        channel::methodSignInWithEmailAndPassword,
        channel::methodCreateUserWithEmailAndPassword, channel::methodSignInWithCredential,
        channel::methodSignOut,            channel::methodSendPasswordResetEmail,
        channel::methodDeleteUser,         channel::methodGetIdToken,
    };
    if (!known.contains(call.method)) {
        reply.notImplemented();
        return;
    }
    run(call, reply);
}

// Takes call and reply by value so they live for the whole coroutine. A PlatformError keeps its
// code, message and details. Any other exception is logged and becomes errorInternal with its
// text.
QCoro::Task<> AuthenticationPlugin::run(ChannelCall call, ChannelReply reply)
{
    try {
        const QVariant result = co_await dispatch(call);
        reply.success(result);
    } catch (const PlatformError &error) {
        reply.error(error.code(), error.message(), error.details());
    } catch (const std::exception &error) {
        qCWarning(lcAuthentication) << call.method << "failed:" << error.what();
        reply.error(channel::errorInternal, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QVariant> AuthenticationPlugin::dispatch(const ChannelCall &call)
{
    // A copy of the alive flag that outlives the plugin and is checked after the awaits that touch
    // members later.
    const std::shared_ptr<bool> alive = m_alive;
    const QVariantMap arguments = call.arguments.toMap();
    const QString method = call.method;

    // Every method, currentUser included, fails with errorNoApp until the default app exists, and
    // waits for the stored session to be read.
    ensureApp();
    co_await ensureRestored();
    checkAlive(alive);

    if (method == channel::methodCurrentUser)
        co_return currentUserValue();

    // Sign-up and sign-in differ only in the endpoint. Both end in completeSignIn, which looks up
    // the account, sets and announces the session, and stores it.
    if (method == channel::methodSignInWithEmailAndPassword || method == channel::methodCreateUserWithEmailAndPassword) {
        const QString email = requiredText(arguments, channel::keyEmail);
        const QString password = requiredText(arguments, channel::keyPassword);
        SignInResponse response;
        if (method == channel::methodSignInWithEmailAndPassword)
            response = co_await m_client->signInWithPassword(email, password);
        else
            response = co_await m_client->signUp(email, password);
        checkAlive(alive);
        const QVariant user = co_await completeSignIn(std::move(response));
        co_return single(channel::keyUser, user);
    }

    if (method == channel::methodSignInWithCredential) {
        const QString providerId = requiredText(arguments, channel::keyProviderId);
        // Only the Google provider is accepted. Either of its two tokens may be missing, but not
        // both; that case fails like the server's INVALID_IDP_RESPONSE.
        if (providerId != channel::providerGoogle)
            throw PlatformError(channel::errorArgument,
                                    QStringLiteral("Unsupported sign-in provider \"%1\".").arg(providerId));
        const QString idToken = arguments.value(channel::keyIdToken).toString();
        const QString accessToken = arguments.value(channel::keyAccessToken).toString();
        if (idToken.isEmpty() && accessToken.isEmpty())
            throw authErrorFromServer(QStringLiteral("INVALID_IDP_RESPONSE"));
        SignInResponse response = co_await m_client->signInWithIdp(providerId, idToken, accessToken);
        checkAlive(alive);
        const QVariant user = co_await completeSignIn(std::move(response));
        co_return single(channel::keyUser, user);
    }

    if (method == channel::methodSignOut) {
        // Runs even when nobody is signed in: announceState then emits nothing, and the store is
        // still cleared.
        co_await endSession();
        co_return QVariant();
    }

    if (method == channel::methodSendPasswordResetEmail) {
        const QString email = requiredText(arguments, channel::keyEmail);
        co_await m_client->sendPasswordResetEmail(email);
        co_return QVariant();
    }

    // Without a session this does nothing. The uid is kept so that a session replaced by another
    // sign-in during the request is not ended afterwards.
    if (method == channel::methodDeleteUser) {
        if (!m_session)
            co_return QVariant();
        const QString uid = m_session->user.localId;
        const QString idToken = co_await freshIdToken(false);
        checkAlive(alive);
        // The error is held and rethrown after the try because co_await is not allowed inside a
        // catch handler, and endSessionIfInvalidated must be awaited first.
        std::exception_ptr failure;
        QString failureCode;
        try {
            co_await m_client->deleteAccount(idToken);
        } catch (const PlatformError &error) {
            failure = std::current_exception();
            failureCode = error.code();
        }
        checkAlive(alive);
        // An invalidating failure, such as user-token-expired, ends the session before the error
        // reaches the caller; other failures leave the user signed in.
        if (failure) {
            co_await endSessionIfInvalidated(failureCode);
            std::rethrow_exception(failure);
        }
        if (m_session && m_session->user.localId == uid)
            co_await endSession();
        co_return QVariant();
    }

    // Returns null when signed out. forceRefresh bypasses the cached token.
    if (method == channel::methodGetIdToken) {
        if (!m_session)
            co_return QVariant();
        const QString token = co_await freshIdToken(arguments.value(channel::keyForceRefresh).toBool());
        co_return token;
    }

    throw PlatformError(QStringLiteral("unimplemented"), QStringLiteral("Method not implemented"));
}

// Builds the client and store once, on the first call after the default app exists. The store name
// embeds the project id, so sessions of different projects stay apart. Later changes to the app
// options are not picked up.
void AuthenticationPlugin::ensureApp()
{
    if (m_client)
        return;
    const auto &options = FirebaseAppState::of(m_messenger)->options();
    if (!options) {
        throw PlatformError(app_core_channel::errorNoApp,
                                QStringLiteral("No Firebase App '[DEFAULT]' has been created - call "
                                               "initializeApp() first."));
    }
    m_client = std::make_unique<AuthRestClient>(m_network.get(), AuthEndpoints::resolve(options->projectId, m_options.allowEmulators), options->apiKey);
    m_store = std::make_unique<CredentialStore>(m_options.storeService,
                                                QStringLiteral("authentication:%1").arg(options->projectId),
                                                m_options.storeTimeoutMs);
}

// m_restored is set before restore starts, so every call arriving while the store is read awaits
// the same future, and restore runs once per plugin. The detached coroutine shares the promise and
// finishes it.
QCoro::Task<> AuthenticationPlugin::ensureRestored()
{
    ensureApp();
    if (!m_restored) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_restored = promise->future();
        [](AuthenticationPlugin *plugin, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<> {
            co_await plugin->restore(); // never throws
            done->finish();
        }(this, promise);
    }
    const QFuture<void> restored = *m_restored;
    co_await restored;
}

// A failed read is only logged and leaves the user signed out. A stored session with another
// version, no refresh token or no uid is removed.
QCoro::Task<> AuthenticationPlugin::restore()
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QByteArray> stored;
    try {
        stored = co_await m_store->read();
    } catch (const std::exception &error) {
        qCWarning(lcAuthentication) << "reading the stored session failed:" << error.what();
    }
    if (!*alive || !stored)
        co_return;
    const QJsonObject json = QJsonDocument::fromJson(*stored).object();
    const QJsonObject user = json.value(QLatin1String("user")).toObject();
    Session session;
    session.tokens.refreshToken = json.value(QLatin1String("refreshToken")).toString();
    session.user.localId = user.value(QLatin1String("uid")).toString();
    session.user.email = optionalText(user.value(QLatin1String("email")));
    session.user.displayName = optionalText(user.value(QLatin1String("displayName")));
    const QJsonArray providers = user.value(QLatin1String("providerIds")).toArray();
    for (const QJsonValue &provider : providers)
        session.user.providerIds.append(provider.toString());
    if (json.value(QLatin1String("version")).toInt() != storedFormatVersion || session.tokens.refreshToken.isEmpty()
        || session.user.localId.isEmpty()) {
        qCWarning(lcAuthentication) << "the stored session is unreadable; it is removed";
        co_await m_store->remove();
        co_return;
    }
    if (m_session) // someone signed in while the store was read: that session wins
        co_return;
    // Setting m_announcedUid to the restored uid means the restored user is not announced as a
    // state change.
    m_session = std::move(session);
    m_announcedUid = m_session->user.localId;
}

// The session is set and announced before the store write, so a failing write fails the call but
// leaves the user signed in for this run. An expiresIn of 3600 gives an expiresAt one hour after
// the lookup finished.
QCoro::Task<QVariant> AuthenticationPlugin::completeSignIn(SignInResponse response)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The sign-in answers carry no provider list; the account's lookup does.
    AccountInfo user = co_await m_client->lookup(response.tokens.idToken);
    checkAlive(alive);
    if (user.localId.isEmpty())
        user.localId = response.localId;
    Session session;
    session.user = std::move(user);
    session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(response.tokens.expiresInSeconds);
    session.tokens = std::move(response.tokens);
    m_session = std::move(session);
    announceState();
    const QVariant result = currentUserValue();
    co_await persist();
    co_return result;
}

QCoro::Task<QString> AuthenticationPlugin::freshIdToken(bool forceRefresh)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_session)
        co_return QString();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With expiresAt at 10:00, a call at 9:54 (360 s left) returns the cached token, while one at
    // 9:56 (240 s left) refreshes.
    if (!forceRefresh && m_session->expiresAt.isValid() && now.secsTo(m_session->expiresAt) > refreshMarginSeconds)
        // A copy: QCoro 0.8 moves from an lvalue that is co_returned, which would empty the session's token.
        co_return QString(m_session->tokens.idToken);

    // Copied before the await because the session may be replaced or cleared while the refresh
    // runs.
    const QString uid = m_session->user.localId;
    const QString refreshToken = m_session->tokens.refreshToken;
    // Held outside the catch for the same reason as in deleteUser: endSessionIfInvalidated must be
    // awaited before rethrowing.
    std::exception_ptr failure;
    QString failureCode;
    AuthTokens tokens;
    try {
        tokens = co_await m_client->refresh(refreshToken);
    } catch (const PlatformError &error) {
        failure = std::current_exception();
        failureCode = error.code();
    }
    checkAlive(alive);
    if (failure) {
        co_await endSessionIfInvalidated(failureCode);
        std::rethrow_exception(failure);
    }
    if (!m_session || m_session->user.localId != uid) // signed out meanwhile
        co_return tokens.idToken;
    // The store is written only when the refresh token changed, since the id token and expiry are
    // not persisted.
    const bool refreshTokenChanged = tokens.refreshToken != m_session->tokens.refreshToken;
    m_session->expiresAt = QDateTime::currentDateTimeUtc().addSecs(tokens.expiresInSeconds);
    m_session->tokens = tokens;
    if (refreshTokenChanged)
        co_await persist();
    co_return tokens.idToken;
}

// Clears and announces before removing the stored copy, so the state event goes out even if the
// removal fails.
QCoro::Task<> AuthenticationPlugin::endSession()
{
    m_session.reset();
    announceState();
    co_await m_store->remove();
}

// Used after a failed token call: only codes accepted by invalidatesSession end the session, and
// only while one exists.
QCoro::Task<> AuthenticationPlugin::endSessionIfInvalidated(const QString &code)
{
    if (invalidatesSession(code) && m_session)
        co_await endSession();
}

// Writes the current user and refresh token; does nothing when signed out.
QCoro::Task<> AuthenticationPlugin::persist()
{
    if (!m_session)
        co_return;
    co_await m_store->write(storedSession(m_session->user, m_session->tokens.refreshToken));
}

// Compares uids, not sessions, so a refresh or a repeated sign-in as the same user emits nothing.
// Signing out gives an empty uid and a single event carrying null.
void AuthenticationPlugin::announceState()
{
    const QString uid = m_session ? m_session->user.localId : QString();
    if (uid == m_announcedUid)
        return;
    m_announcedUid = uid;
    // Nobody listening is no failure; the future is dropped.
    (void)m_messenger->invoke(channel::stateChannelName, channel::methodAuthStateChanged, currentUserValue());
}

QVariant AuthenticationPlugin::currentUserValue() const
{
    return m_session ? QVariant(userMap(m_session->user)) : QVariant();
}

void installAuthenticationPlugin(engine::Messenger *messenger, AuthenticationPluginOptions options)
{
    AuthenticationPlugin::install(messenger, std::move(options));
}

} // namespace velmorin::plugins

// Registrar entry point; it installs the plugin with the options' default value.
void AuthenticationPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    velmorin::plugins::AuthenticationPlugin::install(registrar->messenger());
}
