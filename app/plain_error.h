#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

#include <exception>

namespace velmorin::app {

// A failure that is only a text for the user, with no code (what() is the text).
class PlainError : public QException
{
public:
    explicit PlainError(QString text);

    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override;
    void raise() const override;
    PlainError *clone() const override;

private:
    QString m_text;
    QByteArray m_what;
};

// The text of a caught failure as a screen appends it to its prefix: what() of a std::exception,
// otherwise unknownText (each screen has its own words for that). failure must not be null.
QString errorText(const std::exception_ptr &failure, const QString &unknownText);

} // namespace velmorin::app
