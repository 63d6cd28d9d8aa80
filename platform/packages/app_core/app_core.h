#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace velmorin::engine {
class Messenger;
}

namespace velmorin::packages {

// The seven options of the default cloud app.
struct FirebaseOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;

    // The options compiled into the application (the build settings).
    static FirebaseOptions fromBuildSettings();
    QVariantMap toMap() const;
};

// The app's client of the cloud app core channel "velmorin/app_core": the default app of one
// messenger (a child of it). UI thread only.
class AppCore : public QObject
{
    Q_OBJECT
public:
    // The default app of the messenger; without one, of the binding's messenger.
    static AppCore *instance(engine::Messenger *messenger = nullptr);

    // Creates the default app with the options. Completes when the app exists and the plugins that
    // build on it have handed over their start state (the authentication client's restored user);
    // fails with engine::PlatformError when an option is unusable ("invalid-api-key",
    // "invalid-options") or the app exists with other options ("duplicate-app").
    static QCoro::Task<> initializeApp(FirebaseOptions options, engine::Messenger *messenger = nullptr);

    bool isInitialized() const { return m_initialized; }
    const FirebaseOptions &options() const { return m_options; }
    // What the plugin behind the given channel handed over at initialisation (null before).
    QVariant pluginConstants(const QString &channel) const { return m_pluginConstants.value(channel); }
    engine::Messenger *messenger() const { return m_messenger; }

signals:
    // The default app exists now; pluginConstants() are set.
    void initialized();

private:
    explicit AppCore(engine::Messenger *messenger);
    QCoro::Task<> initialize(FirebaseOptions options);

    engine::Messenger *m_messenger;
    FirebaseOptions m_options;
    QVariantMap m_pluginConstants;
    bool m_initialized = false;
};

} // namespace velmorin::packages
