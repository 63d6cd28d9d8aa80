/*
 * Forwards the app's sign-in, account and sign-out operations to one shared authentication
 * instance, and adds Google sign-in as a two-step flow. First an interactive account pick yields
 * tokens, then those tokens are exchanged for a sign-in to the service. Each Google operation
 * builds its own GoogleSignIn object from a fresh config, so no Google state is kept between
 * calls. Every read of the user goes to the service at the time of the call.
 */
#include "app/auth_service.h"

#include "platform/components/google_sign_in/google_sign_in.h"
#include "platform/engine/platform_error.h"

#include "velmorin/settings.h"

namespace velmorin::app {

namespace {

// Built afresh for each Google operation: the standard sign-in, no extra scopes, no hosted domain,
// no client id of its own; the sign-in asks for an id token for the OAuth client of the project.
components::GoogleSignInConfig googleSignInConfig()
{
    components::GoogleSignInConfig config;
    config.serverClientId = QString::fromUtf8(settings::googleClientId);
    return config;
}

components::GoogleSignInConfig googleSignOutConfig()
{
    // Sign-out uses a default-constructed config, with no server client id set.
    return {};
}

} // namespace

packages::Authentication &AuthService::auth()
{
    // The function-local static is set once, on the first call; later calls return the same
    // instance without asking for it again.
    static packages::Authentication *instance = packages::Authentication::instance();
    return *instance;
}

std::optional<AuthUser> AuthService::currentUser()
{
    return auth().currentUser();
}

AuthUserChanges *AuthService::userChanges()
{
    return auth().userChanges();
}

QCoro::Task<std::optional<AuthUser>> AuthService::signInWithEmail(QString email, QString password)
{
    co_return co_await auth().signInWithEmailAndPassword(std::move(email), std::move(password));
}

QCoro::Task<std::optional<AuthUser>> AuthService::createUserWithEmail(QString email, QString password)
{
    co_return co_await auth().createUserWithEmailAndPassword(std::move(email), std::move(password));
}

QCoro::Task<std::optional<AuthUser>> AuthService::signInWithGoogle()
{
    components::GoogleSignIn google(googleSignInConfig());
    std::optional<components::GoogleSignInAccount> account;
    try {
        account = co_await google.signIn();
    } catch (const engine::PlatformError &error) {
        // Only a cancellation is absorbed: the account stays empty and the function returns none
        // below, while every other platform error goes to the caller.
        if (error.code() != QLatin1String("sign_in_canceled"))
            throw;
    }
    if (!account)
        co_return std::nullopt;
    // Tokens are fetched only after a successful pick, and both the access token and the id token
    // go to the service.
    const components::GoogleSignInAuthentication tokens = co_await account->authentication();
    co_return co_await auth().signInWithGoogleCredential(tokens.accessToken, tokens.idToken);
}

QCoro::Task<> AuthService::signOut()
{
    components::GoogleSignIn google(googleSignOutConfig());
    co_await google.signOut();
    co_await auth().signOut();
}

QCoro::Task<> AuthService::sendPasswordReset()
{
    const std::optional<AuthUser> user = auth().currentUser();
    // A missing e-mail and an empty one both become an empty string, so the one check below covers
    // both cases.
    const QString email = user && user->email ? *user->email : QString();
    if (email.isEmpty())
        throw PlainError(QStringLiteral("Não há e-mail associado a esta conta."));
    co_await auth().sendPasswordResetEmail(email);
}

QCoro::Task<> AuthService::deleteAccount()
{
    // With nobody signed in this returns without calling the service.
    if (!auth().currentUser())
        co_return;
    co_await auth().deleteCurrentUser();
}

bool AuthService::isPasswordUser()
{
    const std::optional<AuthUser> user = auth().currentUser();
    // The user counts when any one of its provider ids is "password", even if other providers are
    // linked too.
    return user && user->providerIds.contains(QLatin1String("password"));
}

} // namespace velmorin::app
