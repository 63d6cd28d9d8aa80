// AuthService against the real Firebase Authentication emulator, with Google sign-in through a
// loopback OAuth provider.

#include "app/auth_service.h"
#include "platform/components/google_sign_in/google_sign_in.h"
#include "platform/engine/binding.h"
#include "tests/platform/authentication/auth_emulator.h"
#include "tests/platform/authentication/auth_test_support.h"
#include "tests/platform/google_sign_in/fake_oauth_provider.h"
#include "velmorin/settings.h"

#include <QSignalSpy>
#include <QTest>

using velmorin::app::AuthException;
using velmorin::app::AuthService;
using velmorin::app::PlainError;
using velmorin::components::GoogleSignIn;
using velmorin::testing::AuthEmulator;
using velmorin::testing::FakeOAuthProvider;
using velmorin::testing::wait;

namespace {

// Shared by most tests. init wipes the emulator's accounts before each test, so the same address
// can be created again.
const QString email = QStringLiteral("carla@example.com");
const QString password = QStringLiteral("segredo1");

// Runs the task to its end and returns the PlainError message. It returns an empty string when the
// task finished without one. Any other exception reaches the calling test.
QString plainFailure(QCoro::Task<> task)
{
    try {
        wait(std::move(task));
    } catch (const PlainError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class AuthServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nobodySignedIn();
    void emailSignInAndCreation();
    void googleSignIn();
    void cancelledGoogleSignInSendsNoRequest();
    void passwordAndGoogleUserIsPasswordUser();
    void userWithoutEmailGetsNoResetEmail();
    void signOutRunsGoogleSignOutForEveryUser();
    void googleSignOutRunsBeforeTheFirebaseOne();
    void deleteAccount();

private:
    AuthEmulator m_emulator;
    // Rebuilt for every test in init. It is held by pointer so the old provider can be destroyed
    // before its successor is built.
    std::unique_ptr<FakeOAuthProvider> m_provider;
};

void AuthServiceTest::initTestCase()
{
    // Without the emulator no test can run, so its error text is printed and the whole case stops
    // here.
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    velmorin::engine::Messenger *messenger = velmorin::engine::Binding::messenger();
    // Both plugins are installed on the engine's messenger, and the app is initialised with demo
    // options, before any AuthService call. The authentication plugin gets a store service unique
    // to this run.
    velmorin::plugins::installAppCorePlugin(messenger);
    velmorin::plugins::AuthenticationPluginOptions options;
    options.storeService = velmorin::testing::uniqueStoreService();
    velmorin::plugins::installAuthenticationPlugin(messenger, options);
    wait(velmorin::packages::AppCore::initializeApp(velmorin::testing::demoOptions()));
}

void AuthServiceTest::init()
{
    // Signs out any user the previous test left behind, before the accounts are wiped, so each
    // test starts with nobody signed in.
    if (AuthService::currentUser())
        wait(AuthService::signOut());
    m_emulator.clearAccounts();
    m_provider.reset(); // its successor's overrides must outlive its destructor
    m_provider = std::make_unique<FakeOAuthProvider>();
    // By default the fake consent page returns a Google token for the shared address. Single tests
    // replace it before signing in.
    m_provider->setIdToken(AuthEmulator::fakeGoogleIdToken(QStringLiteral("g-7"), email, QStringLiteral("Carla")));
}

void AuthServiceTest::cleanupTestCase()
{
    m_provider.reset();
    m_emulator.stop();
}

void AuthServiceTest::nobodySignedIn()
{
    QVERIFY(!AuthService::currentUser());
    QVERIFY(!AuthService::isPasswordUser());
    // With nobody signed in, deleteAccount and signOut both finish without error.
    // sendPasswordReset is refused with a PlainError.
    wait(AuthService::deleteAccount());
    // The emulator's out-of-band codes count the e-mails it sent. The list does not grow when the
    // reset is refused.
    const qsizetype codesBefore = m_emulator.oobCodes().size();
    QCOMPARE(plainFailure(AuthService::sendPasswordReset()), QStringLiteral("Não há e-mail associado a esta conta."));
    QCOMPARE(m_emulator.oobCodes().size(), codesBefore);
    wait(AuthService::signOut());
}

void AuthServiceTest::emailSignInAndCreation()
{
    // Counts every user change from here on: creation, sign-out and the final sign-in.
    QSignalSpy changes(AuthService::userChanges(), &velmorin::app::AuthUserChanges::changed);
    const auto created = wait(AuthService::createUserWithEmail(email, password));
    QVERIFY(created);
    QCOMPARE(AuthService::currentUser(), created);
    QVERIFY(AuthService::isPasswordUser());
    const qsizetype codesBefore = m_emulator.oobCodes().size();
    wait(AuthService::sendPasswordReset());
    // A reset for a password user adds exactly one out-of-band code.
    QCOMPARE(m_emulator.oobCodes().size(), codesBefore + 1);
    wait(AuthService::signOut());
    QVERIFY(!AuthService::currentUser());

    try {
        wait(AuthService::signInWithEmail(email, QStringLiteral("errada12")));
        QFAIL("signed in with a wrong password");
    } catch (const AuthException &error) {
        QCOMPARE(error.code(), QStringLiteral("wrong-password"));
    }
    // Blanks reach the service as typed.
    try {
        wait(AuthService::signInWithEmail(u' ' + email + u' ', password));
        QFAIL("the e-mail address was trimmed");
    } catch (const AuthException &error) {
        // The padded address matches no account, so the emulator answers user-not-found rather
        // than wrong-password.
        QCOMPARE(error.code(), QStringLiteral("user-not-found"));
    }
    const auto user = wait(AuthService::signInWithEmail(email, password));
    QCOMPARE(user->uid, created->uid);
    // The two failed sign-ins add no change to the count.
    QCOMPARE(changes.size(), 3); // created, signed out, signed in
}

void AuthServiceTest::googleSignIn()
{
    std::optional<velmorin::app::AuthUser> user;
    try {
        // Any exception fails the test with its own message.
        user = wait(AuthService::signInWithGoogle());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(user);
    QCOMPARE(user->email, email);
    // A user signed in only through Google has google.com as its sole provider, so isPasswordUser
    // is false.
    QCOMPARE(user->providerIds, QStringList{QStringLiteral("google.com")});
    QCOMPARE(AuthService::currentUser(), user);
    QVERIFY(!AuthService::isPasswordUser());
    // The consent page was asked for the project's OAuth client (the server client id setting).
    QCOMPARE(QUrlQuery(m_provider->openedUrl()).queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded),
             QString::fromUtf8(velmorin::settings::googleClientId));
}

void AuthServiceTest::cancelledGoogleSignInSendsNoRequest()
{
    m_provider->setConsent(FakeOAuthProvider::Consent::CancelButton);
    // Cancelling on the consent page yields an empty optional rather than an exception, and no
    // account appears in the emulator.
    QVERIFY(!wait(AuthService::signInWithGoogle()));
    QVERIFY(!AuthService::currentUser());
    QVERIFY(m_emulator.accounts().isEmpty());
}

void AuthServiceTest::passwordAndGoogleUserIsPasswordUser()
{
    wait(AuthService::createUserWithEmail(email, password));
    // The emulator's link call needs the password user's current Firebase ID token.
    const auto idToken = wait(velmorin::packages::Authentication::instance()->idToken());
    QVERIFY(idToken);
    m_emulator.linkGoogle(*idToken, AuthEmulator::fakeGoogleIdToken(QStringLiteral("g-7"), email));
    wait(AuthService::signOut());

    const auto user = wait(AuthService::signInWithGoogle());
    QVERIFY(user);
    // The Google sign-in returns the linked account with both providers. Having the password
    // provider among them makes isPasswordUser true.
    QCOMPARE(user->providerIds.size(), 2);
    QVERIFY(AuthService::isPasswordUser());
}

void AuthServiceTest::userWithoutEmailGetsNoResetEmail()
{
    // A Google token with an empty address gives a user whose e-mail is missing or empty. Either
    // way the reset is refused and no code is sent.
    m_provider->setIdToken(AuthEmulator::fakeGoogleIdToken(QStringLiteral("g-no-mail"), QString()));
    const qsizetype codesBefore = m_emulator.oobCodes().size();
    const auto user = wait(AuthService::signInWithGoogle());
    QVERIFY(user);
    QVERIFY(!user->email || user->email->isEmpty());
    QCOMPARE(plainFailure(AuthService::sendPasswordReset()), QStringLiteral("Não há e-mail associado a esta conta."));
    QCOMPARE(m_emulator.oobCodes().size(), codesBefore);
}

void AuthServiceTest::signOutRunsGoogleSignOutForEveryUser()
{
    wait(AuthService::signInWithGoogle());
    QVERIFY(GoogleSignIn::currentAccount());
    wait(AuthService::signOut());
    // A second account signs in with a password, so the following sign-out is one for a user that
    // never used Google.
    wait(AuthService::createUserWithEmail(QStringLiteral("outra@example.com"), password));
    // A password user: the Google sign-out still runs (and succeeds with no Google account).
    wait(AuthService::signOut());
    QVERIFY(!GoogleSignIn::currentAccount());
    QVERIFY(!AuthService::currentUser());
}

// The Firebase sign-out announces itself on the authentication-state stream; by then the Google account
// must already be gone.
void AuthServiceTest::googleSignOutRunsBeforeTheFirebaseOne()
{
    QVERIFY(wait(AuthService::signInWithGoogle()));
    QVERIFY(GoogleSignIn::currentAccount());
    // Gets one entry per notification without a user, recording whether Google still had an
    // account at that moment.
    QList<bool> googleSignedInAtFirebaseSignOut;
    const QMetaObject::Connection recorder = connect(
        AuthService::userChanges(), &velmorin::app::AuthUserChanges::changed, this,
        [&googleSignedInAtFirebaseSignOut](const std::optional<velmorin::app::AuthUser> &user) {
            // Only the null user that the sign-out announces is recorded. Notifications carrying a
            // user are skipped.
            if (!user)
                googleSignedInAtFirebaseSignOut.append(GoogleSignIn::currentAccount().has_value());
        });
    wait(AuthService::signOut());
    // The lambda holds a reference to the local list, so it is disconnected before the list goes
    // out of scope.
    disconnect(recorder);
    // Exactly one sign-out notification arrived, and by then the Google account was already gone.
    QCOMPARE(googleSignedInAtFirebaseSignOut, QList<bool>{false});
    QVERIFY(!AuthService::currentUser());
}

void AuthServiceTest::deleteAccount()
{
    QSignalSpy changes(AuthService::userChanges(), &velmorin::app::AuthUserChanges::changed);
    wait(AuthService::createUserWithEmail(email, password));
    wait(AuthService::deleteAccount());
    QVERIFY(!AuthService::currentUser());
    QVERIFY(m_emulator.accounts().isEmpty());
    // Creation and deletion give two changes, and the last one carries no user.
    QCOMPARE(changes.size(), 2);
    QVERIFY(!changes.last().first().value<std::optional<velmorin::app::AuthUser>>());
}

QTEST_MAIN(AuthServiceTest)
#include "test_auth_service.moc"
