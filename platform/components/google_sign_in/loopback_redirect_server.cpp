/*
 * Accepts connections on a loopback port and buffers each socket's bytes until the blank line that
 * ends the HTTP headers, then parses only the request line to read the redirect's query. Each
 * socket gets its own deadline timer and size cap and frees itself through deleteLater on
 * disconnect, apart from the server. The first request with the expected state and a code or an
 * error sets m_done, is answered with a short HTML page and emits redirected; later or mismatched
 * requests get an error page.
 */
#include "loopback_redirect_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace velmorin::components {

namespace {

// Per-connection cap of 16384 buffered bytes; beyond it the socket is aborted without an answer.
constexpr qsizetype maxRequestBytes = 16 * 1024;

// Read by accept() for each new connection, so a changed limit applies to connections opened
// afterwards.
std::chrono::milliseconds &requestTimeLimit()
{
    static std::chrono::milliseconds limit = LoopbackRedirectServer::defaultRequestTimeLimit;
    return limit;
}

// Sends a complete response with an exact Content-Length and Connection: close, the text
// HTML-escaped; disconnectFromHost closes only after the written bytes have gone out.
void respond(QTcpSocket *socket, const char *status, const QString &text)
{
    const QByteArray body = QStringLiteral("<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
                                           "<title>VelmorinPDF</title></head><body><p>%1</p></body></html>")
                                .arg(text.toHtmlEscaped())
                                .toUtf8();
    QByteArray response = QByteArray("HTTP/1.1 ") + status + "\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    response += body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace

void LoopbackRedirectServer::setRequestTimeLimit(std::chrono::milliseconds limit)
{
    requestTimeLimit() = limit > std::chrono::milliseconds::zero() ? limit : defaultRequestTimeLimit;
}

LoopbackRedirectServer::LoopbackRedirectServer(QString expectedState, QObject *parent)
    : QObject(parent)
    , m_expectedState(std::move(expectedState))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackRedirectServer::accept);
}

bool LoopbackRedirectServer::listen()
{
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackRedirectServer::redirectUri() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void LoopbackRedirectServer::close()
{
    m_server.close();
}

void LoopbackRedirectServer::accept()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Sockets outlive the server so that an answer under way is still delivered.
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A connection that sends no complete request in time is closed, whether or not the
        // sign-in still waits: nothing else would ever close it.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        deadline->start(requestTimeLimit());
        // One buffer per socket, shared with the lambda so it persists between readyRead calls.
        auto buffer = std::make_shared<QByteArray>();
        // The socket has no parent and may finish its request after the server is gone; the lambda
        // then aborts it.
        QPointer<LoopbackRedirectServer> self(this);
        connect(socket, &QTcpSocket::readyRead, socket, [self, socket, buffer, deadline] {
            buffer->append(socket->readAll());
            // Checked before looking for the header end, so a stream of bytes with no blank line
            // is cut off at the cap.
            if (buffer->size() > maxRequestBytes) {
                socket->abort();
                return;
            }
            if (!buffer->contains("\r\n\r\n"))
                return;
            deadline->stop();
            if (!self) {
                socket->abort();
                return;
            }
            self->answer(socket, *buffer);
            // Cleared so a further request on the same connection starts from an empty buffer.
            buffer->clear();
        });
    }
}

void LoopbackRedirectServer::answer(QTcpSocket *socket, const QByteArray &request)
{
    // "GET /?state=...&code=... HTTP/1.1"
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET") {
        respond(socket, "405 Method Not Allowed", QStringLiteral("Pedido inválido."));
        return;
    }
    // Latin-1 keeps the target still percent-encoded; each query item is decoded below.
    const QUrl target(QString::fromLatin1(requestLine[1]));
    // Only the root path counts, so a request such as /favicon.ico gets 404 and leaves the wait
    // undisturbed.
    if (target.path() != QLatin1String("/")) {
        respond(socket, "404 Not Found", QStringLiteral("Página não encontrada."));
        return;
    }
    const QUrlQuery query(target);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    AuthorizationRedirect redirect;
    redirect.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    redirect.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    redirect.errorDescription = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    // m_done makes the first matching request the only one, so a replay with the same state gets
    // 400; a request with neither code nor error is refused too.
    if (m_done || state.isEmpty() || state != m_expectedState || (redirect.code.isEmpty() && redirect.error.isEmpty())) {
        respond(socket, "400 Bad Request",
                QStringLiteral("Este pedido de login não é válido. Volte ao VelmorinPDF e tente de novo."));
        return;
    }
    m_done = true;
    // A code and an error both get 200 and a page; signIn decides what an error means.
    if (redirect.error.isEmpty())
        respond(socket, "200 OK", QStringLiteral("Login concluído. Você pode fechar esta janela e voltar ao VelmorinPDF."));
    else
        respond(socket, "200 OK", QStringLiteral("Login cancelado. Você pode fechar esta janela e voltar ao VelmorinPDF."));
    emit redirected(redirect);
}

} // namespace velmorin::components
