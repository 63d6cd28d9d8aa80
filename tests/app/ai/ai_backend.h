#pragma once

// Shared by the assistant's tests: the real Authentication and Functions emulators, the core and
// authentication plugins on the binding's messenger, the default app and a new e-mail user.

#include "app/auth_service.h"
#include "platform/engine/binding.h"
#include "tests/platform/authentication/auth_test_support.h"
#include "tests/support/functions_emulator.h"

#include <QTest>

namespace velmorin::testing {

// Starts emulators, installs the plugins, initialises the demo app and creates the account email
// with the password "segredo1", which is then signed in; its uid goes to *uid. Records a test failure
// (QTest::currentTestFailed()) when one of these steps does not succeed.
inline void startAssistantBackend(FunctionsEmulator &emulators, const QString &email, QString *uid)
{
    QVERIFY2(emulators.start(), qPrintable(emulators.error()));
    engine::Messenger *messenger = engine::Binding::messenger();
    plugins::installAppCorePlugin(messenger);
    plugins::AuthenticationPluginOptions options;
    options.storeService = uniqueStoreService();
    plugins::installAuthenticationPlugin(messenger, options);
    wait(packages::AppCore::initializeApp(demoOptions()));
    const auto user = wait(app::AuthService::createUserWithEmail(email, QStringLiteral("segredo1")));
    QVERIFY(user);
    *uid = user->uid;
}

} // namespace velmorin::testing
