// A separate process of the authentication tests: starts the plugins with the default credential
// store, initialises the default app and does one step, so that a test can see what a new run of
// the program finds.
//
//   session_helper create EMAIL PASSWORD   creates the account (signed in)
//   session_helper expect-user EMAIL       the restored user is EMAIL, and its stored token still works
//   session_helper sign-out                signs the restored user out
//   session_helper expect-none             nobody is signed in
//
// Exit code 0 on success, 1 with a line on stderr otherwise.

#include "auth_test_support.h"

#include <QCoreApplication>
#include <QTextStream>

using velmorin::testing::wait;

namespace {

int fail(const QString &why)
{
    QTextStream(stderr) << "session_helper: " << why << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty())
        return fail(QStringLiteral("no step"));
    const QString step = arguments.first();
    try {
        // The product's own store service: this process runs on a session bus of its own.
        velmorin::testing::AuthRig rig(QStringLiteral("velmorinpdf"));
        velmorin::packages::Authentication *auth = rig.auth();
        if (step == QLatin1String("create") && arguments.size() == 3) {
            wait(auth->createUserWithEmailAndPassword(arguments[1], arguments[2]));
            return auth->currentUser() ? 0 : fail(QStringLiteral("not signed in after create"));
        }
        if (step == QLatin1String("expect-user") && arguments.size() == 2) {
            // Restored during initializeApp, before any call of the client.
            const auto user = auth->currentUser();
            if (!user)
                return fail(QStringLiteral("nobody is signed in"));
            if (user->email != arguments[1])
                return fail(QStringLiteral("signed in as %1").arg(user->email.value_or(QString())));
            if (!user->providerIds.contains(QStringLiteral("password")))
                return fail(QStringLiteral("the providers were not restored"));
            const auto token = wait(auth->idToken());
            return token && !token->isEmpty() ? 0 : fail(QStringLiteral("no id token from the stored refresh token"));
        }
        if (step == QLatin1String("sign-out")) {
            if (!auth->currentUser())
                return fail(QStringLiteral("nobody to sign out"));
            wait(auth->signOut());
            return 0;
        }
        if (step == QLatin1String("expect-none"))
            return auth->currentUser() ? fail(QStringLiteral("still signed in")) : 0;
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    return fail(QStringLiteral("unknown step %1").arg(step));
}
