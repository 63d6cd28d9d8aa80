/*
 * Runs calls of named cloud functions for one project and region. HttpsCallable only stores a name
 * and options and forwards to CallableFunctions::call, which awaits the ID token, picks the URL
 * with functionUrl, posts {"data": ...} and waits for the reply under a deadline. It then parses
 * the body on a worker thread with parseAnswer and either returns the decoded result or throws.
 * decode turns the protocol's wrapped 64-bit integers back into numbers. The client's one network
 * manager and its warned-once flag are shared by all its calls.
 */
#include "callable_functions.h"

#include "platform/engine/emulator_access.h"
#include "platform/engine/resume_later.h"
#include "velmorin/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace velmorin::components {

Q_LOGGING_CATEGORY(lcFunctions, "velmorin.functions")

namespace {

using namespace Qt::Literals::StringLiterals;

// The callable protocol sends 64-bit integers wrapped, as the protobuf JSON mapping does.
constexpr QLatin1StringView int64Type{"type.googleapis.com/google.protobuf.Int64Value"};
constexpr QLatin1StringView uint64Type{"type.googleapis.com/google.protobuf.UInt64Value"};

// Recurses through arrays and objects. An object of exactly two entries, a string "value" and an
// "@type" naming a wrapper, becomes a qlonglong or qulonglong, so {"@type": int64Type, "value":
// "9007199254740993"} keeps every digit instead of rounding through a double. If the text does not
// parse (say "12x"), the object falls through and is decoded as an ordinary map with both keys.
QVariant decode(const QJsonValue &value)
{
    if (value.isArray()) {
        QVariantList list;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array)
            list.append(decode(item));
        return list;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QString type = object.value("@type"_L1).toString();
        if (object.size() == 2 && object.value("value"_L1).isString()) {
            bool ok = false;
            const QString text = object.value("value"_L1).toString();
            if (type == int64Type) {
                const qlonglong number = text.toLongLong(&ok);
                if (ok)
                    return number;
            } else if (type == uint64Type) {
                const qulonglong number = text.toULongLong(&ok);
                if (ok)
                    return number;
            }
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), decode(it.value()));
        return map;
    }
    return value.toVariant();
}

// An answer's body as the protocol reads it.
struct ParsedAnswer
{
    bool isObject = false; // a JSON object: an answer of the protocol
    bool hasError = false;
    QJsonObject error;     // its "error" entry
    bool hasResult = false;
    QVariant result;       // its "result" entry, decoded
};

// Runs on a worker thread and touches only its argument. A body that is not a JSON object leaves
// isObject false. When "error" is present, "result" is not read at all, so an error wins over a
// result.
ParsedAnswer parseAnswer(const QByteArray &body)
{
    ParsedAnswer parsed;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return parsed;
    parsed.isObject = true;
    const QJsonObject answer = document.object();
    parsed.hasError = answer.contains("error"_L1);
    if (parsed.hasError) {
        parsed.error = answer.value("error"_L1).toObject();
        return parsed;
    }
    parsed.hasResult = answer.contains("result"_L1);
    if (parsed.hasResult)
        parsed.result = decode(answer.value("result"_L1));
    return parsed;
}

// "INVALID_ARGUMENT" -> "invalid-argument", the form the Firebase SDKs give their codes.
QString codeFromStatus(const QString &status)
{
    return status.toLower().replace(u'_', u'-');
}

// The message names the function and the 3xx status code that was refused.
QString redirectRefused(const QString &name, int code)
{
    return u"A função %1 não foi chamada: o servidor mandou o pedido para outro endereço (HTTP %2), "
           "e um pedido com as credenciais do usuário não segue redirecionamentos."_s.arg(name).arg(code);
}

} // namespace

HttpsCallable::HttpsCallable(CallableFunctions *functions, QString name, CallableOptions options)
    : m_functions(functions)
    , m_name(std::move(name))
    , m_options(options)
{
}

// m_functions is a raw pointer, so the CallableFunctions that made this object must outlive the
// call.
QCoro::Task<QVariant> HttpsCallable::call(QVariant data) const
{
    return m_functions->call(m_name, std::move(data), m_options);
}

// The token source may be empty; calls then go without an Authorization header.
CallableFunctions::CallableFunctions(QString projectId, QString region, IdTokenSource idToken)
    : m_projectId(std::move(projectId))
    , m_region(std::move(region))
    , m_idToken(std::move(idToken))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

CallableFunctions::~CallableFunctions() = default;

HttpsCallable CallableFunctions::httpsCallable(QString name, CallableOptions options)
{
    return HttpsCallable(this, std::move(name), options);
}

QUrl CallableFunctions::functionUrl(const QString &projectId, const QString &region, const QString &name,
                                    const QString &emulatorHost, bool buildEnablesEmulators, bool *ignoredHost)
{
    if (ignoredHost)
        *ignoredHost = false;
    QString host = emulatorHost.trimmed();
    if (host.startsWith("http://"_L1))
        host = host.mid(7);
    while (host.endsWith(u'/'))
        host.chop(1);
    if (!host.isEmpty()) {
        if (engine::mayUseEmulator(projectId, host, buildEnablesEmulators)) {
            QUrl url(u"http://"_s + host);
            url.setPath(u'/' + projectId + u'/' + region + u'/' + name);
            return url;
        }
        if (ignoredHost)
            *ignoredHost = true;
    }
    return QUrl(u"https://"_s + region + u'-' + projectId + u".cloudfunctions.net/"_s + name);
}

QCoro::Task<QVariant> CallableFunctions::call(QString name, QVariant data, CallableOptions options)
{
    // The token is only asked for when a source exists. An empty text is treated like no token, as
    // the header check further down shows.
    std::optional<QString> token;
    if (m_idToken)
        token = co_await m_idToken();

    bool ignoredHost = false;
    const QUrl url = functionUrl(m_projectId, m_region, name, qEnvironmentVariable("FUNCTIONS_EMULATOR_HOST"),
                                 settings::allowEmulators, &ignoredHost);
    // The flag makes the warning appear once per client, not once per call.
    if (ignoredHost && !m_warnedAboutHost) {
        m_warnedAboutHost = true;
        qCWarning(lcFunctions) << "FUNCTIONS_EMULATOR_HOST ignored: the emulator is used only for a demo- project"
                                  " or a build with VELMORIN_ALLOW_EMULATORS, and only on a loopback host";
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // The request carries the user's token and text: a redirect is an answer, never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QJsonObject body;
    body.insert("data"_L1, QJsonValue::fromVariant(data));

    // Released later: abort() and the end of a transfer emit finished from inside the reply.
    const engine::LaterDeleted<QNetworkReply> reply(
        m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // The deadline belongs to the reply and goes with it; the wait resumes from the event loop after
    // abort() has returned.
    auto timedOut = std::make_shared<bool>(false);
    // The timer is a child of the reply, so it is destroyed with it. The shared flag lets the code
    // after the wait tell a deadline abort apart from other failures.
    auto *deadline = new QTimer(reply.get());
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply.get(), [timedOut, raw = reply.get()] {
        if (raw->isFinished())
            return; // answered; the wait resumes next
        *timedOut = true;
        raw->abort();
    });
    deadline->start(options.timeout);
    // The current isFinished() is passed so that a reply that has already finished is not left
    // waiting for a signal that has already been emitted.
    co_await engine::resumeAfter(reply.get(), &QNetworkReply::finished, reply->isFinished());
    // The timer is stopped so it cannot abort the reply while the body is being parsed.
    deadline->stop();

    if (*timedOut) {
        // The timeout is shown in seconds in the user's locale, up to six significant digits:
        // 60000 ms gives "60", and 1500 ms gives "1.5" or "1,5".
        throw FunctionsCallError(u"A função %1 não respondeu em %2 s."_s.arg(name).arg(
            QLocale().toString(static_cast<double>(options.timeout.count()) / 1000.0, 'g', 6)));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no answer arrived, for example on a network failure, so the reply's
    // error text is reported.
    if (!status.isValid())
        throw FunctionsCallError(u"Não foi possível chamar a função %1: %2"_s.arg(name, reply->errorString()));

    const int code = status.toInt();
    // With the manual redirect policy, 3xx answers come back here unfollowed and are refused.
    if (code >= 300 && code < 400)
        throw FunctionsCallError(redirectRefused(name, code));

    // Read on a worker thread: a long answer (megabytes of text) would hold the UI thread.
    QFuture<ParsedAnswer> parsing = QtConcurrent::run(parseAnswer, reply->readAll());
    // readAll runs on this thread; only the parsing is moved to the worker.
    const ParsedAnswer parsed = co_await parsing;
    const auto notOfTheProtocol = [&] {
        return FunctionsCallError(
            u"A resposta da função %1 não é a de uma função chamável (HTTP %2)."_s.arg(name).arg(code));
    };
    if (!parsed.isObject)
        throw notOfTheProtocol();
    // An error entry is honoured whatever the HTTP status. Its status is required:
    // "INVALID_ARGUMENT" becomes the code "invalid-argument". The message is optional, and the
    // details are decoded like results.
    if (parsed.hasError) {
        const QJsonValue errorStatus = parsed.error.value("status"_L1);
        if (!errorStatus.isString() || errorStatus.toString().isEmpty())
            throw notOfTheProtocol();
        const QJsonValue message = parsed.error.value("message"_L1);
        throw FunctionsException(codeFromStatus(errorStatus.toString()),
                                 message.isString() ? std::optional<QString>(message.toString()) : std::nullopt,
                                 decode(parsed.error.value("details"_L1)));
    }
    // A success needs both a 2xx status and a "result" key. A 200 with {} and a 500 without
    // "error" both count as not of the protocol.
    if (code < 200 || code >= 300 || !parsed.hasResult)
        throw notOfTheProtocol();
    co_return parsed.result;
}

} // namespace velmorin::components
