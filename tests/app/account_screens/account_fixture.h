#pragma once

// Shared pieces of the sign-in, account and settings screen tests: the real core and authentication
// plugins on the binding's messenger (the one AuthService uses), the window with a first page under
// the screens, and the ways to make users in the Authentication emulator.

#include "app/auth_service.h"
#include "app/brand.h"
#include "platform/engine/binding.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/top_bar.h"
#include "tests/platform/authentication/auth_emulator.h"
#include "tests/platform/authentication/auth_test_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>

namespace account_test {

using velmorin::testing::AuthEmulator;
using velmorin::testing::wait;

// Installs the plugins on the binding's messenger and initialises the default app; once per process,
// after FIREBASE_AUTH_EMULATOR_HOST names the service to talk to.
inline void installAuthentication()
{
    velmorin::engine::Messenger *messenger = velmorin::engine::Binding::messenger();
    velmorin::plugins::installAppCorePlugin(messenger);
    velmorin::plugins::AuthenticationPluginOptions options;
    options.storeService = velmorin::testing::uniqueStoreService();
    velmorin::plugins::installAuthenticationPlugin(messenger, options);
    wait(velmorin::packages::AppCore::initializeApp(velmorin::testing::demoOptions()));
    velmorin::toolkit::Navigator::setDefaultTransitionDuration(0);
}

// The window of one test: an App with the brand theme and a first page under the screen.
class Window
{
public:
    Window()
        : app(QStringLiteral("VelmorinPDF"), velmorin::app::Brand::theme(), new velmorin::toolkit::Page)
    {
        app.resize(480, 800);
        app.show();
    }
    ~Window()
    {
        // Dialogs still open are closed while the event loop runs.
        for (velmorin::toolkit::Dialog *dialog : velmorin::toolkit::Dialog::openDialogs(&app))
            dialog->dismiss();
        QCoreApplication::processEvents();
    }

    // Pushes the screen above what is on the stack; the future resolves with its result.
    template<typename Screen>
    Screen *open(Screen *screen, QFuture<QVariant> *result = nullptr)
    {
        QFuture<QVariant> popped = app.navigator()->push(screen);
        if (result)
            *result = popped;
        return screen;
    }

    velmorin::toolkit::Page *top() const { return app.navigator()->top(); }
    int depth() const { return app.navigator()->depth(); }
    QStringList snackBars() const { return app.snackBarHost()->history(); }
    QList<velmorin::toolkit::Dialog *> dialogs() const { return velmorin::toolkit::Dialog::openDialogs(&app); }

    velmorin::toolkit::App app;
};

// The widget of that name in the page's current top bar or body (the parts a rebuild replaced
// linger until they are deleted).
template<typename Widget>
Widget *onScreen(velmorin::toolkit::Page *page, const QString &name)
{
    for (QWidget *part : {page->topBar(), page->body()}) {
        if (Widget *widget = part ? part->findChild<Widget *>(name) : nullptr)
            return widget;
    }
    return nullptr;
}

// The title of the page's top bar (the standard bar's or the gradient bar's).
inline QString titleOf(velmorin::toolkit::Page *page)
{
    if (auto *bar = qobject_cast<velmorin::toolkit::AppBarBase *>(page->topBar())) {
        if (auto *text = bar->findChild<QLabel *>(QStringLiteral("gradientAppBarTitle")))
            return text->text();
        return bar->title();
    }
    return {};
}

// An e-mail and password account made through the emulator's sign-up, optionally with a display
// name set through its account update (the sign-up sets none); nobody is signed in by it.
inline QString createPasswordAccount(AuthEmulator &emulator, const QString &email, const QString &password,
                                     const std::optional<QString> &displayName = std::nullopt)
{
    const QJsonObject created = emulator.request(
        "POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=%1").arg(AuthEmulator::apiKey),
        QJsonObject{{QStringLiteral("email"), email},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("returnSecureToken"), true}});
    const QString uid = created.value(QLatin1String("localId")).toString();
    if (displayName) {
        emulator.request("POST",
                         QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:update")
                             .arg(AuthEmulator::projectId),
                         QJsonObject{{QStringLiteral("localId"), uid}, {QStringLiteral("displayName"), *displayName}});
    }
    return uid;
}

// Signs in with a Google credential whose id token carries the given claims (the emulator takes
// unsigned tokens), as the Google button would after the account choice.
inline std::optional<velmorin::app::AuthUser> signInWithGoogleToken(const QString &subject, const QString &email,
                                                                     const QString &name = {})
{
    return wait(velmorin::packages::Authentication::instance()->signInWithGoogleCredential(
        QStringLiteral("ya29.test-access"), AuthEmulator::fakeGoogleIdToken(subject, email, name)));
}

// Signs out whoever is signed in and removes every account.
inline void reset(AuthEmulator &emulator)
{
    if (velmorin::app::AuthService::currentUser())
        wait(velmorin::app::AuthService::signOut());
    emulator.clearAccounts();
}

} // namespace account_test
