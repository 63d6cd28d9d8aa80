/*
 * Keeps the message and its UTF-8 copy, which what() returns.
 */
#include "text_recognition_error.h"

namespace velmorin::components {

TextRecognitionError::TextRecognitionError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

} // namespace velmorin::components
