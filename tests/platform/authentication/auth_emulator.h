#pragma once

// Test fixture: the real Firebase Authentication emulator (tools/firebase/emulators.sh) on a free
// port of its own, with the emulator's administrative REST calls the tests need. The script picks
// the port and starts the emulator on it, trying other ports when another program takes it first;
// the fixture reads the port the emulator listens on from the run's "hosts" file.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace velmorin::testing {

class AuthEmulator
{
public:
    inline static const QString projectId = QStringLiteral("demo-velmorinpdf");
    inline static const QString apiKey = QStringLiteral("AIzaDemoKeyForLocalEmulatorsOnly0000000");

    ~AuthEmulator() { stop(); }

    // Starts the emulator and sets FIREBASE_AUTH_EMULATOR_HOST for this process; false (with the
    // script's output in error()) when it did not come up.
    bool start()
    {
        // QTemporaryDir makes the state folder private (mode 0700), as the script requires.
        if (!m_state.isValid())
            return false;
        QString output;
        bool ok = runScript(QStringLiteral("start"), &output);
        if (ok) {
            m_port = emulatorPort(m_state.path(), "FIREBASE_AUTH_EMULATOR_HOST");
            if (m_port == 0) {
                output += QStringLiteral("\nno FIREBASE_AUTH_EMULATOR_HOST in the run's hosts file");
                runScript(QStringLiteral("stop"), nullptr);
                ok = false;
            }
        }
        m_error = output;
        if (ok)
            qputenv("FIREBASE_AUTH_EMULATOR_HOST", host().toUtf8());
        m_running = ok;
        return ok;
    }

    void stop()
    {
        if (!m_running)
            return;
        runScript(QStringLiteral("stop"), nullptr);
        m_running = false;
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    const QString &error() const { return m_error; }
    // The environment a child process needs to reach the emulator.
    QString hostVariable() const { return QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST=") + host(); }

    // Removes every account of the project.
    void clearAccounts() { request("DELETE", QStringLiteral("/emulator/v1/projects/%1/accounts").arg(projectId)); }

    // The out-of-band codes (password-reset e-mails, ...) the emulator has "sent".
    QJsonArray oobCodes()
    {
        return request("GET", QStringLiteral("/emulator/v1/projects/%1/oobCodes").arg(projectId))
            .value(QLatin1String("oobCodes"))
            .toArray();
    }

    // The project's accounts (administrative listing).
    QJsonArray accounts()
    {
        return request("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:query").arg(projectId),
                       QJsonObject{{QStringLiteral("returnUserInfo"), true}})
            .value(QLatin1String("userInfo"))
            .toArray();
    }

    void disableUser(const QString &uid)
    {
        request("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:update").arg(projectId),
                QJsonObject{{QStringLiteral("localId"), uid}, {QStringLiteral("disableUser"), true}});
    }

    // Links a Google identity to the user of the id token (the emulator takes unsigned id tokens).
    QJsonObject linkGoogle(const QString &idToken, const QString &googleIdToken)
    {
        const QString postBody = QStringLiteral("id_token=%1&providerId=google.com").arg(googleIdToken);
        return request("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=%1").arg(apiKey),
                       QJsonObject{{QStringLiteral("idToken"), idToken},
                                   {QStringLiteral("postBody"), postBody},
                                   {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                                   {QStringLiteral("returnSecureToken"), true}});
    }

    // An unsigned Google id token of the kind the emulator accepts.
    static QString fakeGoogleIdToken(const QString &subject, const QString &email, const QString &name = {})
    {
        const auto part = [](const QJsonObject &json) {
            return QString::fromLatin1(QJsonDocument(json).toJson(QJsonDocument::Compact).toBase64(
                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        QJsonObject claims{{QStringLiteral("sub"), subject},
                           {QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                           {QStringLiteral("email_verified"), true}};
        if (!email.isEmpty())
            claims.insert(QStringLiteral("email"), email);
        if (!name.isEmpty())
            claims.insert(QStringLiteral("name"), name);
        return part(QJsonObject{{QStringLiteral("alg"), QStringLiteral("none")}}) + u'.' + part(claims) + u'.';
    }

    // An administrative call; the answer's JSON (empty on failure).
    QJsonObject request(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(host(), path)));
        request.setRawHeader("Authorization", "Bearer owner");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(
            m_network.sendCustomRequest(request, verb, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // The port of a started run's emulator, from the NAME=127.0.0.1:PORT line of its "hosts" file;
    // 0 when there is none.
    static quint16 emulatorPort(const QString &state, const QByteArray &name)
    {
        QFile hosts(QDir(state).filePath(QStringLiteral("hosts")));
        if (!hosts.open(QIODevice::ReadOnly))
            return 0;
        while (!hosts.atEnd()) {
            const QByteArray line = hosts.readLine().trimmed();
            if (line.startsWith(name + '='))
                return static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt());
        }
        return 0;
    }

private:
    bool runScript(const QString &command, QString *output)
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Any free port but the default one, picked and taken by the script.
        environment.insert(QStringLiteral("VELMORIN_AUTH_EMULATOR_PORT"), QStringLiteral("0"));
        environment.remove(QStringLiteral("VELMORIN_EMULATOR_DATA"));
        environment.insert(QStringLiteral("VELMORIN_EMULATOR_STATE"), m_state.path());
        environment.insert(QStringLiteral("VELMORIN_EMULATOR_OWNER_PID"), QString::number(QCoreApplication::applicationPid()));
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(VELMORIN_SOURCE_DIR "/tools/firebase/emulators.sh"), {command});
        const bool finished = script.waitForFinished(120000);
        if (output)
            *output = QString::fromLocal8Bit(script.readAll());
        return finished && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    QTemporaryDir m_state;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
};

} // namespace velmorin::testing
