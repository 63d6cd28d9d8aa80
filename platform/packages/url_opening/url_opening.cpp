/*
 * Both public calls go through callWithUrl, which sends the link as a fully encoded string under
 * the channel's URL key and expects a boolean reply; the two calls differ only in the method name.
 */
#include "url_opening.h"

#include "platform/channels/url_opening_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/platform_error.h"

#include <qcoro/qcorofuture.h>

#include <QVariantMap>

namespace velmorin::packages {

using namespace Qt::Literals::StringLiterals;
using engine::PlatformError;
namespace channel = url_opening_channel;

namespace {

QCoro::Task<bool> callWithUrl(QLatin1StringView method, QUrl url)
{
    const QVariantMap arguments{{channel::keyUrl, url.toString(QUrl::FullyEncoded)}};
    auto future = engine::Binding::channel(channel::channelName).invoke(method, arguments);
    const QVariant result = co_await future;
    // A reply of any other type, or no value at all, throws rather than being read as false.
    if (result.typeId() != QMetaType::Bool)
        throw PlatformError(u"malformed-reply"_s, u"Resposta inesperada do abridor de links."_s);
    co_return result.toBool();
}

} // namespace

QCoro::Task<bool> UrlOpening::canOpenUrl(QUrl url)
{
    return callWithUrl(channel::methodCanOpen, std::move(url));
}

QCoro::Task<bool> UrlOpening::openUrl(QUrl url)
{
    return callWithUrl(channel::methodOpen, std::move(url));
}

} // namespace velmorin::packages
