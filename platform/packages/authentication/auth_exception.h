#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace velmorin::packages {

// A failure of the authentication service: the Firebase SDK's code ("wrong-password",
// "requires-recent-login", "network-request-failed", ...) and its message. Default visibility, so a
// catch in another library sees the same type.
class Q_DECL_EXPORT AuthException : public QException
{
public:
    AuthException(QString code, QString message = {});

    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }

    // The message, or the code when there is none.
    const char *what() const noexcept override;

    void raise() const override;
    AuthException *clone() const override;

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace velmorin::packages
