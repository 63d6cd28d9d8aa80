// Where the authentication plugin's REST calls go when FIREBASE_AUTH_EMULATOR_HOST is set: to the
// emulator only for a demo- project or a build that allows emulators, and only on this machine.

#include "platform/plugins/authentication/auth_rest_client.h"

#include <QRegularExpression>
#include <QTest>

using velmorin::plugins::AuthEndpoints;

class AuthEndpointsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void emulatorVariable_data();
    void emulatorVariable();
    void withoutTheVariableTheBuildSettings();

private:
    static AuthEndpoints cloud() { return AuthEndpoints::resolve(QStringLiteral("velmorin-prod"), false); }
};

void AuthEndpointsTest::cleanup()
{
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
}

void AuthEndpointsTest::emulatorVariable_data()
{
    QTest::addColumn<QString>("projectId");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("allowedByBuild");
    QTest::addColumn<QString>("emulator"); // the host:port used, empty when the variable is ignored

    const QString demo = QStringLiteral("demo-velmorinpdf");
    const QString real = QStringLiteral("velmorin-prod");
    QTest::newRow("demo, 127.0.0.1") << demo << "127.0.0.1:9099" << false << "127.0.0.1:9099";
    QTest::newRow("demo, localhost") << demo << "localhost:9099" << false << "localhost:9099";
    QTest::newRow("demo, LOCALHOST") << demo << "LOCALHOST:9099" << false << "LOCALHOST:9099";
    QTest::newRow("demo, ::1") << demo << "[::1]:9099" << false << "[::1]:9099";
    QTest::newRow("demo, 127.8.9.10") << demo << "127.8.9.10:9099" << false << "127.8.9.10:9099";
    QTest::newRow("demo, with scheme and slash") << demo << "http://127.0.0.1:9099/" << false << "127.0.0.1:9099";
    QTest::newRow("demo, private network") << demo << "10.0.0.5:9099" << false << "";
    QTest::newRow("demo, 128.0.0.1") << demo << "128.0.0.1:9099" << false << "";
    QTest::newRow("demo, 0.0.0.0") << demo << "0.0.0.0:9099" << false << "";
    QTest::newRow("demo, ::2") << demo << "[::2]:9099" << false << "";
    QTest::newRow("demo, a name") << demo << "emulator.example.com:9099" << false << "";
    QTest::newRow("demo, localhost as a prefix") << demo << "localhost.example.com:9099" << false << "";
    QTest::newRow("demo, 127 as a prefix") << demo << "127.0.0.1.example.com:9099" << false << "";
    QTest::newRow("demo, a path after the host") << demo << "127.0.0.1:9099/x" << false << "";
    QTest::newRow("demo, the allowing build, a name") << demo << "emulator.example.com:9099" << true << "";
    QTest::newRow("real project, 127.0.0.1") << real << "127.0.0.1:9099" << false << "";
    QTest::newRow("real project, localhost") << real << "localhost:9099" << false << "";
    QTest::newRow("real project, allowing build") << real << "127.0.0.1:9099" << true << "127.0.0.1:9099";
    QTest::newRow("real project, allowing build, ::1") << real << "[::1]:9099" << true << "[::1]:9099";
    QTest::newRow("real project, allowing build, private network") << real << "10.0.0.5:9099" << true << "";
    QTest::newRow("real project, allowing build, a name") << real << "emulator.example.com:9099" << true << "";
    QTest::newRow("demo without its dash") << "demovelmorin" << "127.0.0.1:9099" << false << "";
    QTest::newRow("demo- inside the id") << "velmorin-demo-1" << "127.0.0.1:9099" << false << "";
}

void AuthEndpointsTest::emulatorVariable()
{
    QFETCH(QString, projectId);
    QFETCH(QString, variable);
    QFETCH(bool, allowedByBuild);
    QFETCH(QString, emulator);
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", variable.toUtf8());
    if (emulator.isEmpty()) {
        // Ignored with one warning, which names neither the host nor anything the calls carry.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^FIREBASE_AUTH_EMULATOR_HOST ignored")));
    }
    const AuthEndpoints endpoints = AuthEndpoints::resolve(projectId, allowedByBuild);
    if (emulator.isEmpty()) {
        qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
        const AuthEndpoints expected = cloud();
        QCOMPARE(endpoints.identityToolkit, expected.identityToolkit);
        QCOMPARE(endpoints.secureToken, expected.secureToken);
        QVERIFY(endpoints.identityToolkit.startsWith(QLatin1String("https://")));
    } else {
        QCOMPARE(endpoints.identityToolkit, QStringLiteral("http://%1/identitytoolkit.googleapis.com").arg(emulator));
        QCOMPARE(endpoints.secureToken, QStringLiteral("http://%1/securetoken.googleapis.com").arg(emulator));
    }
}

void AuthEndpointsTest::withoutTheVariableTheBuildSettings()
{
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    // No warning when there is nothing to ignore.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const AuthEndpoints endpoints = AuthEndpoints::resolve(QStringLiteral("demo-velmorinpdf"), true);
    QVERIFY(endpoints.identityToolkit.startsWith(QLatin1String("https://")));
    QVERIFY(endpoints.secureToken.startsWith(QLatin1String("https://")));
}

QTEST_GUILESS_MAIN(AuthEndpointsTest)
#include "test_auth_endpoints.moc"
