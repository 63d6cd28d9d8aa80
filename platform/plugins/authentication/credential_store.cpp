/*
 * Keeps one secret entry, named by service and key, in the system credential store through
 * QtKeychain jobs exposed as coroutines. Each of read, write and remove starts a job and awaits
 * runJob, whose future resolves with the job's outcome, or with an unanswered outcome on timeout
 * or when the store is destroyed. A timeout or any error other than a missing entry calls giveUp,
 * which clears m_usable once; from then on every method returns at once without starting a job.
 */
#include "credential_store.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcCredentialStore, "velmorin.authentication.store")

namespace velmorin::plugins {

namespace {

// A default-constructed value means no answer: the timeout and the store's destruction both settle
// with it.
struct JobOutcome
{
    bool answered = false; // false: no answer within the timeout
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

// Starts the job and resolves with its outcome, or with "not answered" after the timeout. The job
// deletes itself when it finishes; one that never does is left to the store.
QFuture<JobOutcome> runJob(QKeychain::Job *job, int timeoutMs, QObject *context)
{
    // The promise and the flag are shared by the three callbacks so that only the first to fire
    // resolves the future; for example a job that finishes after 1 s wins, and the timer firing at
    // 3000 ms then does nothing.
    auto promise = std::make_shared<QPromise<JobOutcome>>();
    auto settled = std::make_shared<bool>(false);
    promise->start();
    QFuture<JobOutcome> future = promise->future();
    auto settle = [promise, settled](JobOutcome outcome) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    QObject::connect(job, &QKeychain::Job::finished, context, [settle](QKeychain::Job *finished) {
        JobOutcome outcome;
        outcome.answered = true;
        outcome.error = finished->error();
        outcome.errorString = finished->errorString();
        // Only a read job carries data; a write or delete outcome leaves it empty.
        if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            outcome.data = reading->binaryData();
        settle(std::move(outcome));
    });
    QTimer::singleShot(timeoutMs, context, [settle] { settle(JobOutcome{}); });
    // A store that goes away while a job runs still resumes its caller (with "not answered").
    QObject::connect(context, &QObject::destroyed, [settle] { settle(JobOutcome{}); });
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    return future;
}

} // namespace

CredentialStore::CredentialStore(QString service, QString key, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_key(std::move(key))
    , m_timeoutMs(timeoutMs)
{
}

void CredentialStore::giveUp(const QString &why)
{
    // Only the first failure clears the flag and logs the warning; later ones return here.
    if (!m_usable)
        return;
    m_usable = false;
    qCWarning(lcCredentialStore).noquote()
        << QStringLiteral("The system credential store is not usable (%1): the signed-in user is kept for "
                          "this run only.")
               .arg(why);
}

QCoro::Task<std::optional<QByteArray>> CredentialStore::read()
{
    if (!m_usable)
        co_return std::nullopt;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    // After the await the store may be gone (its destruction settles the future), so the guard is
    // checked before any member is touched.
    QPointer<CredentialStore> self(this);
    const JobOutcome outcome = co_await runJob(job, m_timeoutMs, this);
    if (!self)
        co_return std::nullopt;
    if (!outcome.answered) {
        giveUp(QStringLiteral("no answer"));
        co_return std::nullopt;
    }
    // A missing entry is a normal empty answer and leaves the store usable.
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError) {
        giveUp(outcome.errorString);
        co_return std::nullopt;
    }
    co_return outcome.data;
}

QCoro::Task<bool> CredentialStore::write(QByteArray data)
{
    if (!m_usable)
        co_return false;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_key);
    job->setBinaryData(data);
    QPointer<CredentialStore> self(this);
    const JobOutcome outcome = co_await runJob(job, m_timeoutMs, this);
    if (!self)
        co_return false;
    if (!outcome.answered) {
        giveUp(QStringLiteral("no answer"));
        co_return false;
    }
    if (outcome.error != QKeychain::NoError) {
        giveUp(outcome.errorString);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> CredentialStore::remove()
{
    if (!m_usable)
        co_return false;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_key);
    QPointer<CredentialStore> self(this);
    const JobOutcome outcome = co_await runJob(job, m_timeoutMs, this);
    if (!self)
        co_return false;
    if (!outcome.answered) {
        giveUp(QStringLiteral("no answer"));
        co_return false;
    }
    // Removing an entry that does not exist still counts as removed.
    if (outcome.error == QKeychain::EntryNotFound)
        co_return true;
    if (outcome.error != QKeychain::NoError) {
        giveUp(outcome.errorString);
        co_return false;
    }
    co_return true;
}

} // namespace velmorin::plugins
