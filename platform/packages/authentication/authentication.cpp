/*
 * Keeps one authentication client per messenger and mirrors the signed-in user. A handler on the
 * state channel updates the mirror and announces it on the change stream. The user restored at app
 * initialisation is adopted without an event. Each call goes through call(), which turns
 * PlatformError into AuthException. Sign-ins update the mirror silently, while sign-out and
 * deletion announce an empty user only when one is still held.
 */
#include "authentication.h"

#include "platform/channels/authentication_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/packages/app_core/app_core.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace velmorin::packages {

namespace channel = authentication_channel;

Authentication::Authentication(engine::Messenger *messenger)
    : QObject(messenger)
    , m_messenger(messenger)
    , m_stream(new AuthUserChanges(this))
{
    // Registers the optional user with Qt's meta-type system, which queued connections of
    // changed() need.
    qRegisterMetaType<std::optional<AuthUser>>();
    // The handler lives in the messenger, which can outlive this client; once the client is gone,
    // state events are answered as not implemented.
    QPointer<Authentication> guard(this);
    messenger->setHandler(channel::stateChannelName,
                          [guard](const engine::ChannelCall &event, const engine::ChannelReply &reply) {
                              if (guard && event.method == channel::methodAuthStateChanged) {
                                  // A state event is a real change, so it is announced.
                                  guard->setCurrentUser(AuthUser::fromValue(event.arguments), true);
                                  reply.success();
                                  return;
                              }
                              reply.notImplemented();
                          });
    AppCore *app = AppCore::instance(messenger);
    // Both connects and checks, because an app initialised before this client existed emits no
    // further initialized().
    connect(app, &AppCore::initialized, this, &Authentication::adoptAppConstants);
    if (app->isInitialized())
        adoptAppConstants();
}

Authentication *Authentication::instance(engine::Messenger *messenger)
{
    if (!messenger)
        messenger = engine::Binding::messenger();
    if (auto *auth = messenger->findChild<Authentication *>(QString(), Qt::FindDirectChildrenOnly))
        return auth;
    return new Authentication(messenger);
}

void Authentication::adoptAppConstants()
{
    // Absent constants, or constants without a current user, give none and clear the mirror;
    // nothing is announced.
    const QVariant constants = AppCore::instance(m_messenger)->pluginConstants(channel::channelName);
    setCurrentUser(AuthUser::fromValue(constants.toMap().value(channel::keyCurrentUser)), false);
}

void Authentication::setCurrentUser(std::optional<AuthUser> user, bool announce)
{
    m_currentUser = std::move(user);
    if (announce)
        emit m_stream->changed(m_currentUser);
}

QCoro::Task<QVariant> Authentication::call(QString method, QVariantMap arguments)
{
    QFuture<QVariant> reply = m_messenger->invoke(channel::channelName, method, arguments);
    QVariant result;
    try {
        result = co_await reply;
    } catch (const engine::PlatformError &error) {
        throw AuthException(error.code(), error.message());
    }
    co_return result;
}

QCoro::Task<std::optional<AuthUser>> Authentication::signIn(QString method, QVariantMap arguments)
{
    // This client can be destroyed while the call is pending; the user is still returned to the
    // caller.
    QPointer<Authentication> self(this);
    const QVariant result = co_await call(std::move(method), std::move(arguments));
    // An answer without a user gives none and leaves the mirror as it was.
    std::optional<AuthUser> user = AuthUser::fromValue(result.toMap().value(channel::keyUser));
    // The state event (sent only when the user changes) came first; the answer is the newest record.
    if (self && user)
        self->setCurrentUser(user, false);
    co_return user;
}

QCoro::Task<std::optional<AuthUser>> Authentication::signInWithEmailAndPassword(QString email, QString password)
{
    return signIn(channel::methodSignInWithEmailAndPassword,
                  {{channel::keyEmail, email}, {channel::keyPassword, password}});
}

QCoro::Task<std::optional<AuthUser>> Authentication::createUserWithEmailAndPassword(QString email, QString password)
{
    return signIn(channel::methodCreateUserWithEmailAndPassword,
                  {{channel::keyEmail, email}, {channel::keyPassword, password}});
}

QCoro::Task<std::optional<AuthUser>> Authentication::signInWithGoogleCredential(QString accessToken, QString idToken)
{
    return signIn(channel::methodSignInWithCredential, {{channel::keyProviderId, QString(channel::providerGoogle)},
                                                        {channel::keyIdToken, idToken},
                                                        {channel::keyAccessToken, accessToken}});
}

QCoro::Task<> Authentication::signOut()
{
    // Announces an empty user only if the mirror still holds one, so a state event that already
    // cleared it is not repeated.
    QPointer<Authentication> self(this);
    co_await call(channel::methodSignOut, QVariantMap());
    if (self && self->m_currentUser) // normally the state event did this already
        self->setCurrentUser(std::nullopt, true);
}

QCoro::Task<> Authentication::sendPasswordResetEmail(QString email)
{
    // No braced lists in coroutine bodies: GCC 12 miscompiles their backing arrays.
    QVariantMap arguments;
    arguments.insert(channel::keyEmail, email);
    co_await call(channel::methodSendPasswordResetEmail, arguments);
}

QCoro::Task<> Authentication::deleteCurrentUser()
{
    // As in signOut(), the change is announced only when the mirror still holds a user.
    QPointer<Authentication> self(this);
    co_await call(channel::methodDeleteUser, QVariantMap());
    if (self && self->m_currentUser)
        self->setCurrentUser(std::nullopt, true);
}

QCoro::Task<std::optional<QString>> Authentication::idToken(bool forceRefresh)
{
    QVariantMap arguments;
    arguments.insert(channel::keyForceRefresh, forceRefresh);
    const QVariant token = co_await call(channel::methodGetIdToken, arguments);
    // A null reply gives none; any other value is converted to text.
    if (token.isNull())
        co_return std::nullopt;
    co_return token.toString();
}

} // namespace velmorin::packages
