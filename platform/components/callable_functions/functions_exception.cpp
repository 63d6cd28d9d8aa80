/*
 * Builds the two call exceptions, keeping what() as UTF-8 bytes inside the object so the pointer
 * it returns stays valid as long as the exception does.
 */
#include "functions_exception.h"

namespace velmorin::components {

FunctionsException::FunctionsException(QString code, std::optional<QString> message, QVariant details)
    : m_code(std::move(code))
    , m_message(message && !message->isEmpty() ? std::move(message) : std::nullopt)
    , m_details(std::move(details))
    , m_what((m_message ? *m_message : m_code).toUtf8())
{
}

FunctionsCallError::FunctionsCallError(QString text)
    : m_text(std::move(text))
    , m_what(m_text.toUtf8())
{
}

} // namespace velmorin::components
