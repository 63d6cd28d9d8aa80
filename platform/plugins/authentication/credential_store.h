#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::plugins {

// One secret entry in the system credential store (QtKeychain: Secret Service, Windows Credential
// Manager), never a plain file: the insecure fallback is off. A store that does not answer within
// the timeout, or has no backend at all, is given up for the rest of the run: later calls do nothing
// (read gives none), and one warning says so. The entry's content is never logged. UI thread only.
class CredentialStore : public QObject
{
    Q_OBJECT
public:
    CredentialStore(QString service, QString key, int timeoutMs, QObject *parent = nullptr);

    // The entry's content; none when there is none or the store is unusable.
    QCoro::Task<std::optional<QByteArray>> read();
    // Returns whether the entry was written.
    QCoro::Task<bool> write(QByteArray data);
    // Returns whether the entry is gone (also when there was none).
    QCoro::Task<bool> remove();

    bool isUsable() const { return m_usable; }
    const QString &service() const { return m_service; }
    const QString &key() const { return m_key; }

private:
    void giveUp(const QString &why);

    QString m_service;
    QString m_key;
    int m_timeoutMs;
    bool m_usable = true;
};

} // namespace velmorin::plugins
