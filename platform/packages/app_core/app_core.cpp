/*
 * Keeps one default cloud app per messenger. instance() finds or creates it as the messenger's
 * child. initialize() sends the options over the channel and, once the reply arrives, stores the
 * options and the plugins' start constants and emits initialized(). A failed call leaves the app
 * uninitialised.
 */
#include "app_core.h"

#include "platform/channels/app_core_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "velmorin/settings.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace velmorin::packages {

namespace channel = app_core_channel;

FirebaseOptions FirebaseOptions::fromBuildSettings()
{
    return {
        QString::fromUtf8(settings::firebaseApiKey),     QString::fromUtf8(settings::firebaseAppId),
        QString::fromUtf8(settings::firebaseSenderId),   QString::fromUtf8(settings::firebaseProjectId),
        QString::fromUtf8(settings::firebaseAuthDomain), QString::fromUtf8(settings::firebaseStorageBucket),
        QString::fromUtf8(settings::firebaseMeasurementId),
    };
}

QVariantMap FirebaseOptions::toMap() const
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

AppCore::AppCore(engine::Messenger *messenger)
    : QObject(messenger)
    , m_messenger(messenger)
{
}

// Only direct children are searched, because the constructor parents the app there; the messenger
// owns it, and the next call returns the same object.
AppCore *AppCore::instance(engine::Messenger *messenger)
{
    if (!messenger)
        messenger = engine::Binding::messenger();
    if (auto *app = messenger->findChild<AppCore *>(QString(), Qt::FindDirectChildrenOnly))
        return app;
    return new AppCore(messenger);
}

QCoro::Task<> AppCore::initializeApp(FirebaseOptions options, engine::Messenger *messenger)
{
    AppCore *app = instance(messenger);
    co_await app->initialize(std::move(options));
}

QCoro::Task<> AppCore::initialize(FirebaseOptions options)
{
    // The app is the messenger's child, so it can be destroyed while the call is pending; in that
    // case nothing is stored.
    QPointer<AppCore> self(this);
    QFuture<QVariant> call = m_messenger->invoke(channel::channelName, channel::methodInitializeApp, options.toMap());
    // A PlatformError from the plugin is rethrown here, before any state changes.
    const QVariant reply = co_await call;
    if (!self)
        co_return;
    m_options = std::move(options);
    m_pluginConstants = reply.toMap().value(channel::keyPluginConstants).toMap();
    m_initialized = true;
    // Emitted after the constants are set, so listeners can read pluginConstants() at once.
    emit initialized();
}

} // namespace velmorin::packages
