#pragma once

#include "platform/engine/engine.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The host exports this plugin's registration function under its own name.
#if defined(_WIN32)
#define APP_CORE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define APP_CORE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace velmorin::plugins {

// The options of the default cloud app, as the core plugin received them.
struct FirebaseAppOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;

    bool operator==(const FirebaseAppOptions &) const = default;

    static FirebaseAppOptions fromMap(const QVariantMap &map);
    QVariantMap toMap() const;

    // Throws engine::PlatformError ("invalid-api-key", "invalid-options") when an option cannot
    // work: a web API key that is not 39 characters of letters, digits, "-" and "_", or an empty
    // project or app id. The message never contains the key.
    void validate() const;
};

// The default app of one messenger, shared by the plugins that build on it. A child of the
// messenger; UI thread only.
class FirebaseAppState : public QObject
{
    Q_OBJECT
public:
    // The state of the messenger's default app, made on first use.
    static FirebaseAppState *of(engine::Messenger *messenger);

    // The options of the default app, or none before initializeApp succeeded.
    const std::optional<FirebaseAppOptions> &options() const { return m_options; }
    void setOptions(FirebaseAppOptions options) { m_options = std::move(options); }

    // A plugin that builds on the app gives the constants its client needs at start (see
    // app_core_channel.h); the provider is awaited inside initializeApp, after the options are set.
    using ConstantsProvider = std::function<QCoro::Task<QVariant>()>;
    void addPluginConstants(const QString &channel, ConstantsProvider provider);
    const std::vector<std::pair<QString, ConstantsProvider>> &pluginConstants() const { return m_providers; }

private:
    explicit FirebaseAppState(engine::Messenger *messenger);

    std::optional<FirebaseAppOptions> m_options;
    std::vector<std::pair<QString, ConstantsProvider>> m_providers;
};

// The cloud app core plugin: serves "velmorin/app_core" (see app_core_channel.h).
class AppCorePlugin : public QObject
{
    Q_OBJECT
public:
    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    static AppCorePlugin *install(engine::Messenger *messenger);

private:
    explicit AppCorePlugin(engine::Messenger *messenger);
    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);
    QCoro::Task<> initializeApp(QVariantMap arguments, engine::ChannelReply reply);

    engine::Messenger *m_messenger;
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installAppCorePlugin(engine::Messenger *messenger);

} // namespace velmorin::plugins

extern "C" {
// Registers the plugin with the engine under the name "AppCorePlugin" (called by the host at start-up).
APP_CORE_PLUGIN_EXPORT void AppCorePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
}
