/*
 * Turns an error message from the sign-in service into an engine::PlatformError, looking up the
 * server's code in a fixed table of client codes and messages. A server detail after the code is
 * appended to the table's message; an unknown code becomes an internal error that quotes the whole
 * server message. Two further builders make the errors for a failed network request and for a
 * redirect that was not followed, both under the network-request-failed code so a client handles
 * them alike.
 */
#include "auth_errors.h"

#include "platform/channels/authentication_channel.h"

#include <QHash>

namespace velmorin::plugins {

namespace {

// The code and message a client receives for one server code.
struct SdkError
{
    QString code;
    QString message;
};

// Built once on the first call, under the language's guarantee for static initialisation, and
// shared by every later lookup.
const QHash<QString, SdkError> &serverErrors()
{
    static const QHash<QString, SdkError> map = [] {
        // Entries named once so that aliased server codes give identical code and message, such as
        // EMAIL_NOT_FOUND and USER_NOT_FOUND both giving user-not-found.
        const SdkError invalidCredential{QStringLiteral("invalid-credential"),
                                         QStringLiteral("The supplied auth credential is incorrect, malformed "
                                                        "or has expired.")};
        const SdkError userNotFound{QStringLiteral("user-not-found"),
                                    QStringLiteral("There is no user record corresponding to this identifier. "
                                                   "The user may have been deleted.")};
        const SdkError tooManyRequests{QStringLiteral("too-many-requests"),
                                       QStringLiteral("We have blocked all requests from this device due to "
                                                      "unusual activity. Try again later.")};
        const SdkError operationNotAllowed{QStringLiteral("operation-not-allowed"),
                                           QStringLiteral("The given sign-in provider is disabled for this "
                                                          "Firebase project.")};
        const SdkError invalidUserToken{QStringLiteral("invalid-user-token"),
                                        QStringLiteral("This user's credential isn't valid for this project. "
                                                       "The user must sign in again.")};
        // Keys are matched exactly and case-sensitively against the trimmed code part of the
        // server message.
        return QHash<QString, SdkError>{
            {QStringLiteral("EMAIL_EXISTS"),
             {QStringLiteral("email-already-in-use"),
              QStringLiteral("The email address is already in use by another account.")}},
            {QStringLiteral("INVALID_PASSWORD"),
             {QStringLiteral("wrong-password"),
              QStringLiteral("The password is invalid or the user does not have a password.")}},
            {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), invalidCredential},
            {QStringLiteral("INVALID_IDP_RESPONSE"), invalidCredential},
            {QStringLiteral("INVALID_PENDING_TOKEN"), invalidCredential},
            {QStringLiteral("EMAIL_NOT_FOUND"), userNotFound},
            {QStringLiteral("USER_NOT_FOUND"), userNotFound},
            {QStringLiteral("USER_DISABLED"),
             {QStringLiteral("user-disabled"),
              QStringLiteral("The user account has been disabled by an administrator.")}},
            {QStringLiteral("WEAK_PASSWORD"),
             {QStringLiteral("weak-password"), QStringLiteral("The given password is invalid.")}},
            {QStringLiteral("INVALID_EMAIL"),
             {QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted.")}},
            {QStringLiteral("MISSING_EMAIL"),
             {QStringLiteral("missing-email"), QStringLiteral("An email address must be provided.")}},
            {QStringLiteral("MISSING_PASSWORD"),
             {QStringLiteral("missing-password"), QStringLiteral("A password must be provided.")}},
            {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), tooManyRequests},
            {QStringLiteral("RESET_PASSWORD_EXCEED_LIMIT"), tooManyRequests},
            {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"),
             {QStringLiteral("requires-recent-login"),
              QStringLiteral("This operation is sensitive and requires recent authentication. Log in again "
                             "before retrying this request.")}},
            {QStringLiteral("TOKEN_EXPIRED"),
             {QStringLiteral("user-token-expired"),
              QStringLiteral("The user's credential is no longer valid. The user must sign in again.")}},
            {QStringLiteral("INVALID_ID_TOKEN"), invalidUserToken},
            {QStringLiteral("INVALID_REFRESH_TOKEN"), invalidUserToken},
            {QStringLiteral("OPERATION_NOT_ALLOWED"), operationNotAllowed},
            {QStringLiteral("PASSWORD_LOGIN_DISABLED"), operationNotAllowed},
            {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"),
             {QStringLiteral("credential-already-in-use"),
              QStringLiteral("This credential is already associated with a different user account.")}},
            {QStringLiteral("NEED_CONFIRMATION"),
             {QStringLiteral("account-exists-with-different-credential"),
              QStringLiteral("An account already exists with the same email address but different sign-in "
                             "credentials. Sign in using a provider associated with this email address.")}},
            {QStringLiteral("API_KEY_INVALID"),
             {QStringLiteral("invalid-api-key"),
              QStringLiteral("Your API key is invalid, please check you have copied it correctly.")}},
            {QStringLiteral("QUOTA_EXCEEDED"),
             {QStringLiteral("quota-exceeded"), QStringLiteral("The project's quota for this operation has been "
                                                               "exceeded.")}},
        };
    }();
    return map;
}

} // namespace

// For "WEAK_PASSWORD : Password should be at least 6 characters" the code is "WEAK_PASSWORD", the
// detail is the text after the separator, and the result is weak-password with "The given password
// is invalid. [ Password should be at least 6 characters ]".
engine::PlatformError authErrorFromServer(const QString &serverMessage)
{
    // "CODE" or "CODE : detail".
    const qsizetype separator = serverMessage.indexOf(QLatin1String(" : "));
    // Without a separator the whole trimmed message is taken as the code.
    QString serverCode = (separator < 0 ? serverMessage : serverMessage.left(separator)).trimmed();
    // Skips the three characters of " : " before trimming the detail.
    const QString detail = separator < 0 ? QString() : serverMessage.mid(separator + 3).trimmed();
    // This server message has no code form, so its prefix is mapped onto the table's
    // API_KEY_INVALID entry and the client gets invalid-api-key.
    if (serverCode.startsWith(QLatin1String("API key not valid")))
        serverCode = QStringLiteral("API_KEY_INVALID");

    // constFind and cend are taken from the same static table, so the comparison is valid.
    const auto found = serverErrors().constFind(serverCode);
    if (found == serverErrors().cend()) {
        // The whole server message, detail included, is quoted so that an unmapped code stays
        // visible to the client.
        return engine::PlatformError(authentication_channel::errorInternal,
                                         QStringLiteral("An internal error has occurred. [ %1 ]").arg(serverMessage));
    }
    // The table's message is copied so the shared entry itself never changes.
    QString message = found->message;
    // The detail is appended only when the server sent one, so "EMAIL_EXISTS" alone gives the bare
    // message.
    if (!detail.isEmpty())
        message += QStringLiteral(" [ %1 ]").arg(detail);
    return engine::PlatformError(found->code, message);
}

engine::PlatformError networkRequestFailed()
{
    // A fixed message with no detail, since there is no server text to quote.
    return engine::PlatformError(authentication_channel::errorNetworkRequestFailed,
                                     QStringLiteral("A network error (such as timeout, interrupted connection or "
                                                    "unreachable host) has occurred."));
}

engine::PlatformError redirectRefused(int httpStatus)
{
    // Shares the network-request-failed code with networkRequestFailed; the message, in
    // Portuguese, says the sign-in service sent the request elsewhere and that a request carrying
    // a password or token does not follow redirects, with the HTTP status inserted.
    return engine::PlatformError(authentication_channel::errorNetworkRequestFailed,
                                     QStringLiteral("O serviço de login mandou o pedido para outro endereço (HTTP %1). "
                                                    "Um pedido com senha ou token não segue redirecionamentos.")
                                         .arg(httpStatus));
}

} // namespace velmorin::plugins
