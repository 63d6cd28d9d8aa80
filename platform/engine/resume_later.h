#pragma once

// Awaiting a Qt object whose own signal ends the wait: a reply, a process, a server.
//
// Such a signal is often emitted from inside one of the object's own calls (QNetworkReply::abort()
// emits finished before it returns, and so does a reply's transfer time-out). A coroutine resumed
// right there runs the rest of its chain, its callers' included, inside that call, and when it ends
// and destroys the object, Qt goes on inside a freed object. So the coroutine is resumed from the
// event loop after the signal has returned, and the object is released with deleteLater().

#include <QObject>

#include <coroutine>
#include <memory>

namespace velmorin::engine {

// Releases a QObject with deleteLater().
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

// Owns a QObject and releases it with deleteLater().
template<typename T>
using LaterDeleted = std::unique_ptr<T, DeleteLater>;

// co_await resumeAfter(object, &Class::signal, done): resumes the coroutine from the event loop once
// signal has been emitted and has returned; at once when done is already true (the signal has been
// and gone). The object must outlive the wait (own it with LaterDeleted): a queued call to a
// destroyed object is dropped, and the coroutine would never resume.
template<typename Object, typename Signal>
class ResumeAfter
{
public:
    ResumeAfter(Object *object, Signal signal, bool done)
        : m_object(object)
        , m_signal(signal)
        , m_done(done)
    {
    }

    bool await_ready() const noexcept { return m_done; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject::connect(
            m_object, m_signal, m_object, [awaiting] { awaiting.resume(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}

private:
    Object *m_object;
    Signal m_signal;
    bool m_done;
};

template<typename Object, typename Signal>
ResumeAfter<Object, Signal> resumeAfter(Object *object, Signal signal, bool done = false)
{
    return ResumeAfter<Object, Signal>(object, signal, done);
}

} // namespace velmorin::engine
