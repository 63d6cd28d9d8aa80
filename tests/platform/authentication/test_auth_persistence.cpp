// The signed-in user survives a restart through a real Secret Service (gnome-keyring on a private
// session bus), and is gone after sign-out; a credential store that never answers leaves the user
// signed in for the run only.

#include "auth_emulator.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using velmorin::testing::AuthEmulator;

namespace {

// The helper program's path comes from a compile-time definition; every step in both tests runs it
// as a process of its own, so whatever the user keeps must outlast the process that signed in.
const QString helper = QStringLiteral(VELMORIN_SESSION_HELPER);

// Both runners set exitCode to -1 when the process did not end with a normal exit, so a crash can
// never pass for a step's own exit code.
struct StepResult
{
    int exitCode = -1;
    QString output;
};

} // namespace

class AuthPersistenceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void userSurvivesRestartUntilSignOut();
    void storeThatNeverAnswersKeepsUserForTheRunOnly();

private:
    // Runs the steps one after another, each as a new process, on one private session bus with an
    // unlocked gnome-keyring; stops at the first step that fails.
    StepResult runUnderSecretService(const QList<QStringList> &steps);
    // Runs one helper invocation outside any private bus and waits for it while pumping this
    // process's events; the caller supplies the whole environment.
    StepResult runStep(const QStringList &step, const QProcessEnvironment &environment);

    AuthEmulator m_emulator;
    // Shared by both tests and all their steps: it holds the runtime and data directories, the
    // keyring's files and the silent bus socket, and the plain-text scan walks all of it.
    QTemporaryDir m_home;
};

void AuthPersistenceTest::initTestCase()
{
    // The emulator must be running before any step, because every environment below points the
    // helper at m_emulator.host().
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    QVERIFY(m_home.isValid());
    // The XDG runtime directory must belong to the user with mode 0700, so it is created here and
    // restricted right away.
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("run"))));
    QFile::setPermissions(m_home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                       | QFileDevice::ExeOwner);
}

void AuthPersistenceTest::init()
{
    // Each test starts with no emulator accounts, so a create step cannot fail on an address left
    // over from the other test.
    m_emulator.clearAccounts();
}

void AuthPersistenceTest::cleanupTestCase()
{
    m_emulator.stop();
}

StepResult AuthPersistenceTest::runUnderSecretService(const QList<QStringList> &steps)
{
    // The keyring is unlocked with a password on stdin before any step; if that fails the script
    // ends with 90, which keeps a keyring failure apart from the helper's own exit codes.
    QStringList script{QStringLiteral("echo -n test-password | gnome-keyring-daemon --unlock --components=secrets "
                                      ">/dev/null || exit 90")};
    for (const QStringList &step : steps) {
        // Helper path and arguments are each wrapped in single quotes for sh; for example
        // {"expect-user", "a@b"} becomes 'helper' 'expect-user' 'a@b' || exit $?.
        QStringList quoted{QStringLiteral("'%1'").arg(helper)};
        for (const QString &argument : step)
            quoted << QStringLiteral("'%1'").arg(argument);
        // "|| exit $?" ends the script at the first failing step and passes that step's code up as
        // the script's exit code.
        script << quoted.join(u' ') + QStringLiteral(" || exit $?");
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR all point into the temporary home, so the keyring
    // and the bus write nowhere outside it.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), m_emulator.host());
    // With the inherited bus address removed, no step can reach the desktop's own session bus.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // dbus-run-session starts a private session bus, runs the script on it and shuts the bus down
    // when sh exits, so the keyring and every step share one bus for the whole run.
    process.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script.join(u'\n')});
    // Gives the whole script up to two minutes.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

StepResult AuthPersistenceTest::runStep(const QStringList &step, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(helper, step);
    StepResult result;
    // The test's own event loop keeps running so the silent bus can accept connections.
    QDeadlineTimer deadline(120000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The channels are separate here, so stderr is placed before stdout and the order in which
    // lines were printed is lost.
    result.output = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    return result;
}

void AuthPersistenceTest::userSurvivesRestartUntilSignOut()
{
    const QString mail = QStringLiteral("persiste@example.com");
    // create signs the user in; each expect-user is a new process that must find the session in
    // the keyring, then sign-out must leave the next process with no user.
    const StepResult result = runUnderSecretService({
        {QStringLiteral("create"), mail, QStringLiteral("segredo1")},
        {QStringLiteral("expect-user"), mail},
        {QStringLiteral("expect-user"), mail},
        {QStringLiteral("sign-out")},
        {QStringLiteral("expect-none")},
    });
    // Exit code 0 means the keyring unlocked and every step passed; 90 or a step's code otherwise.
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    // The second test expects exactly this phrase when the store cannot be used, so its absence
    // here shows the user was kept through the Secret Service.
    QVERIFY2(!result.output.contains(QStringLiteral("credential store is not usable")), qPrintable(result.output));
    // Nothing of the session was written next to the keyring in plain text.
    QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("refreshToken"), qPrintable(file.fileName()));
    }
}

void AuthPersistenceTest::storeThatNeverAnswersKeepsUserForTheRunOnly()
{
    // A session bus that accepts connections and never says a word.
    QLocalServer silentBus;
    const QString socketPath = m_home.filePath(QStringLiteral("silent-bus"));
    // The socket is a file inside the temporary home, so it is removed along with that directory.
    QVERIFY(silentBus.listen(socketPath));
    QList<QLocalSocket *> held;
    // Connections are accepted and kept open in held, and nothing is ever written to them, so the
    // helper's D-Bus handshake waits forever.
    connect(&silentBus, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket *socket = silentBus.nextPendingConnection())
            held << socket;
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The helper is pointed at the silent socket, with no dbus-run-session and no keyring.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socketPath);
    environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), m_emulator.host());
    environment.insert(QStringLiteral("HOME"), m_home.path());

    const QString mail = QStringLiteral("sem-cofre@example.com");
    const StepResult created = runStep({QStringLiteral("create"), mail, QStringLiteral("segredo1")}, environment);
    QVERIFY2(created.exitCode == 0, qPrintable(created.output));
    // Exactly once: create reports the unusable store a single time, not once per attempt to save.
    QCOMPARE(created.output.count(QStringLiteral("credential store is not usable")), 1);
    // "no answer" tells a store that timed out apart from one that refused.
    QVERIFY2(created.output.contains(QStringLiteral("no answer")), qPrintable(created.output));

    // A new process finds no user, so the account from create lived only in the memory of the
    // first process.
    const StepResult next = runStep({QStringLiteral("expect-none")}, environment);
    QVERIFY2(next.exitCode == 0, qPrintable(next.output));
}

QTEST_GUILESS_MAIN(AuthPersistenceTest)
#include "test_auth_persistence.moc"
