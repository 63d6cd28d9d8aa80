#pragma once

#include "app/plain_error.h"
#include "platform/packages/authentication/auth_exception.h"
#include "platform/packages/authentication/auth_user.h"
#include "platform/packages/authentication/authentication.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::app {

using AuthUser = packages::AuthUser;
using AuthUserChanges = packages::AuthUserChanges;
using AuthException = packages::AuthException;

// The application's one gateway to Firebase Authentication and to Google sign-in; static
// operations only. It keeps no user data of its own: every read goes to the authentication
// service's current user. Failures of the service (AuthException) and of the Google sign-in
// (engine::PlatformError) reach the caller unchanged; nothing is caught, retried or shown.
// UI thread only; operations may overlap.
class AuthService
{
public:
    AuthService() = delete;

    // The signed-in user, or none; synchronous.
    static std::optional<AuthUser> currentUser();
    // The authentication-state stream: changed() when a user signs in and when the user signs out.
    static AuthUserChanges *userChanges();

    // E-mail and password are passed on unchanged (no trimming).
    static QCoro::Task<std::optional<AuthUser>> signInWithEmail(QString email, QString password);
    // Creates the account; the new user is signed in at once.
    static QCoro::Task<std::optional<AuthUser>> createUserWithEmail(QString email, QString password);
    // Interactive Google sign-in, then sign-in to the service with the Google credential; none when
    // the Google sign-in was cancelled (the service then gets no request).
    static QCoro::Task<std::optional<AuthUser>> signInWithGoogle();
    // Google sign-out, then sign-out from the service, for every user; a failure of the first
    // skips the second.
    static QCoro::Task<> signOut();
    // The password-reset e-mail to the current user's address; fails with PlainError "Não há
    // e-mail associado a esta conta." before any request when there is no (or an empty) address.
    static QCoro::Task<> sendPasswordReset();
    // Deletes the current user; nothing when nobody is signed in. A refusal with
    // "requires-recent-login" reaches the caller as that AuthException.
    static QCoro::Task<> deleteAccount();
    // Whether the current user has the sign-in provider "password"; false when nobody is signed in.
    static bool isPasswordUser();

private:
    // The authentication instance of the default cloud app, made at first use and kept.
    static packages::Authentication &auth();
};

} // namespace velmorin::app
