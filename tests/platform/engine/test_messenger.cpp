/*
 * Checks the Messenger channel: a handler is registered per channel name, and invoke returns a
 * QFuture that the handler's reply finishes later through the event loop, never inside the call.
 * Failures (no handler, not implemented, an error reply, a dropped reply) reach the caller as a
 * PlatformError with a code, both from result() and when awaited through QCoro. A reply may come
 * from a worker thread, and only its first answer counts. A ViewController built without an
 * application has neither engine nor view, and calls left queued at exit must not stop the process
 * from ending.
 */
#include "platform/engine/binding.h"
#include "platform/engine/engine.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

using namespace velmorin::engine;

class TestMessenger : public QObject
{
    Q_OBJECT

private slots:
    void replyArrivesAsALaterEvent();
    void failures_data();
    void failures();
    void replyFromAWorkerThreadReachesTheCaller();
    void awaitedFailureIsAPlatformError();
    void engineWithoutApplicationIsInvalid();
    // Last: leaves a call and an answered reply queued when the application object goes; the
    // process must still end (it once deadlocked there).
    void callsStillQueuedAtExit();
};

void TestMessenger::callsStillQueuedAtExit()
{
    static Messenger messenger; // outlives the application object, as the binding's does
    // The handler answers at once, so after the first invoke and one event pass its reply waits in
    // the queue, and the second call is left behind it.
    messenger.setHandler(QStringLiteral("velmorin/late"), [](const ChannelCall &, const ChannelReply &reply) {
        reply.success(QStringLiteral("late"));
    });
    (void)messenger.invoke(QStringLiteral("velmorin/late"), QStringLiteral("a"));
    QCoreApplication::processEvents(); // the handler runs and its reply is queued
    (void)messenger.invoke(QStringLiteral("velmorin/late"), QStringLiteral("b"));
}

void TestMessenger::replyArrivesAsALaterEvent()
{
    Messenger messenger;
    bool handled = false;
    // handled is captured by reference, so the test can see whether the handler ran during invoke.
    messenger.setHandler(QStringLiteral("velmorin/echo"), [&](const ChannelCall &call, const ChannelReply &reply) {
        handled = true;
        reply.success(call.arguments);
    });
    // Method "echo" with argument 42; the handler echoes call.arguments back, so the result is 42.
    QFuture<QVariant> future = messenger.invoke(QStringLiteral("velmorin/echo"), QStringLiteral("echo"), 42);
    // Nothing runs inside the call itself.
    QVERIFY(!handled);
    QVERIFY(!future.isFinished());
    // QTRY_VERIFY spins the event loop until the future finishes or its default timeout runs out.
    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result().toInt(), 42);
}

void TestMessenger::failures_data()
{
    // kind picks the handler's behaviour: 0 not implemented, 1 no handler at all, 2 an error
    // reply, 3 returning without any answer.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown method") << 0 << QStringLiteral("unimplemented");
    QTest::newRow("no handler") << 1 << QStringLiteral("no-handler");
    QTest::newRow("error reply") << 2 << QStringLiteral("boom");
    QTest::newRow("dropped reply") << 3 << QStringLiteral("no-reply");
}

void TestMessenger::failures()
{
    QFETCH(int, kind);
    QFETCH(QString, code);
    Messenger messenger;
    const QString channel = QStringLiteral("velmorin/test");
    // Kind 1 registers nothing, so the call must fail with no-handler.
    if (kind != 1) {
        messenger.setHandler(channel, [kind](const ChannelCall &, const ChannelReply &reply) {
            if (kind == 0)
                reply.notImplemented();
            else if (kind == 2)
                reply.error(QStringLiteral("boom"), QStringLiteral("it broke"));
            // kind 3: the reply is dropped unanswered
        });
    }
    QFuture<QVariant> future = messenger.invoke(channel, QStringLiteral("anything"));
    QTRY_VERIFY(future.isFinished());
    try {
        // result() rethrows the failure the future carries, which must be a PlatformError with the
        // row's code.
        future.result();
        QFAIL("expected a failure");
    } catch (const PlatformError &error) {
        QCOMPARE(error.code(), code);
    }
}

void TestMessenger::replyFromAWorkerThreadReachesTheCaller()
{
    Messenger messenger;
    messenger.setHandler(QStringLiteral("velmorin/worker"), [](const ChannelCall &, const ChannelReply &reply) {
        (void)QtConcurrent::run([reply] {
            QThread::msleep(20);
            reply.success(QStringLiteral("done"));
            reply.success(QStringLiteral("ignored")); // only the first answer counts
        });
    });
    QFuture<QVariant> future = messenger.invoke(QStringLiteral("velmorin/worker"), QStringLiteral("go"));
    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result().toString(), QStringLiteral("done"));
    // Waits for the worker before the messenger goes out of scope.
    QThreadPool::globalInstance()->waitForDone();
}

void TestMessenger::awaitedFailureIsAPlatformError()
{
    Messenger messenger;
    messenger.setHandler(QStringLiteral("velmorin/x"), [](const ChannelCall &, const ChannelReply &reply) {
        reply.error(QStringLiteral("denied"), QStringLiteral("no"));
    });
    QString seen;
    // co_await on the future rethrows its failure inside the coroutine, where it is caught.
    auto task = [&]() -> QCoro::Task<> {
        try {
            auto future = messenger.invoke(QStringLiteral("velmorin/x"), QStringLiteral("m"));
            co_await future;
        } catch (const PlatformError &error) {
            // For this handler it gives "denied:no": the code, a colon, then the message from
            // what().
            seen = error.code() + QLatin1Char(':') + QString::fromUtf8(error.what());
        }
    };
    // QCoro::waitFor runs an event loop until the task ends, so the queued reply can arrive.
    QCoro::waitFor(task());
    QCOMPARE(seen, QStringLiteral("denied:no"));
}

void TestMessenger::engineWithoutApplicationIsInvalid()
{
    // A project with a data directory that does not exist.
    EngineProject project(L"no-such-data-dir");
    ViewController controller(100, 100, project);
    // Without a working engine the controller gives null for both engine and view instead of
    // throwing.
    QVERIFY(controller.engine() == nullptr);
    QVERIFY(controller.view() == nullptr);
}

QTEST_GUILESS_MAIN(TestMessenger)
#include "test_messenger.moc"
