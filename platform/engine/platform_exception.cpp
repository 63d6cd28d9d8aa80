/*
 * Carries a platform failure as a QException with its code, message and details; raise() rethrows
 * a copy and clone() copies it whole.
 */
#include "platform_exception.h"

namespace velmorin::engine {

// The what() text is built once, as the UTF-8 of the message or, when that is empty, of the code.
PlatformException::PlatformException(QString code, QString message, QVariant details)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_what((m_message.isEmpty() ? m_code : m_message).toUtf8())
{
}

const char *PlatformException::what() const noexcept
{
    return m_what.constData();
}

void PlatformException::raise() const
{
    throw *this;
}

PlatformException *PlatformException::clone() const
{
    return new PlatformException(*this);
}

} // namespace velmorin::engine
