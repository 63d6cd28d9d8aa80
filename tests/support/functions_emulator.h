#pragma once

// Test fixture: the real Firebase Authentication and Functions emulators, started together on free
// ports of their own, serving the tests' own "aiAssist" (functions_fixture/index.js). The function
// runs on the node modules installed for functions/ (scripts/install-deps.sh).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace velmorin::testing {

class FunctionsEmulator
{
public:
    inline static const QString projectId = QStringLiteral("demo-velmorinpdf");

    ~FunctionsEmulator() { stop(); }

    // Starts both emulators and sets FIREBASE_AUTH_EMULATOR_HOST and FUNCTIONS_EMULATOR_HOST for this
    // process; false (with the emulators' output in error()) when they did not come up.
    bool start()
    {
        if (!m_state.isValid() || !pickPorts() || !writeProject())
            return false;
        m_process.setWorkingDirectory(m_state.path());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NO_UPDATE_NOTIFIER"), QStringLiteral("1"));
        environment.insert(QStringLiteral("FIREBASE_CLI_DISABLE_UPDATE_CHECK"), QStringLiteral("true"));
        environment.insert(QStringLiteral("CI"), QStringLiteral("true"));
        // No probe for a cloud metadata server: the emulators talk to loopback only.
        environment.insert(QStringLiteral("METADATA_SERVER_DETECTION"), QStringLiteral("none"));
        environment.remove(QStringLiteral("FUNCTIONS_EMULATOR_HOST"));
        environment.remove(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"));
        m_process.setProcessEnvironment(environment);
        // A session of its own, so that stop() ends the CLI and every worker it started.
        m_process.setChildProcessModifier([] { ::setsid(); });
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        m_process.start(QStringLiteral(VELMORIN_SOURCE_DIR "/tools/firebase/node_modules/.bin/firebase"),
                        {QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth,functions"),
                         QStringLiteral("--project"), projectId, QStringLiteral("--config"),
                         m_state.filePath(QStringLiteral("firebase.json"))});
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        watchOwner();
        QDeadlineTimer deadline(120000);
        while (!isReady()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
                m_error = QString::fromLocal8Bit(m_output);
                stop();
                return false;
            }
            m_process.waitForReadyRead(200);
            m_output += m_process.readAll();
        }
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", authHost().toUtf8());
        qputenv("FUNCTIONS_EMULATOR_HOST", functionsHost().toUtf8());
        return true;
    }

    // Ends both emulators and their workers.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const qint64 pid = m_process.processId();
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
        if (!m_process.waitForFinished(15000)) {
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }

    QString authHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString functionsHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_port + 1); }
    const QString &error() const { return m_error; }

    // How many runs of the function the emulator has begun so far (from its log, read now).
    int executions()
    {
        m_output += m_process.readAll();
        return static_cast<int>(m_output.count("Beginning execution of \"southamerica-east1-aiAssist\""));
    }

    // How many runs of the function have finished so far.
    int finishedExecutions()
    {
        m_output += m_process.readAll();
        return static_cast<int>(m_output.count("Finished \"southamerica-east1-aiAssist\""));
    }

private:
    bool isReady()
    {
        return m_output.contains("All emulators ready") && m_output.contains("aiAssist]: http function initialized");
    }

    // Four free ports in a row: Authentication, Functions, the emulator hub and the logging service.
    bool pickPorts()
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            const quint16 candidate = probe.serverPort();
            if (candidate > 65000)
                continue;
            QTcpServer next[3];
            bool free = true;
            for (int i = 0; i < 3 && free; ++i)
                free = next[i].listen(QHostAddress::LocalHost, candidate + 1 + i);
            if (free) {
                m_port = candidate;
                return true;
            }
        }
        return false;
    }

    bool writeProject()
    {
        const QString fixture = QStringLiteral(VELMORIN_SOURCE_DIR "/tests/support/functions_fixture");
        QDir state(m_state.path());
        if (!state.mkdir(QStringLiteral("source")))
            return false;
        for (const QString &name : {QStringLiteral("index.js"), QStringLiteral("package.json")}) {
            if (!QFile::copy(fixture + u'/' + name, state.filePath(QStringLiteral("source/") + name)))
                return false;
        }
        if (!QFile::link(QStringLiteral(VELMORIN_SOURCE_DIR "/functions/node_modules"),
                         state.filePath(QStringLiteral("source/node_modules"))))
            return false;
        const QString config = QStringLiteral(R"({
  "functions": [{ "source": "source", "codebase": "default" }],
  "emulators": {
    "auth": { "host": "127.0.0.1", "port": %1 },
    "functions": { "host": "127.0.0.1", "port": %2 },
    "hub": { "host": "127.0.0.1", "port": %3 },
    "logging": { "host": "127.0.0.1", "port": %4 },
    "ui": { "enabled": false },
    "singleProjectMode": true
  }
}
)").arg(m_port).arg(m_port + 1).arg(m_port + 2).arg(m_port + 3);
        QFile file(state.filePath(QStringLiteral("firebase.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return false;
        file.close();
        QFile rc(state.filePath(QStringLiteral(".firebaserc")));
        return rc.open(QIODevice::WriteOnly)
            && rc.write(QStringLiteral(R"({"projects":{"default":"%1"}})").arg(projectId).toUtf8()) >= 0;
    }

    // Ends the emulators when this test process ends without stop() (a crash leaves none behind).
    void watchOwner()
    {
        const QString script = QStringLiteral("while kill -0 %1 2>/dev/null && kill -0 %2 2>/dev/null; do sleep 1; done; "
                                              "kill -TERM -- -%2 2>/dev/null || true")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(m_process.processId());
        QProcess::startDetached(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    }

    QTemporaryDir m_state;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace velmorin::testing
