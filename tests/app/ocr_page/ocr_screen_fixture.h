#pragma once

// Shared pieces of the text recognition screen tests: the window holding the screen, the image
// picker's and the file dialog's stand-ins, the real rendering plugin behind a recorder of its calls,
// a private temporary directory and small generated PDFs.

#include "app/ocr_page.h"
#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/theme.h"
#include "tests/support/fake_file_dialog.h"
#include "tests/support/fake_image_picker.h"
#include "tests/support/page_rendering_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace ocr_test {

using velmorin::engine::ChannelCall;
using velmorin::engine::ChannelReply;
using velmorin::test_support::FakeFileDialog;
using velmorin::test_support::FakeImagePicker;

inline QString testdata(const QString &relative)
{
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/") + relative;
}

using velmorin::test_support::pdfWithBlankPages;

// The real rendering plugin on a messenger of its own, reached through the binding's messenger by a
// handler that records each call as "method" or "method:page" (page 1-based) and passes it on.
class RecordedRenderer
{
public:
    RecordedRenderer()
    {
        velmorin::engine::Binding::messenger()->setHandler(
            QStringLiteral("velmorin/page_rendering"), [this](const ChannelCall &call, const ChannelReply &reply) {
                const QVariantMap arguments = call.arguments.toMap();
                QString entry = call.method;
                if (arguments.contains(QStringLiteral("page")))
                    entry += u':' + QString::number(arguments.value(QStringLiteral("page")).toInt() + 1);
                calls.append(entry);
                ++m_pending;
                QFuture<QVariant> answer =
                    m_plugin.messenger()->invoke(QStringLiteral("velmorin/page_rendering"), call.method, call.arguments);
                answer
                    .then(&m_context,
                          [this, reply](const QVariant &value) {
                              --m_pending;
                              reply.success(value);
                          })
                    .onFailed(&m_context,
                              [this, reply](const velmorin::engine::PlatformError &error) {
                                  --m_pending;
                                  reply.error(error.code(), error.message(), error.details());
                              })
                    .onFailed(&m_context, [this, reply] {
                        --m_pending;
                        reply.error(QStringLiteral("failed"));
                    });
            });
    }
    ~RecordedRenderer()
    {
        // A call still on its way would be answered "no-reply" while the application shuts down.
        if (!QTest::qWaitFor([this] { return m_pending == 0; }, 60000))
            qWarning("%d rendering calls still unanswered", m_pending);
        velmorin::engine::Binding::messenger()->setHandler(QStringLiteral("velmorin/page_rendering"), {});
    }

    // The document of the run was closed, that was the last call, and its answer has been passed on.
    bool documentClosedLast() const
    {
        return m_pending == 0 && !calls.isEmpty() && calls.last() == QLatin1String("close");
    }

    QStringList calls;

private:
    int m_pending = 0;
    QObject m_context;
    velmorin::test_support::RenderingChannel m_plugin;
};

// The window of a test: an App with the brand's seed, a home page under the screen, and the stand-ins.
class ScreenFixture
{
public:
    ScreenFixture()
        : app(QStringLiteral("VelmorinPDF"), velmorin::toolkit::Theme::fromSeed(0xFFE83E8C), new velmorin::toolkit::Page)
    {
        app.resize(480, 800);
        app.show();
    }

    template<typename Screen>
    Screen *open(Screen *screen)
    {
        app.navigator()->push(screen);
        return screen;
    }

    QStringList snackBars() const { return app.snackBarHost()->history(); }

    velmorin::toolkit::App app;
    FakeImagePicker picker;
    FakeFileDialog dialog;
    RecordedRenderer renderer;
};

// The page images left in the temporary directory.
inline QStringList pageImagesLeft()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("ocr_page_*")}, QDir::Files | QDir::System | QDir::Hidden);
}

// A main that gives the test a private temporary directory (where the page images go) and a
// private cache (where the camera's photo folder goes) before Qt starts.
#define VELMORIN_OCR_SCREEN_TEST_MAIN(TestClass)                                                                       \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir temp;                                                                                            \
        qputenv("TMPDIR", QFile::encodeName(temp.path()));                                                             \
        qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.path() + QStringLiteral("/cache")));                          \
        QApplication application(argc, argv);                                                                          \
        velmorin::toolkit::Navigator::setDefaultTransitionDuration(0);                                                 \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

} // namespace ocr_test
