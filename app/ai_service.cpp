/*
 * Calls the "aiAssist" callable function and turns its result into the answer text. assist builds
 * the request map and gets a callable from the lazily made client in functions(), with options
 * from assistOptions. It awaits the call and hands the result to replyFrom. typeName and jsonText
 * serve only the error message for a reply that is not text.
 */
#include "app/ai_service.h"

#include "app/auth_service.h"
#include "platform/packages/authentication/authentication.h"
#include "platform/packages/app_core/app_core.h"

#include "velmorin/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QVariantMap>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// Names a value's type for the error message: common types in Portuguese, others by Qt's type
// name; QVariant(3.5) gives "número".
QString typeName(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return u"booleano"_s;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return u"número"_s;
    case QMetaType::QVariantList:
        return u"lista"_s;
    case QMetaType::QVariantMap:
        return u"mapa"_s;
    default:
        return QString::fromLatin1(value.typeName());
    }
}

// The value as JSON writes it (the same in every locale: "42.5").
QString jsonText(const QVariant &value)
{
    // Wrapped in a one-element array because QJsonDocument serialises only arrays and objects; mid
    // then strips the brackets, so 42.5 becomes "[42.5]" and then "42.5".
    const QByteArray array = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The default options (a time-out of 60 s). VELMORIN_TEST_CALL_TIMEOUT_MS, a whole number of
// milliseconds, shortens the time-out for the tests that wait for it; nothing else sets it.
components::CallableOptions assistOptions()
{
    components::CallableOptions options;
    bool ok = false;
    const qint64 testTimeout = qEnvironmentVariableIntValue("VELMORIN_TEST_CALL_TIMEOUT_MS", &ok);
    // An unset or non-numeric variable, or one at 0 or below, keeps the default time-out.
    if (ok && testTimeout > 0)
        options.timeout = std::chrono::milliseconds(testTimeout);
    return options;
}

} // namespace

components::CallableFunctions &AiService::functions()
{
    // Deliberately never destroyed: it serves every call until the process ends.
    static components::CallableFunctions *instance = new components::CallableFunctions(
        packages::AppCore::instance()->options().projectId, QString::fromUtf8(settings::functionsRegion),
        [] { return packages::Authentication::instance()->idToken(); });
    return *instance;
}

QString AiService::replyFrom(const QVariant &result)
{
    // A result that is no map gives the empty string rather than an error.
    if (result.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = result.toMap();
    const auto reply = map.constFind(u"reply"_s);
    if (reply == map.constEnd() || reply->isNull())
        return {};
    // For example, a "reply" of 7 throws PlainError ending in "não é um texto, mas número: 7".
    if (reply->typeId() != QMetaType::QString)
        throw PlainError(u"A resposta \"reply\" da IA não é um texto, mas %1: %2"_s.arg(
            typeName(*reply), jsonText(*reply)));
    return reply->toString();
}

QCoro::Task<QString> AiService::assist(QString mode, std::optional<QString> target, QString text)
{
    components::HttpsCallable callable = functions().httpsCallable(u"aiAssist"_s, assistOptions());
    QVariantMap request;
    request.insert(u"mode"_s, mode);
    request.insert(u"text"_s, text);
    // Every request carries a target; modes without one send "inglês".
    request.insert(u"target"_s, target.value_or(u"inglês"_s));
    const QVariant result = co_await callable.call(request);
    co_return replyFrom(result);
}

} // namespace velmorin::app
