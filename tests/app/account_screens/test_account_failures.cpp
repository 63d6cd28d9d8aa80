// The settings and account screens meeting answers that the authentication plugin never gives but
// its channel may carry: a sign-out that fails, refusals with a code and no message, a password user
// without an e-mail address, and answers held back until the user has left the screen. The
// authentication channel is answered here in the plugin's place; everything above it (the service,
// the screens, the navigator, the snack bars) is the program's own.

#include "app/account_page.h"
#include "app/login_page.h"
#include "app/settings_page.h"

#include "account_fixture.h"

#include "platform/channels/authentication_channel.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/list_tile.h"

#include <QHash>
#include <QVariantMap>

#include <functional>

using namespace account_test;
using velmorin::app::AccountPage;
using velmorin::app::AuthService;
using velmorin::app::LoginPage;
using velmorin::app::SettingsPage;
using velmorin::engine::ChannelCall;
using velmorin::engine::ChannelReply;
namespace channel = velmorin::authentication_channel;

namespace {

// The authentication channel's answers: a sign-in gives `user`; a method named in `refusals`
// fails with that code and message; one named in `held` waits until release(); every other call
// succeeds with nothing.
struct StandInAuthChannel
{
    struct Refusal
    {
        QString code;
        QString message;
    };

    QVariantMap user;
    QHash<QString, Refusal> refusals;
    QStringList held;
    QStringList calls;

    void install()
    {
        velmorin::engine::Binding::messenger()->setHandler(QString(channel::channelName),
                                                           [this](const ChannelCall &call, const ChannelReply &reply) {
                                                               calls.append(call.method);
                                                               if (held.contains(call.method))
                                                                   m_held.append({call.method, reply});
                                                               else
                                                                   answer(call.method, reply);
                                                           });
    }

    // Answers the held calls now.
    void release()
    {
        const auto pending = std::exchange(m_held, {});
        for (const auto &[method, reply] : pending)
            answer(method, reply);
    }

    int heldCount() const { return static_cast<int>(m_held.size()); }

private:
    void answer(const QString &method, const ChannelReply &reply)
    {
        if (refusals.contains(method)) {
            reply.error(refusals.value(method).code, refusals.value(method).message);
        } else if (method == channel::methodSignInWithEmailAndPassword) {
            reply.success(QVariantMap{{QString(channel::keyUser), user}});
        } else {
            reply.success();
        }
    }

    QList<std::pair<QString, ChannelReply>> m_held;
};

QVariantMap userRecord(const QVariant &email)
{
    return {{QString(channel::keyUid), QStringLiteral("uid-7")},
            {QString(channel::keyEmail), email},
            {QString(channel::keyDisplayName), QVariant()},
            {QString(channel::keyProviderIds), QStringList{QStringLiteral("password")}}};
}

velmorin::toolkit::ListTile *item(SettingsPage *page, const QString &name)
{
    return onScreen<velmorin::toolkit::ListTile>(page, name + QStringLiteral("Tile"));
}

// Taps the item and, for the reset and the deletion, confirms their dialog.
void start(Window &window, SettingsPage *page, const QString &action)
{
    QTest::mouseClick(item(page, action), Qt::LeftButton);
    if (action == QLatin1String("signOutItem"))
        return;
    const auto dialogs = window.dialogs();
    QVERIFY2(dialogs.size() == 1, "no confirmation dialog");
    dialogs.first()->actionButton(1)->click();
}

constexpr int outcomeLimitMs = 5000;

} // namespace

class TestAccountFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        velmorin::plugins::installAppCorePlugin(velmorin::engine::Binding::messenger());
        wait(velmorin::packages::AppCore::initializeApp(velmorin::testing::demoOptions()));
        velmorin::toolkit::Navigator::setDefaultTransitionDuration(0);
    }

    void init()
    {
        m_channel = std::make_unique<StandInAuthChannel>();
        m_channel->user = userRecord(QStringLiteral("ana@example.com"));
        m_channel->install();
        signIn();
    }

    void cleanup()
    {
        m_channel->refusals.clear();
        m_channel->held.clear();
        m_channel->release();
        if (AuthService::currentUser())
            wait(AuthService::signOut());
    }

    // A sign-out that fails: the busy state ends, the screen stays on top, nothing is shown, and
    // the user is still signed in.
    void settingsSignOutFailureKeepsTheScreen()
    {
        m_channel->refusals.insert(QString(channel::methodSignOut), {QStringLiteral("internal"), QStringLiteral("O cofre não respondeu.")});
        Window window;
        auto *page = window.open(new SettingsPage);
        start(window, page, QStringLiteral("signOutItem"));
        QVERIFY(page->isBusy());
        QVERIFY2(QTest::qWaitFor([&] { return !page->isBusy(); }, outcomeLimitMs), "still busy after the failed sign-out");
        QVERIFY(m_channel->calls.contains(QString(channel::methodSignOut)));
        QVERIFY(page->isStillShown());
        QCOMPARE(window.top(), page);
        QCOMPARE(window.snackBars(), QStringList());
        QVERIFY(window.dialogs().isEmpty());
        QVERIFY(AuthService::currentUser());
    }

    void accountSignOutFailureKeepsTheScreen()
    {
        m_channel->refusals.insert(QString(channel::methodSignOut), {QStringLiteral("internal"), QStringLiteral("O cofre não respondeu.")});
        Window window;
        auto *page = window.open(new AccountPage);
        onScreen<QAbstractButton>(page, QStringLiteral("signOutButton"))->click();
        QVERIFY2(QTest::qWaitFor([&] { return m_channel->calls.contains(QString(channel::methodSignOut)); }, outcomeLimitMs),
                 "no sign-out was asked for");
        QTest::qWait(100); // the refusal's answer reaches the screen
        QVERIFY(page->isStillShown());
        QCOMPARE(window.top(), page);
        QCOMPARE(window.depth(), 2);
        QCOMPARE(window.snackBars(), QStringList());
        QVERIFY(AuthService::currentUser());
    }

    // A password user without an e-mail address: the dialog names "seu e-mail", no request is made,
    // the screen says why, and the busy state ends.
    void resetWithoutAnEmailAddress()
    {
        wait(AuthService::signOut());
        m_channel->user = userRecord(QVariant());
        signIn();
        QVERIFY(AuthService::isPasswordUser());
        Window window;
        auto *page = window.open(new SettingsPage);
        QTest::mouseClick(item(page, QStringLiteral("changePasswordItem")), Qt::LeftButton);
        const auto dialogs = window.dialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->text(), QStringLiteral("Vamos enviar um link de redefinição de senha para:\n\nseu e-mail\n\n"
                                                         "Abra o e-mail e siga o link para criar uma nova senha."));
        dialogs.first()->actionButton(1)->click();
        QVERIFY2(QTest::qWaitFor([&] { return !window.snackBars().isEmpty(); }, outcomeLimitMs), "no message within the limit");
        QCOMPARE(window.snackBars(), QStringList{QStringLiteral("Não foi possível enviar: Não há e-mail associado a esta conta.")});
        QVERIFY2(!page->isBusy(), "still busy after the message");
        QVERIFY(!m_channel->calls.contains(QString(channel::methodSendPasswordResetEmail)));
        QVERIFY(page->isStillShown());
    }

    // The service's message after the screen's prefix, or its code when it has none.
    void refusalTexts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const QString reset = QString(channel::methodSendPasswordResetEmail);
        const QString deletion = QString(channel::methodDeleteUser);
        QTest::newRow("reset, with a message") << "changePasswordItem" << reset << "too-many-requests"
                                               << "Tente mais tarde." << "Não foi possível enviar: Tente mais tarde.";
        QTest::newRow("reset, code only") << "changePasswordItem" << reset << "too-many-requests" << ""
                                          << "Não foi possível enviar: too-many-requests";
        QTest::newRow("deletion, with a message") << "deleteAccountItem" << deletion << "user-disabled"
                                                  << "Conta desativada." << "Não foi possível excluir: Conta desativada.";
        QTest::newRow("deletion, code only") << "deleteAccountItem" << deletion << "user-disabled" << ""
                                             << "Não foi possível excluir: user-disabled";
    }

    void refusalTexts()
    {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        m_channel->refusals.insert(method, {code, message});
        Window window;
        auto *page = window.open(new SettingsPage);
        start(window, page, action);
        QVERIFY2(QTest::qWaitFor([&] { return !window.snackBars().isEmpty(); }, outcomeLimitMs), "no message within the limit");
        QCOMPARE(window.snackBars(), QStringList{shown});
        QVERIFY2(!page->isBusy(), "still busy after the message");
        QVERIFY(page->isStillShown());
        QVERIFY(AuthService::currentUser());
    }

    // The user goes back while the operation runs; whatever its answer, the screen that is gone
    // shows nothing and moves nobody: the page that was under it stays on top.
    void leavingDuringAnOperation_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("refusal"); // empty: it succeeds
        const QString reset = QString(channel::methodSendPasswordResetEmail);
        const QString deletion = QString(channel::methodDeleteUser);
        const QString signOut = QString(channel::methodSignOut);
        QTest::newRow("reset sent") << "changePasswordItem" << reset << "";
        QTest::newRow("reset refused") << "changePasswordItem" << reset << "too-many-requests";
        QTest::newRow("signed out") << "signOutItem" << signOut << "";
        QTest::newRow("sign-out failed") << "signOutItem" << signOut << "internal";
        QTest::newRow("account deleted") << "deleteAccountItem" << deletion << "";
        QTest::newRow("deletion refused") << "deleteAccountItem" << deletion << "user-disabled";
        QTest::newRow("deletion needs a fresh sign-in") << "deleteAccountItem" << deletion << "requires-recent-login";
    }

    void leavingDuringAnOperation()
    {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, refusal);
        if (!refusal.isEmpty())
            m_channel->refusals.insert(method, {refusal, QStringLiteral("Recusado.")});
        m_channel->held.append(method);
        Window window;
        auto *under = window.open(new velmorin::toolkit::Page);
        auto *page = window.open(new SettingsPage);
        start(window, page, action);
        QVERIFY2(QTest::qWaitFor([&] { return m_channel->heldCount() == 1; }, outcomeLimitMs), "the operation asked for nothing");
        QVERIFY(page->isBusy());
        qobject_cast<velmorin::toolkit::AppBarBase *>(page->topBar())->backButton()->click();
        QCOMPARE(window.top(), under);
        m_channel->held.clear();
        m_channel->release();
        QTest::qWait(100); // the answer reaches the screen that is gone
        QCOMPARE(window.top(), under);
        QCOMPARE(window.depth(), 2);
        QVERIFY(!qobject_cast<LoginPage *>(window.top()));
        QCOMPARE(window.snackBars(), QStringList());
        QVERIFY(window.dialogs().isEmpty());
    }

private:
    void signIn()
    {
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        QVERIFY(AuthService::currentUser());
    }

    std::unique_ptr<StandInAuthChannel> m_channel;
};

QTEST_MAIN(TestAccountFailures)
#include "test_account_failures.moc"
