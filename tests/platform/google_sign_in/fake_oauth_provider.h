/*
 * Runs a loopback HTTP server that plays a Google OAuth 2.0 consent page and token endpoint, and
 * installs it in GoogleSignIn as the OAuth client and the URL opener for as long as the object
 * lives. When the sign-in opens the consent URL, open() records that URL and its PKCE challenge.
 * Depending on the Consent mode, it then has a QNetworkAccessManager "browser" fetch the URL,
 * dismisses the sign-in dialog, or waits. The consent page answers with a 302 to the sign-in's
 * loopback redirect, carrying a code or an error and the echoed state. The token endpoint later
 * checks the form against what open() recorded, so open() must run before any token request.
 */
#pragma once

// Test fixture: a loopback OAuth 2.0 provider (consent page and token endpoint) and a "browser"
// that follows the consent page's redirect, for the desktop Google sign-in.

#include "platform/components/google_sign_in/google_sign_in.h"
#include "tests/platform/authentication/fake_http_server.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>

namespace velmorin::testing {

// A single instance per test; the constructor and destructor change GoogleSignIn's static client
// and opener, so two live instances would overwrite each other's settings.
class FakeOAuthProvider
{
public:
    // Hold: the browser shows the consent page and does nothing until grantNow().
    enum class Consent { Grant, GrantUnknownCode, Deny, CancelButton, CloseDialog, WrongStateFirst, Hold };

    inline static const QString clientId = QStringLiteral("1234-test.apps.googleusercontent.com");
    inline static const QString clientSecret = QStringLiteral("test-secret");
    // Handed back by the consent page in the Grant modes and required by the token endpoint;
    // GrantUnknownCode hands back "unknown" instead, so the exchange fails.
    inline static const QString code = QStringLiteral("4/test-code");

    // Both endpoint URLs point at m_server, so the consent and token requests of a sign-in both
    // end up in answer().
    FakeOAuthProvider()
        : m_server([this](const HttpRequest &request) { return answer(request); })
    {
        components::GoogleSignIn::setOAuthClient(components::GoogleOAuthClient{
            clientId, clientSecret, m_server.url(QStringLiteral("/o/oauth2/v2/auth")), m_server.url(QStringLiteral("/token"))});
        components::GoogleSignIn::setUrlOpener([this](const QUrl &url) { return open(url); });
    }

    // The opener lambda captures this, so it is cleared here, before later code can reach a
    // destroyed provider.
    ~FakeOAuthProvider()
    {
        components::GoogleSignIn::setOAuthClient(std::nullopt);
        components::GoogleSignIn::setUrlOpener({});
    }

    void setConsent(Consent consent) { m_consent = consent; }
    // The id token the token endpoint hands out.
    void setIdToken(QString idToken) { m_idToken = std::move(idToken); }

    // Empty until the sign-in calls open(); tests poll it to know when the redirect port can be
    // read.
    const QUrl &openedUrl() const { return m_opened; }
    // With Hold: the user consents now, and the browser follows the consent page's redirect.
    void grantNow()
    {
        m_consent = Consent::Grant;
        // Fetches the URL that open() recorded, so it is only meaningful after open() has run.
        m_browser.get(QNetworkRequest(m_opened));
    }
    // The token endpoint answers with a redirect of this status to target (none with status 0).
    void setTokenRedirect(int status, QUrl target)
    {
        // A nonzero status makes answer() return the redirect before it looks at the form, so the
        // code and verifier are never checked in that case.
        m_tokenRedirectStatus = status;
        m_tokenRedirectTarget = std::move(target);
    }

    // Counts every request to /token, including those answered with a redirect.
    int tokenRequests() const { return m_tokenRequests; }
    // Reflects only the latest token request; false before any.
    bool verifierMatched() const { return m_verifierMatched; }
    // What the loopback redirect answered for a request with a wrong state.
    int wrongStateStatus() const { return m_wrongStateStatus; }

private:
    bool open(const QUrl &url)
    {
        // The URL and challenge are stored before the switch, so the token endpoint can check them
        // in every mode.
        m_opened = url;
        const QUrlQuery query(url);
        m_challenge = query.queryItemValue(QStringLiteral("code_challenge"));
        switch (m_consent) {
        case Consent::CancelButton:
        case Consent::CloseDialog:
            // Deferred to the event loop, since the dialog may not be visible yet while the opener
            // runs.
            QTimer::singleShot(0, [this] { dismissDialog(); });
            return true;
        case Consent::Hold:
            return true;
        case Consent::WrongStateFirst: {
            // Keeps the real redirect_uri, host and port, but replaces the query with a code and a
            // state that the sign-in never issued.
            QUrl forged(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            forged.setQuery(QStringLiteral("code=forged&state=not-the-state"));
            QNetworkReply *reply = m_browser.get(QNetworkRequest(forged));
            // url is captured by value because the reference parameter is gone by the time the
            // reply finishes; deleteLater is used because the reply is still emitting its own
            // signal.
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url] {
                m_wrongStateStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                reply->deleteLater();
                // Only after the forged redirect has been answered, so the loopback sees the wrong
                // state first.
                m_browser.get(QNetworkRequest(url)); // then the real consent
            });
            return true;
        }
        default:
            m_browser.get(QNetworkRequest(url));
            return true;
        }
    }

    void dismissDialog()
    {
        // Only a visible top-level QDialog named googleSignInDialog is acted on; the first match
        // ends the search.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (!dialog || dialog->objectName() != QLatin1String("googleSignInDialog") || !dialog->isVisible())
                continue;
            if (m_consent == Consent::CloseDialog)
                dialog->close();
            else
                dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
            return;
        }
        // No dialog yet: try again in 10 ms, with no limit on the number of tries.
        QTimer::singleShot(10, [this] { dismissDialog(); });
    }

    HttpResponse answer(const HttpRequest &request)
    {
        const QString path = request.target.path();
        if (path == QLatin1String("/o/oauth2/v2/auth")) {
            const QUrlQuery query(request.target);
            QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            QUrlQuery back;
            if (m_consent == Consent::Deny)
                back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            else
                back.addQueryItem(QStringLiteral("code"), m_consent == Consent::GrantUnknownCode ? QStringLiteral("unknown") : code);
            // The state is percent-encoded before it is added, so reserved characters in it reach
            // the redirect as escapes and come back unchanged.
            back.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
            redirect.setQuery(back);
            // The browser follows this 302 to the sign-in's loopback redirect, which delivers the
            // code or the error.
            return {302, {}, "text/plain", {{"Location", redirect.toEncoded()}}};
        }
        if (path == QLatin1String("/token")) {
            // Counted before the redirect check, so a redirected exchange still counts as one
            // request.
            ++m_tokenRequests;
            if (m_tokenRedirectStatus)
                return {m_tokenRedirectStatus, {}, "text/plain", {{"Location", m_tokenRedirectTarget.toEncoded()}}};
            const QUrlQuery form = request.form();
            const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
            // S256 PKCE check: SHA-256 gives 32 bytes, which is 44 base64 characters with one '=';
            // without padding that leaves 43, the challenge length the tests expect.
            const QByteArray expected = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            // Set before the other fields are checked, so a test can see the verifier result even
            // when the grant is refused; an empty verifier never matches.
            m_verifierMatched = !verifier.isEmpty() && QString::fromLatin1(expected) == m_challenge;
            // client_id and redirect_uri must equal those sent to the consent page, not fixed
            // constants.
            const bool valid = m_verifierMatched
                && form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded) == code
                && form.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded)
                       == QUrlQuery(m_opened).queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded)
                && form.queryItemValue(QStringLiteral("client_secret"), QUrl::FullyDecoded) == clientSecret
                && form.queryItemValue(QStringLiteral("grant_type")) == QLatin1String("authorization_code")
                && form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                       == QUrlQuery(m_opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
            if (!valid)
                return {400, R"({"error":"invalid_grant","error_description":"Bad Request"})"};
            const QJsonObject tokens{{QStringLiteral("access_token"), QStringLiteral("ya29.test-access")},
                                     {QStringLiteral("id_token"), m_idToken},
                                     {QStringLiteral("expires_in"), 3599},
                                     {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
            return {200, QJsonDocument(tokens).toJson(QJsonDocument::Compact)};
        }
        // Any other path gets a 404.
        return {404, "{}"};
    }

    FakeHttpServer m_server;
    QNetworkAccessManager m_browser;
    Consent m_consent = Consent::Grant;
    QString m_idToken;
    QUrl m_opened;
    // The code_challenge from the last consent URL, compared against the hashed verifier.
    QString m_challenge;
    int m_tokenRequests = 0;
    int m_tokenRedirectStatus = 0;
    QUrl m_tokenRedirectTarget;
    bool m_verifierMatched = false;
    int m_wrongStateStatus = 0;
};

} // namespace velmorin::testing
