/*
 * Wraps each method of the page rendering channel as a coroutine. Every public call packs its
 * arguments into a QVariantMap keyed by the channel's constants, sends it through call() on the
 * stored messenger, awaits the reply and checks its shape before returning a typed value. A
 * document is opened first to get the id that every later call passes; closePage releases a page
 * and close releases the document. A reply that does not convert raises a PlatformError coded
 * "malformed-reply" that names the method.
 */
#include "page_renderer.h"

#include "platform/engine/engine.h"
#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/channels/page_rendering_channel.h"

#include <qcoro/qcorofuture.h>

#include <QVariantMap>

namespace velmorin::packages {

using namespace Qt::Literals::StringLiterals;
using engine::PlatformError;
namespace channel = page_rendering_channel;

namespace {

// Builds the error every method raises when a reply lacks a field or has the wrong type; the
// method name fills the message's placeholder.
PlatformError malformedReply(QLatin1StringView method)
{
    return PlatformError(u"malformed-reply"_s, u"Resposta inesperada do renderizador de PDF (%1)."_s.arg(method));
}

} // namespace

// Delegates to the other constructor with the binding's messenger, which may be null; a null
// messenger is only detected at the first call.
PdfRenderer::PdfRenderer()
    : PdfRenderer(engine::Binding::messenger())
{
}

PdfRenderer::PdfRenderer(engine::Messenger *messenger)
    : m_messenger(messenger)
{
}

namespace {

// Every method goes through here. A null messenger throws inside the calling coroutine's body, so
// the error travels with that task like any other failure.
QFuture<QVariant> call(engine::Messenger *messenger, QLatin1StringView method, const QVariantMap &arguments)
{
    if (!messenger)
        throw PlatformError(u"no-handler"_s, u"O renderizador de PDF não está disponível."_s);
    return engine::CallChannel(messenger, QString(channel::channelName)).invoke(QString(method), arguments);
}

} // namespace

QCoro::Task<PageRenderingDocument> PdfRenderer::open(QString path) const
{
    auto future = call(m_messenger, channel::methodOpen, {{QString(channel::keyPath), path}});
    const QVariantMap result = (co_await future).toMap();
    bool idOk = false;
    bool countOk = false;
    PageRenderingDocument document;
    // A missing key gives an invalid QVariant, whose conversion sets the flag to false, so absent
    // and ill-typed fields both end in malformed-reply.
    document.id = result.value(QString(channel::keyId)).toLongLong(&idOk);
    document.pageCount = result.value(QString(channel::keyPageCount)).toInt(&countOk);
    if (!idOk || !countOk)
        throw malformedReply(channel::methodOpen);
    co_return document;
}

QCoro::Task<int> PdfRenderer::pageCount(qint64 documentId) const
{
    auto future = call(m_messenger, channel::methodPageCount, {{QString(channel::keyId), documentId}});
    const QVariant result = co_await future;
    bool ok = false;
    const int count = result.toInt(&ok);
    if (!ok)
        throw malformedReply(channel::methodPageCount);
    co_return count;
}

QCoro::Task<QSizeF> PdfRenderer::pageSize(qint64 documentId, int pageIndex) const
{
    auto future = call(m_messenger, channel::methodPageSize,
                       {{QString(channel::keyId), documentId}, {QString(channel::keyPage), pageIndex}});
    const QVariantMap result = (co_await future).toMap();
    bool widthOk = false;
    bool heightOk = false;
    const QSizeF size(result.value(QString(channel::keyWidth)).toDouble(&widthOk),
                      result.value(QString(channel::keyHeight)).toDouble(&heightOk));
    if (!widthOk || !heightOk)
        throw malformedReply(channel::methodPageSize);
    co_return size;
}

QCoro::Task<std::optional<QByteArray>> PdfRenderer::render(qint64 documentId, int pageIndex, double width,
                                                           double height) const
{
    auto future = call(m_messenger, channel::methodRender,
                       {{QString(channel::keyId), documentId},
                        {QString(channel::keyPage), pageIndex},
                        {QString(channel::keyWidth), width},
                        {QString(channel::keyHeight), height}});
    const QVariant result = co_await future;
    // An invalid or null reply means the plugin made no image, which is not an error; a reply of
    // any type other than QByteArray is.
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    if (result.typeId() != QMetaType::QByteArray)
        throw malformedReply(channel::methodRender);
    co_return result.toByteArray();
}

QCoro::Task<> PdfRenderer::closePage(qint64 documentId, int pageIndex) const
{
    auto future = call(m_messenger, channel::methodClosePage,
                       {{QString(channel::keyId), documentId}, {QString(channel::keyPage), pageIndex}});
    // The reply's value is ignored, but awaiting it still makes a failed call throw out of this
    // task.
    co_await future;
}

QCoro::Task<> PdfRenderer::close(qint64 documentId) const
{
    auto future = call(m_messenger, channel::methodClose, {{QString(channel::keyId), documentId}});
    co_await future;
}

} // namespace velmorin::packages
