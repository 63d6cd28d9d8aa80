/*
 * Sends share requests over the sharing channel. shareFiles and share build an argument map,
 * adding text and subject only when they are non-empty. They hand the map to callShare, which
 * awaits the reply and accepts only the two known status strings.
 */
#include "sharing.h"

#include "platform/channels/sharing_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/platform_error.h"

#include <qcoro/qcorofuture.h>

#include <QVariantMap>

namespace velmorin::packages {

using namespace Qt::Literals::StringLiterals;
using engine::PlatformError;
namespace channel = sharing_channel;

namespace {

QCoro::Task<> callShare(QLatin1StringView method, QVariantMap arguments)
{
    auto future = engine::Binding::channel(channel::channelName).invoke(method, arguments);
    const QVariant result = co_await future;
    const QString status = result.toString();
    // Success and dismissal both complete the task normally, so callers cannot tell whether the
    // user shared; any other reply counts as malformed.
    if (status != channel::resultSuccess && status != channel::resultDismissed)
        throw PlatformError(u"malformed-reply"_s, u"Resposta inesperada do compartilhamento."_s);
}

} // namespace

QCoro::Task<> Sharing::shareFiles(QStringList paths, QString text, QString subject)
{
    QVariantMap arguments{{channel::keyPaths, paths}};
    if (!text.isEmpty())
        arguments.insert(channel::keyText, text);
    if (!subject.isEmpty())
        arguments.insert(channel::keySubject, subject);
    return callShare(channel::methodShareFiles, std::move(arguments));
}

QCoro::Task<> Sharing::share(QString text, QString subject)
{
    // Here the text key is sent even when empty; only the subject is optional.
    QVariantMap arguments{{channel::keyText, text}};
    if (!subject.isEmpty())
        arguments.insert(channel::keySubject, subject);
    return callShare(channel::methodShare, std::move(arguments));
}

} // namespace velmorin::packages
