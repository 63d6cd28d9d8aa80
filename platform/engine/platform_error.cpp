/*
 * Holds a platform call's failure; raise() throws and clone() heap-copies the whole object, so
 * QFuture can store it and rethrow it.
 */
#include "platform_error.h"

namespace velmorin::engine {

// m_what is initialised after m_message, so ("not-found", "") makes what() return "not-found".
PlatformError::PlatformError(QString code, QString message, QVariant details)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_what((m_message.isEmpty() ? m_code : m_message).toUtf8())
{
}

const char *PlatformError::what() const noexcept
{
    return m_what.constData();
}

void PlatformError::raise() const
{
    throw *this;
}

PlatformError *PlatformError::clone() const
{
    return new PlatformError(*this);
}

} // namespace velmorin::engine
