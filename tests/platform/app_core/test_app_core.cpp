// The cloud app core plugin and its client: option checks, the default app, the start state that
// the plugins building on the app hand over.

#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/packages/app_core/app_core.h"
#include "platform/plugins/app_core/app_core_plugin.h"
#include "tests/platform/authentication/auth_test_support.h"

#include <QTest>

#include <qcoro/qcorofuture.h>

using velmorin::engine::Messenger;
using velmorin::engine::PlatformError;
using velmorin::packages::AppCore;
using velmorin::packages::FirebaseOptions;
using velmorin::testing::demoOptions;
using velmorin::testing::wait;

namespace {

std::optional<PlatformError> initializeFailure(const FirebaseOptions &options, Messenger *messenger)
{
    try {
        wait(AppCore::initializeApp(options, messenger));
    } catch (const PlatformError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class AppCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void secondInitialization();
    void pluginConstantsArriveWithTheApp();
    void unknownMethodIsUnimplemented();
};

void AppCoreTest::options_data()
{
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<QString>("projectId");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("code"); // empty: accepted

    const QString key = demoOptions().apiKey;
    const QString project = demoOptions().projectId;
    const QString app = demoOptions().appId;
    QTest::newRow("build defaults") << key << project << app << "";
    QTest::newRow("dash and underscore") << QStringLiteral("AIza-_") + QString(33, u'x') << project << app << "";
    QTest::newRow("key of 38") << key.left(38) << project << app << "invalid-api-key";
    QTest::newRow("key of 40") << key + u'0' << project << app << "invalid-api-key";
    QTest::newRow("empty key") << QString() << project << app << "invalid-api-key";
    QTest::newRow("plus in key") << key.left(38) + u'+' << project << app << "invalid-api-key";
    QTest::newRow("blank in key") << key.left(38) + u' ' << project << app << "invalid-api-key";
    QTest::newRow("non-ASCII letter in key") << key.left(38) + u'é' << project << app << "invalid-api-key";
    QTest::newRow("empty project") << key << QString() << app << "invalid-options";
    QTest::newRow("blank project") << key << QStringLiteral("  ") << app << "invalid-options";
    QTest::newRow("empty app id") << key << project << QString() << "invalid-options";
}

void AppCoreTest::options()
{
    QFETCH(QString, apiKey);
    QFETCH(QString, projectId);
    QFETCH(QString, appId);
    QFETCH(QString, code);

    Messenger messenger;
    velmorin::plugins::installAppCorePlugin(&messenger);
    FirebaseOptions options = demoOptions();
    options.apiKey = apiKey;
    options.projectId = projectId;
    options.appId = appId;
    const auto failure = initializeFailure(options, &messenger);
    AppCore *app = AppCore::instance(&messenger);
    if (code.isEmpty()) {
        QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
        QVERIFY(app->isInitialized());
        QCOMPARE(app->options().apiKey, apiKey);
        return;
    }
    QVERIFY(failure);
    QCOMPARE(failure->code(), code);
    QVERIFY(!failure->message().isEmpty());
    // The key is a secret: the message that the user may see never quotes it.
    if (!apiKey.trimmed().isEmpty())
        QVERIFY(!failure->message().contains(apiKey));
    QVERIFY(!app->isInitialized());
}

void AppCoreTest::secondInitialization()
{
    Messenger messenger;
    velmorin::plugins::installAppCorePlugin(&messenger);
    wait(AppCore::initializeApp(demoOptions(), &messenger));
    QVERIFY(!initializeFailure(demoOptions(), &messenger));
    FirebaseOptions other = demoOptions();
    other.projectId = QStringLiteral("demo-other");
    const auto failure = initializeFailure(other, &messenger);
    QVERIFY(failure);
    QCOMPARE(failure->code(), QStringLiteral("duplicate-app"));
    QCOMPARE(AppCore::instance(&messenger)->options().projectId, demoOptions().projectId);
}

void AppCoreTest::pluginConstantsArriveWithTheApp()
{
    Messenger messenger;
    velmorin::plugins::installAppCorePlugin(&messenger);
    auto *state = velmorin::plugins::FirebaseAppState::of(&messenger);
    bool optionsSetFirst = false;
    state->addPluginConstants(QStringLiteral("velmorin/example"), [state, &optionsSetFirst]() -> QCoro::Task<QVariant> {
        optionsSetFirst = state->options().has_value();
        return []() -> QCoro::Task<QVariant> { co_return QStringLiteral("restored"); }();
    });
    wait(AppCore::initializeApp(demoOptions(), &messenger));
    QVERIFY(optionsSetFirst);
    QCOMPARE(AppCore::instance(&messenger)->pluginConstants(QStringLiteral("velmorin/example")).toString(),
             QStringLiteral("restored"));
}

void AppCoreTest::unknownMethodIsUnimplemented()
{
    Messenger messenger;
    velmorin::plugins::installAppCorePlugin(&messenger);
    QFuture<QVariant> reply = messenger.invoke(QStringLiteral("velmorin/app_core"), QStringLiteral("deleteApp"));
    try {
        wait([](QFuture<QVariant> future) -> QCoro::Task<QVariant> { co_return co_await future; }(reply));
        QFAIL("an unknown method succeeded");
    } catch (const PlatformError &error) {
        QCOMPARE(error.code(), QStringLiteral("unimplemented"));
    }
}

QTEST_GUILESS_MAIN(AppCoreTest)
#include "test_app_core.moc"
