#pragma once

// Test fixture: an identity service on loopback that speaks the Firebase Authentication REST format,
// for the answers the emulator never gives (a deletion refused with "requires-recent-login",
// throttling, an expired session). Point FIREBASE_AUTH_EMULATOR_HOST at server.host() before the
// authentication plugin makes its first call.

#include "fake_http_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace velmorin::testing {

inline HttpResponse json(const QJsonObject &object, int status = 200)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

inline HttpResponse serverError(const QString &message, int status = 400)
{
    return json({{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}}}},
                status);
}

// A small identity service: one account, tokens that expire after expiresIn seconds, and the
// failures the test sets per endpoint.
struct FakeIdentityService
{
    QString expiresIn = QStringLiteral("3600");
    QHash<QString, HttpResponse> failures; // endpoint ("accounts:delete", "token") -> answer
    int tokenCounter = 0;

    HttpResponse answer(const HttpRequest &request)
    {
        const QString path = request.target.path();
        const QString endpoint = path.mid(path.lastIndexOf(u'/') + 1);
        if (failures.contains(endpoint))
            return failures.value(endpoint);
        if (endpoint == QLatin1String("accounts:signInWithPassword") || endpoint == QLatin1String("accounts:signUp")) {
            return json({{QStringLiteral("localId"), QStringLiteral("uid-1")},
                         {QStringLiteral("email"), QStringLiteral("ana@example.com")},
                         {QStringLiteral("idToken"), QStringLiteral("id-%1").arg(++tokenCounter)},
                         {QStringLiteral("refreshToken"), QStringLiteral("refresh+/=1")},
                         {QStringLiteral("expiresIn"), expiresIn}});
        }
        if (endpoint == QLatin1String("accounts:lookup")) {
            const QJsonObject provider{{QStringLiteral("providerId"), QStringLiteral("password")}};
            const QJsonObject user{{QStringLiteral("localId"), QStringLiteral("uid-1")},
                                   {QStringLiteral("email"), QStringLiteral("ana@example.com")},
                                   {QStringLiteral("providerUserInfo"), QJsonArray{provider}}};
            return json({{QStringLiteral("users"), QJsonArray{user}}});
        }
        if (endpoint == QLatin1String("token")) {
            return json({{QStringLiteral("id_token"), QStringLiteral("id-%1").arg(++tokenCounter)},
                         {QStringLiteral("refresh_token"), QStringLiteral("refresh+/=1")},
                         {QStringLiteral("expires_in"), QStringLiteral("3600")}});
        }
        if (endpoint == QLatin1String("accounts:delete"))
            return json({{QStringLiteral("kind"), QStringLiteral("identitytoolkit#DeleteAccountResponse")}});
        return serverError(QStringLiteral("NOT_FOUND"), 404);
    }
};

} // namespace velmorin::testing
