#pragma once

// Shared by the authentication tests: a messenger with the real core and authentication plugins
// and their app-side clients.

#include "platform/engine/run_to_end.h"
#include "platform/engine/messenger.h"
#include "platform/packages/authentication/authentication.h"
#include "platform/packages/app_core/app_core.h"
#include "platform/plugins/authentication/authentication_plugin.h"
#include "platform/plugins/app_core/app_core_plugin.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>
#include <optional>

namespace velmorin::testing {

// Runs the task to its end and returns its result or rethrows its failure.
template<typename T>
T wait(QCoro::Task<T> task)
{
    return engine::runToEnd(std::move(task));
}

inline packages::FirebaseOptions demoOptions()
{
    packages::FirebaseOptions options;
    options.apiKey = QStringLiteral("AIzaDemoKeyForLocalEmulatorsOnly0000000");
    options.appId = QStringLiteral("1:000000000000:web:0000000000000000000000");
    options.messagingSenderId = QStringLiteral("000000000000");
    options.projectId = QStringLiteral("demo-velmorinpdf");
    options.authDomain = QStringLiteral("demo-velmorinpdf.firebaseapp.com");
    options.storageBucket = QStringLiteral("demo-velmorinpdf.appspot.com");
    options.measurementId = QStringLiteral("G-DEMO000000");
    return options;
}

// A credential-store service name no other run uses, so tests never meet a stored user.
inline QString uniqueStoreService()
{
    static int counter = 0;
    return QStringLiteral("velmorinpdf-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The plugins on a bare messenger, the default app initialised, and the state events recorded.
class AuthRig
{
public:
    explicit AuthRig(QString storeService = uniqueStoreService(), bool initialize = true)
        : m_messenger(std::make_unique<engine::Messenger>())
    {
        plugins::installAppCorePlugin(m_messenger.get());
        plugins::AuthenticationPluginOptions options;
        options.storeService = std::move(storeService);
        plugins::installAuthenticationPlugin(m_messenger.get(), options);
        if (initialize)
            velmorin::testing::wait(packages::AppCore::initializeApp(demoOptions(), m_messenger.get()));
        m_auth = packages::Authentication::instance(m_messenger.get());
        QObject::connect(m_auth->userChanges(), &packages::AuthUserChanges::changed, m_auth,
                         [this](const std::optional<packages::AuthUser> &user) { m_events.append(user); });
    }

    engine::Messenger *messenger() const { return m_messenger.get(); }
    packages::Authentication *auth() const { return m_auth; }
    QList<std::optional<packages::AuthUser>> &events() { return m_events; }

private:
    std::unique_ptr<engine::Messenger> m_messenger;
    packages::Authentication *m_auth = nullptr;
    QList<std::optional<packages::AuthUser>> m_events;
};

// Runs the task to its end; the AuthException it failed with, or none when it succeeded.
template<typename T>
std::optional<packages::AuthException> authFailure(QCoro::Task<T> task)
{
    try {
        velmorin::testing::wait(std::move(task));
    } catch (const packages::AuthException &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace velmorin::testing
