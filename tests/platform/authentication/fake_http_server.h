#pragma once

// Test fixture: a small HTTP/1.1 server on 127.0.0.1 that answers each request through a handler
// and records what it received. For what no real server can stand in for (a refused deletion, an
// OAuth provider).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace velmorin::testing {

struct HttpRequest
{
    QByteArray method;
    QUrl target; // path and query
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QUrlQuery form() const { return QUrlQuery(QString::fromUtf8(body)); }
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
};

class FakeHttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    // Listens on a free port of address (another loopback address, 127.0.0.2, stands for another host).
    explicit FakeHttpServer(Handler handler, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
        : m_handler(std::move(handler))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_server.listen(address, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    QString host() const { return QStringLiteral("%1:%2").arg(m_server.serverAddress().toString()).arg(m_server.serverPort()); }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://%1%2").arg(host(), path)); }
    const QList<HttpRequest> &requests() const { return m_requests; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                while (true) {
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    HttpRequest request;
                    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                    request.method = requestLine.value(0);
                    request.target = QUrl(QString::fromLatin1(requestLine.value(1)));
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const qsizetype colon = lines[i].indexOf(':');
                        if (colon > 0)
                            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                    }
                    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
                    if (buffer->size() < headerEnd + 4 + length)
                        return;
                    request.body = buffer->mid(headerEnd + 4, length);
                    buffer->remove(0, headerEnd + 4 + length);
                    m_requests.append(request);
                    const HttpResponse response = m_handler(request);
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
                    out += "Content-Type: " + response.contentType + "\r\n";
                    for (const auto &[name, value] : response.headers)
                        out += name + ": " + value + "\r\n";
                    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                    out += "Connection: close\r\n\r\n" + response.body;
                    socket->write(out);
                    socket->disconnectFromHost();
                    return;
                }
            });
        }
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<HttpRequest> m_requests;
};

// A server on 127.0.0.1 that takes requests and never answers: for a client's time-out.
class SilentServer
{
public:
    SilentServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_held.append(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    qsizetype connections() const { return m_held.size(); }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_held;
};

} // namespace velmorin::testing
