#pragma once

#include "engine_export.h"

#include <QException>
#include <QString>
#include <QVariant>

namespace velmorin::engine {

// The failure of a platform call: a code fixed by the plugin ("unimplemented", "not-found", ...), a
// message for people and optional details. Derives from QException so that it crosses
// QtConcurrent and QFuture unchanged.
class VELMORIN_ENGINE_EXPORT PlatformError : public QException
{
public:
    PlatformError(QString code, QString message = {}, QVariant details = {});

    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const QVariant &details() const noexcept { return m_details; }

    // The message, or the code when there is no message.
    const char *what() const noexcept override;

    void raise() const override;
    PlatformError *clone() const override;

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
    QByteArray m_what;
};

} // namespace velmorin::engine
