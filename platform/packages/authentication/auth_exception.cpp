/*
 * Implements the authentication failure: what() returns text cached at construction, and raise()
 * and clone() copy every field.
 */
#include "auth_exception.h"

namespace velmorin::packages {

// With an empty message, what() gives the code, e.g. "wrong-password".
AuthException::AuthException(QString code, QString message)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_what((m_message.isEmpty() ? m_code : m_message).toUtf8())
{
}

const char *AuthException::what() const noexcept
{
    return m_what.constData();
}

void AuthException::raise() const
{
    throw *this;
}

AuthException *AuthException::clone() const
{
    return new AuthException(*this);
}

} // namespace velmorin::packages
