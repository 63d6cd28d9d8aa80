#pragma once

// Test fixture: the real Firebase Authentication and Functions emulators, started together by
// tools/firebase/emulators.sh on free ports of their own, the Functions emulator serving the tests'
// own "aiAssist" (functions_fixture/index.js). The function runs on the node modules installed for
// functions/ (scripts/install-deps.sh).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "tests/platform/authentication/auth_emulator.h"

namespace velmorin::testing {

class FunctionsEmulator
{
public:
    inline static const QString projectId = QStringLiteral("demo-velmorinpdf");

    ~FunctionsEmulator() { stop(); }

    // Starts both emulators and sets FIREBASE_AUTH_EMULATOR_HOST and FUNCTIONS_EMULATOR_HOST for this
    // process; false (with the script's output in error()) when they did not come up.
    bool start()
    {
        // QTemporaryDir makes the state folder private (mode 0700), as the script requires.
        if (!m_state.isValid() || !m_source.isValid() || !writeSource())
            return false;
        QString output;
        bool ok = runScript({QStringLiteral("start"), QStringLiteral("--only"), QStringLiteral("auth,functions")},
                            &output);
        if (ok) {
            // The ports the script picked and the emulators took (see AuthEmulator).
            m_authPort = AuthEmulator::emulatorPort(m_state.path(), "FIREBASE_AUTH_EMULATOR_HOST");
            m_functionsPort = AuthEmulator::emulatorPort(m_state.path(), "FUNCTIONS_EMULATOR_HOST");
            if (m_authPort == 0 || m_functionsPort == 0) {
                output += QStringLiteral("\nthe run's hosts file names no port of the emulators");
                runScript({QStringLiteral("stop")}, nullptr);
                ok = false;
            }
        }
        m_error = output;
        if (ok) {
            qputenv("FIREBASE_AUTH_EMULATOR_HOST", authHost().toUtf8());
            qputenv("FUNCTIONS_EMULATOR_HOST", functionsHost().toUtf8());
        }
        m_running = ok;
        return ok;
    }

    void stop()
    {
        if (!m_running)
            return;
        runScript({QStringLiteral("stop")}, nullptr);
        m_running = false;
    }

    QString authHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_authPort); }
    QString functionsHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_functionsPort); }
    const QString &error() const { return m_error; }

    // How many runs of the function the emulator has begun so far (from its log).
    int executions() const { return static_cast<int>(log().count("Beginning execution of \"southamerica-east1-aiAssist\"")); }
    // How many runs of the function have finished so far.
    int finishedExecutions() const { return static_cast<int>(log().count("Finished \"southamerica-east1-aiAssist\"")); }

private:
    QByteArray log() const
    {
        QFile file(m_state.filePath(QStringLiteral("emulator.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The fixture's function with the node modules of functions/.
    bool writeSource()
    {
        const QString fixture = QStringLiteral(VELMORIN_SOURCE_DIR "/tests/support/functions_fixture/");
        for (const QString &name : {QStringLiteral("index.js"), QStringLiteral("package.json")}) {
            if (!QFile::copy(fixture + name, m_source.filePath(name)))
                return false;
        }
        return QFile::link(QStringLiteral(VELMORIN_SOURCE_DIR "/functions/node_modules"),
                           m_source.filePath(QStringLiteral("node_modules")));
    }

    bool runScript(const QStringList &arguments, QString *output)
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Free ports, never the default ones, picked and taken by the script.
        environment.insert(QStringLiteral("VELMORIN_AUTH_EMULATOR_PORT"), QStringLiteral("0"));
        environment.insert(QStringLiteral("VELMORIN_FUNCTIONS_EMULATOR_PORT"), QStringLiteral("0"));
        environment.remove(QStringLiteral("VELMORIN_EMULATOR_DATA"));
        environment.insert(QStringLiteral("VELMORIN_FUNCTIONS_SOURCE"), m_source.path());
        environment.insert(QStringLiteral("VELMORIN_EMULATOR_STATE"), m_state.path());
        environment.insert(QStringLiteral("VELMORIN_EMULATOR_OWNER_PID"), QString::number(QCoreApplication::applicationPid()));
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(VELMORIN_SOURCE_DIR "/tools/firebase/emulators.sh"), arguments);
        const bool finished = script.waitForFinished(180000);
        if (output)
            *output = QString::fromLocal8Bit(script.readAll());
        return finished && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    QTemporaryDir m_state;
    QTemporaryDir m_source;
    quint16 m_authPort = 0;
    quint16 m_functionsPort = 0;
    bool m_running = false;
    QString m_error;
};

} // namespace velmorin::testing
