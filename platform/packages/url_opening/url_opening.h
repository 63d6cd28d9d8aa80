#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

namespace velmorin::packages {

// The app's typed client of the URL opening channel "velmorin/url_opening". Links open in the
// desktop's program for their scheme, outside the application; only http, https and mailto links
// are opened. Calls go to the binding's messenger (engine::Binding), are asynchronous and fail with
// engine::PlatformError. Use from the UI thread.
class UrlOpening
{
public:
    // Whether openUrl would hand the link to a program.
    static QCoro::Task<bool> canOpenUrl(QUrl url);
    // Hands the link to the desktop; false when it was not opened.
    static QCoro::Task<bool> openUrl(QUrl url);
};

} // namespace velmorin::packages
