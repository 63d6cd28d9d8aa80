#pragma once

#include "functions_exception.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velmorin::components {

// Yields the signed-in user's ID token, refreshed when it has expired, or none when nobody is signed in.
using IdTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

struct CallableOptions
{
    // The whole exchange, from sending the request to the end of the answer.
    std::chrono::milliseconds timeout{60000};
};

class CallableFunctions;

// One callable function of a client, by name, with its options.
class HttpsCallable
{
public:
    // Calls the function with data (maps, lists, texts, numbers, booleans, null) and completes with the
    // function's result data. Throws what CallableFunctions::call throws.
    QCoro::Task<QVariant> call(QVariant data) const;

    const QString &name() const { return m_name; }
    const CallableOptions &options() const { return m_options; }

private:
    friend class CallableFunctions;
    HttpsCallable(CallableFunctions *functions, QString name, CallableOptions options);

    CallableFunctions *m_functions;
    QString m_name;
    CallableOptions m_options;
};

// The client of the callable functions of one cloud project in one region: the callable protocol of
// Cloud Functions for Firebase over HTTPS. A call POSTs {"data": ...} as JSON to
// https://REGION-PROJECT.cloudfunctions.net/NAME with the ID token of the signed-in user as bearer
// (no Authorization header when nobody is signed in); {"result": ...} is the result data.
//
// FUNCTIONS_EMULATOR_HOST (host:port) sends the calls to the local emulator instead
// (http://HOST/PROJECT/REGION/NAME), but only for a demo- project or a build that enables the emulators
// (VELMORIN_ALLOW_EMULATORS), and only when the host is this machine (engine::mayUseEmulator: localhost,
// 127.0.0.0/8, ::1): a token never goes over plain HTTP to another machine. An emulator host that is not honoured is ignored with a warning.
//
// Failures: FunctionsException when the function answered with an error; FunctionsCallError when the
// request failed, timed out, or the answer is not of the protocol; the token source's own failures
// unchanged. UI thread only; the client must outlive its calls.
class CallableFunctions
{
public:
    CallableFunctions(QString projectId, QString region, IdTokenSource idToken);
    ~CallableFunctions();
    CallableFunctions(const CallableFunctions &) = delete;
    CallableFunctions &operator=(const CallableFunctions &) = delete;

    const QString &projectId() const { return m_projectId; }
    const QString &region() const { return m_region; }

    HttpsCallable httpsCallable(QString name, CallableOptions options = {});
    QCoro::Task<QVariant> call(QString name, QVariant data, CallableOptions options = {});

    // Where a call of the function goes, given FUNCTIONS_EMULATOR_HOST's value and whether the build
    // enables the emulators (the rule above). ignoredHost, when given, is set when a host was named but
    // not honoured.
    static QUrl functionUrl(const QString &projectId, const QString &region, const QString &name,
                            const QString &emulatorHost, bool buildEnablesEmulators, bool *ignoredHost = nullptr);

private:
    QString m_projectId;
    QString m_region;
    IdTokenSource m_idToken;
    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_warnedAboutHost = false;
};

} // namespace velmorin::components
