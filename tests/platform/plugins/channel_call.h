#pragma once

#include "platform/engine/platform_error.h"

#include <QFuture>
#include <QTest>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

// The outcome of a finished channel call: its result, or the code of its PlatformError.
struct ChannelOutcome
{
    QVariant result;
    std::optional<QString> errorCode;
};

// Waits (running the event loop) until the call has finished; returns nullopt when it has not.
inline std::optional<ChannelOutcome> finishedOutcome(QFuture<QVariant> future, int timeoutMs = 5000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        return std::nullopt;
    try {
        return ChannelOutcome{future.result(), std::nullopt};
    } catch (const velmorin::engine::PlatformError &error) {
        return ChannelOutcome{{}, error.code()};
    }
}

// How an observed task ended.
template<typename T>
struct TaskOutcome
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template<>
struct TaskOutcome<void>
{
    bool done = false;
    std::exception_ptr error;
};

// Awaits the task from its start, so that its end is seen however the test drives the event loop
// (QTRY_VERIFY(outcome.done)).
template<typename T>
QCoro::Task<> observe(QCoro::Task<T> task, TaskOutcome<T> &outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.done = true;
}
