/*
 * Serves the initializeApp call on the app core channel: options are read from the call, validated
 * and stored in shared per-messenger state, then each plugin that registered a constants provider
 * in that state is awaited, and the reply carries the default app name, the options and the
 * gathered constants. FirebaseAppState is found or made as a direct child of the messenger, so
 * install, other plugins and initializeApp reach the same object. The channel handler holds the
 * plugin through a QPointer, and the coroutine checks it after each await, so a deleted plugin
 * never runs further.
 */
#include "app_core_plugin.h"

#include "platform/channels/app_core_channel.h"
#include "platform/engine/platform_error.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

// Used only to log unexpected exceptions from initializeApp.
Q_LOGGING_CATEGORY(lcAppCore, "velmorin.app_core")

namespace velmorin::plugins {

namespace channel = app_core_channel;
using engine::ChannelCall;
using engine::ChannelReply;
using engine::PlatformError;

namespace {

constexpr qsizetype apiKeyLength = 39;

// Compares UTF-16 code units with ASCII ranges, so any accented or other non-ASCII character
// fails.
bool isApiKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

// Built outside the coroutine: GCC 12 miscompiles braced lists in coroutine bodies.
QVariantMap initializeAnswer(const FirebaseAppOptions &options, const QVariantMap &pluginConstants)
{
    return QVariantMap{
        {channel::keyName, QString(channel::defaultAppName)},
        {channel::keyOptions, options.toMap()},
        {channel::keyPluginConstants, pluginConstants},
    };
}

} // namespace

// A missing key gives an empty string, which validate then rejects for the API key, project id and
// app id.
FirebaseAppOptions FirebaseAppOptions::fromMap(const QVariantMap &map)
{
    FirebaseAppOptions options;
    options.apiKey = map.value(channel::keyApiKey).toString();
    options.appId = map.value(channel::keyAppId).toString();
    options.messagingSenderId = map.value(channel::keyMessagingSenderId).toString();
    options.projectId = map.value(channel::keyProjectId).toString();
    options.authDomain = map.value(channel::keyAuthDomain).toString();
    options.storageBucket = map.value(channel::keyStorageBucket).toString();
    options.measurementId = map.value(channel::keyMeasurementId).toString();
    return options;
}

// Uses the same keys as fromMap, so fromMap(toMap()) gives back equal options.
QVariantMap FirebaseAppOptions::toMap() const
{
    return {
        {channel::keyApiKey, apiKey},
        {channel::keyAppId, appId},
        {channel::keyMessagingSenderId, messagingSenderId},
        {channel::keyProjectId, projectId},
        {channel::keyAuthDomain, authDomain},
        {channel::keyStorageBucket, storageBucket},
        {channel::keyMeasurementId, measurementId},
    };
}

void FirebaseAppOptions::validate() const
{
    // The length test is what rejects an empty key, since all_of over no characters is true.
    if (apiKey.size() != apiKeyLength || !std::all_of(apiKey.cbegin(), apiKey.cend(), isApiKeyCharacter)) {
        throw PlatformError(channel::errorInvalidApiKey,
                                QStringLiteral("A chave de API da web do Firebase não é válida: são esperados "
                                               "39 caracteres entre letras, dígitos, \"-\" e \"_\"."));
    }
    // An id of only spaces counts as empty, though the stored id is not trimmed.
    if (projectId.trimmed().isEmpty())
        throw PlatformError(channel::errorInvalidOptions,
                                QStringLiteral("O id do projeto do Firebase está vazio."));
    if (appId.trimmed().isEmpty())
        throw PlatformError(channel::errorInvalidOptions,
                                QStringLiteral("O id do aplicativo do Firebase está vazio."));
}

FirebaseAppState::FirebaseAppState(engine::Messenger *messenger)
    : QObject(messenger)
{
    setObjectName(QStringLiteral("velmorin_firebase_app_state"));
}

FirebaseAppState *FirebaseAppState::of(engine::Messenger *messenger)
{
    // At most one state per messenger as long as every one is made here, the constructor being
    // private; only direct children are searched.
    if (auto *state = messenger->findChild<FirebaseAppState *>(QString(), Qt::FindDirectChildrenOnly))
        return state;
    return new FirebaseAppState(messenger);
}

void FirebaseAppState::addPluginConstants(const QString &channelName, ConstantsProvider provider)
{
    // Duplicates are kept: both providers for one channel are awaited, and the later one's answer
    // wins in the reply map.
    m_providers.emplace_back(channelName, std::move(provider));
}

AppCorePlugin::AppCorePlugin(engine::Messenger *messenger)
    : QObject(messenger)
    , m_messenger(messenger)
{
}

AppCorePlugin *AppCorePlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new AppCorePlugin(messenger);
    // Makes the shared state at install, so plugins registering constants afterwards find it.
    FirebaseAppState::of(messenger);
    QPointer<AppCorePlugin> guard(plugin);
    // A call arriving after the plugin is deleted gets an "unavailable" error instead of reaching
    // a dangling object.
    messenger->setHandler(channel::channelName, [guard](const ChannelCall &call, const ChannelReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(QStringLiteral("unavailable"), QStringLiteral("The cloud app core plugin is gone."));
    });
    return plugin;
}

void AppCorePlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    if (call.method == channel::methodInitializeApp) {
        // An argument that is not a map becomes an empty map, which validate rejects as an invalid
        // API key.
        initializeApp(call.arguments.toMap(), reply);
        return;
    }
    reply.notImplemented();
}

// Arguments and reply are taken by value so they live in the coroutine frame across awaits.
QCoro::Task<> AppCorePlugin::initializeApp(QVariantMap arguments, ChannelReply reply)
{
    QVariantMap pluginConstants;
    FirebaseAppOptions options;
    try {
        options = FirebaseAppOptions::fromMap(arguments);
        options.validate();
        FirebaseAppState *state = FirebaseAppState::of(m_messenger);
        // A repeated call with equal options passes and runs the providers again; different
        // options throw duplicate-app and leave the stored ones.
        if (state->options() && *state->options() != options)
            throw PlatformError(channel::errorDuplicateApp,
                                    QStringLiteral("A Firebase App named \"[DEFAULT]\" already exists with "
                                                   "different options."));
        // Stored before any provider is awaited, so providers find the options already set.
        state->setOptions(options);
        // The providers are copied: a plugin installed meanwhile must not invalidate the iteration.
        const auto providers = state->pluginConstants();
        QPointer<AppCorePlugin> self(this);
        for (const auto &[channelName, provider] : providers) {
            // Providers run one after another; one that throws fails the whole call through the
            // handlers below.
            QVariant constants = co_await provider();
            if (!self)
                co_return; // the reply's last copy goes with this frame: the caller gets "no-reply"
            pluginConstants.insert(channelName, constants);
        }
    } catch (const PlatformError &error) {
        reply.error(error.code(), error.message(), error.details());
        co_return;
    } catch (const std::exception &error) {
        // Any other standard exception is logged and reported as internal-error with its text.
        qCWarning(lcAppCore) << "initializeApp failed:" << error.what();
        reply.error(QStringLiteral("internal-error"), QString::fromUtf8(error.what()));
        co_return;
    }
    // Reached only when nothing threw and the plugin outlived every await.
    reply.success(initializeAnswer(options, pluginConstants));
}

void installAppCorePlugin(engine::Messenger *messenger)
{
    AppCorePlugin::install(messenger);
}

} // namespace velmorin::plugins

void AppCorePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    // Same install as installAppCorePlugin, with the messenger taken from the registrar.
    velmorin::plugins::AppCorePlugin::install(registrar->messenger());
}
