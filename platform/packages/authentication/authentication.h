#pragma once

#include "auth_exception.h"
#include "auth_user.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::engine {
class Messenger;
}

namespace velmorin::packages {

// The authentication-state stream: an event when a user signs in and when the user signs out
// (none for token or profile changes), delivered on the UI thread.
class AuthUserChanges : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed(const std::optional<velmorin::packages::AuthUser> &user);
};

// The app's client of the authentication channel "velmorin/authentication": one per messenger (a
// child of it). It keeps a synchronous mirror of the signed-in user: set from the state events,
// from every sign-in's answer before that sign-in completes, and from the user restored during
// AppCore::initializeApp. Every call fails with AuthException (the SDK's code and message).
// UI thread only.
class Authentication : public QObject
{
    Q_OBJECT
public:
    // The client of the messenger's default app; without one, of the binding's messenger.
    static Authentication *instance(engine::Messenger *messenger = nullptr);

    // The signed-in user, or none; synchronous.
    const std::optional<AuthUser> &currentUser() const { return m_currentUser; }
    AuthUserChanges *userChanges() const { return m_stream; }

    // Each completes with the signed-in user, or none when the answer carries no user.
    QCoro::Task<std::optional<AuthUser>> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<std::optional<AuthUser>> createUserWithEmailAndPassword(QString email, QString password);
    // Sign-in with a Google credential made from the account's access token and id token.
    QCoro::Task<std::optional<AuthUser>> signInWithGoogleCredential(QString accessToken, QString idToken);
    QCoro::Task<> signOut();
    QCoro::Task<> sendPasswordResetEmail(QString email);
    // Deletes the signed-in user; does nothing when nobody is signed in.
    QCoro::Task<> deleteCurrentUser();
    // The signed-in user's id token (refreshed when it is about to expire), or none.
    QCoro::Task<std::optional<QString>> idToken(bool forceRefresh = false);

private:
    explicit Authentication(engine::Messenger *messenger);
    QCoro::Task<QVariant> call(QString method, QVariantMap arguments);
    QCoro::Task<std::optional<AuthUser>> signIn(QString method, QVariantMap arguments);
    void adoptAppConstants();
    void setCurrentUser(std::optional<AuthUser> user, bool announce);

    engine::Messenger *m_messenger;
    AuthUserChanges *m_stream;
    std::optional<AuthUser> m_currentUser;
};

} // namespace velmorin::packages
