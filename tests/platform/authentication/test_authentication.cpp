// The authentication plugin and its client against the real Firebase Authentication emulator.

#include "auth_emulator.h"
#include "auth_test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmorin;
using velmorin::packages::AuthUser;
using velmorin::testing::AuthEmulator;
using velmorin::testing::AuthRig;
using velmorin::testing::authFailure;
using velmorin::testing::wait;

namespace {

// Shared by most tests; the password has eight characters, enough for the six-character minimum
// the weak-password row tests.
const QString email = QStringLiteral("ana@example.com");
const QString password = QStringLiteral("segredo1");

} // namespace

class AuthenticationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void createsAccountAndSignsIn();
    void signsInWithPassword();
    void failures_data();
    void failures();
    void signOutEndsSession();
    void sendsPasswordResetEmail();
    void deletesAccount();
    void stateEventsOnlyOnSignInAndSignOut();
    void providersComeFromTheAccount();
    void unreachableServerIsNetworkFailure();
    void callsBeforeInitializeAppFail();
    void projectOfTheCloudDoesNotUseTheEmulator();

private:
    // One emulator serves every test of this class; init empties its accounts between tests.
    AuthEmulator m_emulator;
};

void AuthenticationTest::initTestCase()
{
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
}

void AuthenticationTest::init()
{
    // Every test starts with an empty emulator, so counts such as accounts().size() == 1 hold.
    m_emulator.clearAccounts();
}

void AuthenticationTest::cleanupTestCase()
{
    m_emulator.stop();
}

void AuthenticationTest::createsAccountAndSignsIn()
{
    AuthRig rig;
    // A new rig starts with nobody signed in.
    QVERIFY(!rig.auth()->currentUser());
    const std::optional<AuthUser> user = wait(rig.auth()->createUserWithEmailAndPassword(email, password));
    QVERIFY(user);
    QCOMPARE(user->email, email);
    QVERIFY(!user->uid.isEmpty());
    QCOMPARE(user->providerIds, QStringList{QStringLiteral("password")});
    QCOMPARE(rig.auth()->currentUser(), user);
    // The rig records each auth-state change; creating an account must give exactly one, equal to
    // the returned user.
    QCOMPARE(rig.events().size(), 1);
    QCOMPARE(rig.events().first(), user);
    // The account exists on the emulator, not only in the client.
    QCOMPARE(m_emulator.accounts().size(), 1);
}

void AuthenticationTest::signsInWithPassword()
{
    {
        // The creator's rig is destroyed at the closing brace, so the sign-in below is done by a
        // separate rig.
        AuthRig creator;
        wait(creator.auth()->createUserWithEmailAndPassword(email, password));
    }
    AuthRig rig;
    const std::optional<AuthUser> user = wait(rig.auth()->signInWithEmailAndPassword(email, password));
    QVERIFY(user);
    QCOMPARE(user->email, email);
    QCOMPARE(rig.auth()->currentUser(), user);
    // Only this rig's own sign-in counts; the creator's events are not in this list.
    QCOMPARE(rig.events().size(), 1);
}

void AuthenticationTest::failures_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("wrong password") << "signIn" << email << "errada12" << "wrong-password"
                                    << "The password is invalid or the user does not have a password.";
    QTest::newRow("unknown e-mail") << "signIn" << "ninguem@example.com" << password << "user-not-found"
                                    << "no user record";
    QTest::newRow("blanks are not trimmed") << "signIn" << " ana@example.com " << password << "user-not-found"
                                            << "no user record";
    QTest::newRow("disabled user") << "signInDisabled" << email << password << "user-disabled" << "disabled";
    QTest::newRow("e-mail in use") << "create" << email << password << "email-already-in-use" << "already in use";
    QTest::newRow("weak password") << "create" << "bia@example.com" << "123" << "weak-password"
                                   << "at least 6 characters";
    QTest::newRow("badly formatted e-mail") << "create" << "nao-e-email" << password << "invalid-email"
                                            << "badly formatted";
}

void AuthenticationTest::failures()
{
    QFETCH(QString, action);
    QFETCH(QString, mail);
    QFETCH(QString, secret);
    QFETCH(QString, code);
    QFETCH(QString, messagePart);

    QString uid;
    {
        AuthRig creator;
        // The account is created for every row; its uid is only needed by the disabled row.
        uid = wait(creator.auth()->createUserWithEmailAndPassword(email, password))->uid;
    }
    if (action == QLatin1String("signInDisabled"))
        m_emulator.disableUser(uid);

    AuthRig rig;
    // Only "create" goes to sign-up; "signIn" and "signInDisabled" both go to sign-in.
    const auto failure = action == QLatin1String("create")
        ? authFailure(rig.auth()->createUserWithEmailAndPassword(mail, secret))
        : authFailure(rig.auth()->signInWithEmailAndPassword(mail, secret));
    QVERIFY(failure);
    QCOMPARE(failure->code(), code);
    // Compared without case, since the expected parts are matched against the client's messages in
    // any case.
    QVERIFY2(failure->message().contains(messagePart, Qt::CaseInsensitive), qPrintable(failure->message()));
    // what() carries the same text as message(), so code that catches only std::exception still
    // gets it.
    QCOMPARE(QString::fromUtf8(failure->what()), failure->message());
    QVERIFY(!rig.auth()->currentUser());
    // A failed call changes no state, so no event is sent.
    QVERIFY(rig.events().isEmpty());
}

void AuthenticationTest::signOutEndsSession()
{
    AuthRig rig;
    wait(rig.auth()->createUserWithEmailAndPassword(email, password));
    wait(rig.auth()->signOut());
    QVERIFY(!rig.auth()->currentUser());
    // Two events: the user from sign-up, then null for sign-out.
    QCOMPARE(rig.events().size(), 2);
    QVERIFY(!rig.events().last());

    // Nobody signed in: succeeds, no event.
    wait(rig.auth()->signOut());
    QCOMPARE(rig.events().size(), 2);
    // With nobody signed in there is no token to give.
    QVERIFY(!wait(rig.auth()->idToken()));
}

void AuthenticationTest::sendsPasswordResetEmail()
{
    AuthRig rig;
    wait(rig.auth()->createUserWithEmailAndPassword(email, password));
    wait(rig.auth()->sendPasswordResetEmail(email));
    // The emulator lists the out-of-band codes it issued; one of type PASSWORD_RESET for this
    // address proves the mail was sent.
    const QJsonArray codes = m_emulator.oobCodes();
    const bool sent = std::any_of(codes.begin(), codes.end(), [](const QJsonValue &code) {
        return code[QLatin1String("email")].toString() == email
            && code[QLatin1String("requestType")].toString() == QLatin1String("PASSWORD_RESET");
    });
    // On failure the whole list is printed.
    QVERIFY2(sent, QJsonDocument(codes).toJson().constData());

    // An address with no account fails with user-not-found.
    const auto failure = authFailure(rig.auth()->sendPasswordResetEmail(QStringLiteral("ninguem@example.com")));
    QVERIFY(failure);
    QCOMPARE(failure->code(), QStringLiteral("user-not-found"));
}

void AuthenticationTest::deletesAccount()
{
    AuthRig rig;
    wait(rig.auth()->createUserWithEmailAndPassword(email, password));
    QCOMPARE(m_emulator.accounts().size(), 1);
    wait(rig.auth()->deleteCurrentUser());
    QVERIFY(!rig.auth()->currentUser());
    // Deletion ends the session with a null event as the second entry, and the account is gone
    // from the emulator.
    QCOMPARE(rig.events().size(), 2);
    QVERIFY(!rig.events().last());
    QCOMPARE(m_emulator.accounts().size(), 0);

    // Nobody signed in: nothing to delete, no failure.
    wait(rig.auth()->deleteCurrentUser());
    // The deleted account can no longer sign in.
    const auto failure = authFailure(rig.auth()->signInWithEmailAndPassword(email, password));
    QVERIFY(failure);
    QCOMPARE(failure->code(), QStringLiteral("user-not-found"));
}

void AuthenticationTest::stateEventsOnlyOnSignInAndSignOut()
{
    AuthRig rig;
    const auto created = wait(rig.auth()->createUserWithEmailAndPassword(email, password));
    // The same user again, and a token refresh: no event.
    wait(rig.auth()->signInWithEmailAndPassword(email, password));
    // The forced refresh must return a token and still send no event.
    const std::optional<QString> token = wait(rig.auth()->idToken(true));
    QVERIFY(token && !token->isEmpty());
    wait(rig.auth()->signOut());
    const auto again = wait(rig.auth()->signInWithEmailAndPassword(email, password));
    // Lets any late queued state event arrive before the count, so a stray one from the repeat
    // sign-in or the refresh would show up.
    QCoreApplication::processEvents();

    // Exactly three: sign-up, sign-out as null, then the second sign-in.
    QCOMPARE(rig.events().size(), 3);
    QCOMPARE(rig.events()[0], created);
    QVERIFY(!rig.events()[1]);
    QCOMPARE(rig.events()[2], again);
}

void AuthenticationTest::providersComeFromTheAccount()
{
    AuthRig rig;
    wait(rig.auth()->createUserWithEmailAndPassword(email, password));
    // The emulator links Google on behalf of the account that owns this id token.
    const std::optional<QString> idToken = wait(rig.auth()->idToken());
    QVERIFY(idToken);
    // The fake Google token has subject g-1 and the same e-mail, so it is linked to this account.
    const QJsonObject linked =
        m_emulator.linkGoogle(*idToken, AuthEmulator::fakeGoogleIdToken(QStringLiteral("g-1"), email, QStringLiteral("Ana")));
    QVERIFY2(!linked.contains(QLatin1String("error")), QJsonDocument(linked).toJson().constData());

    wait(rig.auth()->signOut());
    // Signing in again makes the client read providers from the account, which now include the
    // link made outside the client.
    const auto user = wait(rig.auth()->signInWithEmailAndPassword(email, password));
    QVERIFY(user);
    QVERIFY(user->providerIds.contains(QStringLiteral("password")));
    QVERIFY(user->providerIds.contains(QStringLiteral("google.com")));

    // The Google credential alone signs in the same account.
    wait(rig.auth()->signOut());
    // A credential with the same subject g-1 but no name must reach the same account.
    const auto google = wait(rig.auth()->signInWithGoogleCredential(
        QStringLiteral("ya29.test"), AuthEmulator::fakeGoogleIdToken(QStringLiteral("g-1"), email)));
    QVERIFY(google);
    QCOMPARE(google->uid, user->uid);
}

void AuthenticationTest::unreachableServerIsNetworkFailure()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; closing the listener right away leaves a local
    // address where nothing is likely to answer.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QByteArray closedHost = "127.0.0.1:" + QByteArray::number(probe.serverPort());
    probe.close();
    const QByteArray saved = qgetenv("FIREBASE_AUTH_EMULATOR_HOST");
    // Set before the rig is built, and put back right after the call, before any check, so a
    // failed QVERIFY cannot leave the variable pointing at the closed port.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", closedHost);
    AuthRig rig;
    const auto failure = authFailure(rig.auth()->signInWithEmailAndPassword(email, password));
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", saved);
    QVERIFY(failure);
    QCOMPARE(failure->code(), QStringLiteral("network-request-failed"));
    QVERIFY(failure->message().contains(QStringLiteral("network error")));
}

void AuthenticationTest::callsBeforeInitializeAppFail()
{
    // The rig is built with false as its second argument; the sign-in is then expected to fail
    // with no-app before it reaches any server.
    AuthRig rig(velmorin::testing::uniqueStoreService(), false);
    const auto failure = authFailure(rig.auth()->signInWithEmailAndPassword(email, password));
    QVERIFY(failure);
    QCOMPARE(failure->code(), QStringLiteral("no-app"));
}

void AuthenticationTest::projectOfTheCloudDoesNotUseTheEmulator()
{
    // FIREBASE_AUTH_EMULATOR_HOST names the running emulator, but the project is one of the cloud and
    // the build does not allow emulators for it: the sign-up must not reach the emulator.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^FIREBASE_AUTH_EMULATOR_HOST ignored")));
    // Built by hand instead of through AuthRig, so that allowEmulators can be turned off; the app
    // core plugin goes in first, then authentication, and initializeApp is awaited before the
    // instance is taken.
    engine::Messenger messenger;
    plugins::installAppCorePlugin(&messenger);
    plugins::AuthenticationPluginOptions pluginOptions;
    pluginOptions.storeService = velmorin::testing::uniqueStoreService();
    pluginOptions.allowEmulators = false;
    plugins::installAuthenticationPlugin(&messenger, pluginOptions);
    packages::FirebaseOptions options = velmorin::testing::demoOptions();
    // Replaces the demo options' project id.
    options.projectId = QStringLiteral("velmorin-prod");
    wait(packages::AppCore::initializeApp(options, &messenger));
    packages::Authentication *auth = packages::Authentication::instance(&messenger);

    const QString cloudEmail = QStringLiteral("nuvem@example.com");
    const auto failure = authFailure(auth->createUserWithEmailAndPassword(cloudEmail, password));
    // Offline, or refused by the cloud for the demo key: either way the call failed elsewhere.
    QVERIFY(failure);
    // The check is on the emulator's side: no account there may carry the address used above.
    const QJsonArray accounts = m_emulator.accounts();
    for (const QJsonValue &account : accounts)
        QVERIFY(account.toObject().value(QLatin1String("email")).toString() != cloudEmail);
}

QTEST_GUILESS_MAIN(AuthenticationTest)
#include "test_authentication.moc"
