#pragma once

#include "app/plain_error.h"
#include "platform/components/callable_functions/callable_functions.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::app {

using FunctionsException = components::FunctionsException;

// The AI assistant's one service: the callable function "aiAssist" of the default cloud app in the
// build's region (VELMORIN_FUNCTIONS_REGION), called with the signed-in user's ID token. Static only.
class AiService
{
public:
    AiService() = delete;

    // Sends {"mode": mode, "text": text, "target": target, or "inglês" without one} and completes with
    // the answer: the result's "reply" when it is text; the empty string when the result is no map or
    // has no "reply" or a null one. A "reply" of another type fails with PlainError. The client's
    // failures (FunctionsException, FunctionsCallError) reach the caller unchanged. UI thread only.
    static QCoro::Task<QString> assist(QString mode, std::optional<QString> target, QString text);

    // The answer that result data carries, as assist reads it; throws PlainError for a reply that is
    // not text.
    static QString replyFrom(const QVariant &result);

private:
    // The client for the default cloud app and the region, made at the first call and kept for the
    // life of the program.
    static components::CallableFunctions &functions();
};

} // namespace velmorin::app
