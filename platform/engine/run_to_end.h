#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace velmorin::engine {

namespace detail {

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *failure, QEventLoop *loop,
                      bool *done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<> runInto(QCoro::Task<> task, std::exception_ptr *failure, QEventLoop *loop, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

// Runs a task to its end in a nested event loop and returns its result or rethrows its failure. For
// command-line drivers and tests; QCoro 0.8's waitFor() never returns from a task that throws.
template<typename T>
T runToEnd(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::runInto(std::move(task), &failure, &loop, &done);
        if (!done)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        auto driver = detail::runInto(std::move(task), &result, &failure, &loop, &done);
        if (!done)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

} // namespace velmorin::engine
