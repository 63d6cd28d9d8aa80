/*
 * Serves the page rendering channel by passing each call from the UI thread to a
 * PageRenderingWorker that lives on a QThread of its own. install() registers a handler that
 * reaches the plugin through a QPointer, so calls that arrive after the plugin is deleted get an
 * unavailable error. handle() answers unknown methods at once and queues every other call to the
 * worker. The worker's dispatch() checks the arguments, calls PdfPageRenderer and returns a
 * QVariant that becomes the reply. A PlatformError thrown on the way becomes an error reply with
 * its own code; any other std::exception becomes render-failed.
 */
#include "page_rendering_plugin.h"

#include "platform/channels/page_rendering_channel.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/plugins/page_rendering/pdf_page_renderer.h"

#include <QPointer>
#include <QVariantMap>

#include <limits>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
using engine::ChannelCall;
using engine::ChannelReply;
using engine::PlatformError;
namespace channel = page_rendering_channel;

// Owns the renderer and with it every open document; lives on the render thread.
class PageRenderingWorker : public QObject
{
public:
    // Runs on the render thread. It checks the argument map, routes the call by method name to the
    // renderer and returns the reply value, throwing PlatformError for bad arguments or renderer
    // failures. Any method other than open, pageCount, pageSize, render or closePage falls through
    // to close, so unknown methods must be filtered out first, as handle() does.
    QVariant dispatch(const ChannelCall &call);

private:
    // Used only from dispatch(), so it is only touched on the thread the worker was moved to.
    PdfPageRenderer m_renderer;
};

namespace {

// Every method, open included, needs a map as its arguments; a list, a string or a null is refused
// with bad-arguments, and the message names the method.
QVariantMap argumentMap(const ChannelCall &call)
{
    if (call.arguments.typeId() != QMetaType::QVariantMap)
        throw PlatformError(QString(channel::errorBadArguments), u"Argumentos inválidos para %1."_s.arg(call.method));
    return call.arguments.toMap();
}

// A missing key, an invalid variant and a null value all count as absent and throw bad-arguments.
QVariant required(const QVariantMap &arguments, QLatin1StringView key)
{
    const auto it = arguments.constFind(QString(key));
    if (it == arguments.constEnd() || !it->isValid() || it->isNull())
        throw PlatformError(QString(channel::errorBadArguments), u"Falta o argumento \"%1\"."_s.arg(key));
    return *it;
}

// toLongLong accepts anything QVariant can convert, such as the string "3"; a value it cannot
// convert, such as "abc", leaves ok false and throws.
qint64 integerArgument(const QVariantMap &arguments, QLatin1StringView key)
{
    bool ok = false;
    const qint64 value = required(arguments, key).toLongLong(&ok);
    if (!ok)
        throw PlatformError(QString(channel::errorBadArguments), u"O argumento \"%1\" não é um número inteiro."_s.arg(key));
    return value;
}

// The page is read as 64 bits and then narrowed to int. A value outside int range, such as 2^40,
// throws page-out-of-range instead of wrapping around to some other page. Values inside int range,
// negative ones included, pass through and are checked against the document by the renderer.
int pageArgument(const QVariantMap &arguments)
{
    const qint64 page = integerArgument(arguments, channel::keyPage);
    if (page < std::numeric_limits<int>::min() || page > std::numeric_limits<int>::max())
        throw PlatformError(QString(channel::errorPageOutOfRange), u"Página inexistente."_s);
    return static_cast<int>(page);
}

// Same conversion rule as integerArgument, but to double; it reads the pixel width and height,
// whose sign and finiteness the renderer checks.
double numberArgument(const QVariantMap &arguments, QLatin1StringView key)
{
    bool ok = false;
    const double value = required(arguments, key).toDouble(&ok);
    if (!ok)
        throw PlatformError(QString(channel::errorBadArguments), u"O argumento \"%1\" não é um número."_s.arg(key));
    return value;
}

// The methods dispatch() can serve. handle() checks this on the UI thread, so an unknown method
// gets notImplemented without going to the render thread and never reaches the close fall-through.
bool isKnownMethod(const QString &method)
{
    for (QLatin1StringView known : {channel::methodOpen, channel::methodPageCount, channel::methodPageSize,
                                    channel::methodRender, channel::methodClosePage, channel::methodClose}) {
        if (method == known)
            return true;
    }
    return false;
}

} // namespace

QVariant PageRenderingWorker::dispatch(const ChannelCall &call)
{
    const QVariantMap arguments = argumentMap(call);
    if (call.method == channel::methodOpen) {
        // open takes its path only as a string; other types are refused, not converted.
        const QVariant path = required(arguments, channel::keyPath);
        if (path.typeId() != QMetaType::QString)
            throw PlatformError(QString(channel::errorBadArguments), u"O caminho do PDF não é um texto."_s);
        const auto opened = m_renderer.open(path.toString());
        // The reply carries the new handle together with the page count, so the caller needs no
        // separate pageCount call.
        return QVariantMap{{QString(channel::keyId), opened.id}, {QString(channel::keyPageCount), opened.pageCount}};
    }
    const qint64 id = integerArgument(arguments, channel::keyId);
    if (call.method == channel::methodPageCount)
        return m_renderer.pageCount(id);
    if (call.method == channel::methodPageSize) {
        const QSizeF size = m_renderer.pageSize(id, pageArgument(arguments));
        return QVariantMap{{QString(channel::keyWidth), size.width()}, {QString(channel::keyHeight), size.height()}};
    }
    if (call.method == channel::methodRender) {
        const auto png = m_renderer.render(id, pageArgument(arguments), numberArgument(arguments, channel::keyWidth),
                                           numberArgument(arguments, channel::keyHeight));
        // A render that yields no image still succeeds, replying with a null value.
        return png ? QVariant(*png) : QVariant();
    }
    if (call.method == channel::methodClosePage) {
        m_renderer.closePage(id, pageArgument(arguments));
        return {};
    }
    // Reached only for close, given handle()'s filter; an unknown handle throws unknown-document.
    m_renderer.close(id);
    return {};
}

PageRenderingPlugin *PageRenderingPlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new PageRenderingPlugin(messenger);
    const engine::CallChannel methods(messenger, QString(channel::channelName));
    // The handler keeps only a QPointer to the plugin; once the plugin is deleted, calls are
    // answered with unavailable.
    methods.setCallHandler([guard = QPointer<PageRenderingPlugin>(plugin)](const ChannelCall &call, const ChannelReply &reply) {
        if (!guard) {
            reply.error(QString(channel::errorUnavailable), u"O renderizador de PDF foi encerrado."_s);
            return;
        }
        guard->handle(call, reply);
    });
    return plugin;
}

PageRenderingPlugin::PageRenderingPlugin(engine::Messenger *messenger)
    : QObject(messenger)
{
    m_thread.setObjectName(u"velmorin-pdf-render"_s);
    // Created without a parent so it can be moved to the render thread. Its deletion is connected
    // to finished before the thread starts, so the deletion happens on that thread.
    m_worker = new PageRenderingWorker;
    m_worker->moveToThread(&m_thread);
    // The worker, and with it the documents, goes on the render thread as it ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

PageRenderingPlugin::~PageRenderingPlugin()
{
    // quit() ends the thread's event loop after the call in progress, and wait() blocks until the
    // thread has finished.
    m_thread.quit();
    m_thread.wait();
}

void PageRenderingPlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    if (!isKnownMethod(call.method)) {
        reply.notImplemented();
        return;
    }
    // The worker pointer and copies of the call and the reply are captured by value, so the queued
    // lambda does not depend on this plugin once it runs on the render thread.
    PageRenderingWorker *worker = m_worker;
    // Calls run in the order they were made: one queue, one thread.
    QMetaObject::invokeMethod(
        worker,
        [worker, call, reply] {
            // Exceptions must not leave the queued lambda. A PlatformError keeps its channel code
            // and details; any other std::exception is reported as render-failed with its what()
            // text.
            try {
                reply.success(worker->dispatch(call));
            } catch (const PlatformError &error) {
                reply.error(error.code(), error.message(), error.details());
            } catch (const std::exception &error) {
                reply.error(u"render-failed"_s, QString::fromLocal8Bit(error.what()));
            }
        },
        Qt::QueuedConnection);
}

} // namespace velmorin::plugins

// The host's entry point: the plugin attaches to the registrar's messenger, which owns it.
void PageRenderingPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    velmorin::plugins::PageRenderingPlugin::install(registrar->messenger());
}
