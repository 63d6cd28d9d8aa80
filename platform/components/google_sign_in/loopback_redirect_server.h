#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>

class QTcpSocket;

namespace velmorin::components {

// What the browser brought back to the redirect URI.
struct AuthorizationRedirect
{
    QString code;             // set on consent
    QString error;            // e.g. "access_denied"
    QString errorDescription;
};

// Receives the OAuth redirect on http://127.0.0.1:PORT/. Only a GET of "/" whose state parameter is
// the expected one and that carries a code or an error counts; any other request is answered with an
// error page and the server keeps waiting. Requests larger than 16 KiB are dropped, and so is a
// connection that has not sent a complete request within the request time limit.
class LoopbackRedirectServer : public QObject
{
    Q_OBJECT
public:
    // How long a connection may take, from its opening, to send its whole request.
    static constexpr std::chrono::milliseconds defaultRequestTimeLimit = std::chrono::seconds(10);
    // Replaces that limit for the servers created from now on (tests); zero or less restores the
    // default. Process-wide, UI thread only.
    static void setRequestTimeLimit(std::chrono::milliseconds limit);

    explicit LoopbackRedirectServer(QString expectedState, QObject *parent = nullptr);

    // Listens on a free port of 127.0.0.1; false when no port could be had.
    bool listen();
    // "http://127.0.0.1:PORT/"
    QUrl redirectUri() const;
    // Stops listening; answers already under way are still sent.
    void close();

signals:
    // Once, for the first matching request.
    void redirected(const velmorin::components::AuthorizationRedirect &redirect);

private:
    void accept();
    void answer(QTcpSocket *socket, const QByteArray &request);

    QTcpServer m_server;
    QString m_expectedState;
    bool m_done = false;
};

} // namespace velmorin::components
