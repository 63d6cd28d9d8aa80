#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace velmorin::components {

// A failure of the text recogniser: the model is missing or does not load, the image cannot be read,
// the recogniser was closed. message() is a Portuguese sentence for people.
class TextRecognitionError : public QException
{
public:
    explicit TextRecognitionError(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

    void raise() const override { throw *this; }
    TextRecognitionError *clone() const override { return new TextRecognitionError(*this); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace velmorin::components
