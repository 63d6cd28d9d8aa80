#pragma once

#include <QByteArray>
#include <QException>
#include <QString>
#include <QVariant>

#include <optional>

namespace velmorin::components {

// A function error: the callable function answered with an error, given by its code ("invalid-argument",
// "unauthenticated", "internal", ...) and an optional message; an empty message counts as none.
// what() is the message, or the code when there is none. Default visibility, so that a catch in another
// library sees the same type.
class Q_DECL_EXPORT FunctionsException : public QException
{
public:
    explicit FunctionsException(QString code, std::optional<QString> message = std::nullopt, QVariant details = {});

    const QString &code() const noexcept { return m_code; }
    const std::optional<QString> &message() const noexcept { return m_message; }
    // The error's "details", when the function sent any.
    const QVariant &details() const noexcept { return m_details; }

    const char *what() const noexcept override { return m_what.constData(); }
    void raise() const override { throw *this; }
    FunctionsException *clone() const override { return new FunctionsException(*this); }

private:
    QString m_code;
    std::optional<QString> m_message;
    QVariant m_details;
    QByteArray m_what;
};

// Any other failure of a call: the request did not reach the function or got no answer in time, or the
// answer is not one of the callable protocol. text() (and what()) is a Portuguese sentence for people.
class Q_DECL_EXPORT FunctionsCallError : public QException
{
public:
    explicit FunctionsCallError(QString text);

    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }
    void raise() const override { throw *this; }
    FunctionsCallError *clone() const override { return new FunctionsCallError(*this); }

private:
    QString m_text;
    QByteArray m_what;
};

} // namespace velmorin::components
