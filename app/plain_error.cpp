/*
 * Wraps a user-facing text as a QException that can be copied and rethrown through clone and
 * raise; errorText turns any caught failure back into text.
 */
#include "app/plain_error.h"

namespace velmorin::app {

PlainError::PlainError(QString text)
    : m_text(std::move(text))
    , m_what(m_text.toUtf8())
{
}

const char *PlainError::what() const noexcept
{
    return m_what.constData();
}

void PlainError::raise() const
{
    throw *this;
}

PlainError *PlainError::clone() const
{
    return new PlainError(*this);
}

QString errorText(const std::exception_ptr &failure, const QString &unknownText)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return unknownText;
    }
}

} // namespace velmorin::app
