#pragma once

// Shared pieces of the tool screen tests: the window with its navigator, a file dialog and a share
// sheet that stand in for the desktop on their channels, and a private documents directory.

#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/snack_bar_host.h"
#include "tests/support/fake_file_dialog.h"
#include "tests/support/fake_share_sheet.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace screen_test {

using velmorin::engine::ChannelCall;
using velmorin::engine::ChannelReply;
using velmorin::test_support::FakeFileDialog;
using velmorin::test_support::FakeShareSheet;

inline QString testdata(const QString &relative)
{
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/") + relative;
}

// Pages of a PDF as qpdf counts them; -1 when qpdf cannot read it.
inline int qpdfPages(const QString &path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    if (!qpdf.waitForFinished(60000) || qpdf.exitCode() != 0)
        return -1;
    bool ok = false;
    const int pages = QString::fromLatin1(qpdf.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? pages : -1;
}

// A screen that records its busy flag at every rebuild and can act the moment it turns busy. A
// worker that ends before it is awaited lets a step complete without suspending, so a busy state
// may begin and end within one click; the record sees it all the same.
template<typename Screen>
class Observed : public Screen
{
public:
    void rebuild() override
    {
        Screen::rebuild();
        busyStates.append(this->isBusy());
        if (this->isBusy() && onBusy)
            onBusy();
    }

    // Busy was entered and left again since the record was last cleared.
    bool ranOnce() const { return busyStates.contains(true) && !busyStates.last(); }

    QList<bool> busyStates;
    std::function<void()> onBusy;
};

// The window of a test: an App with the brand's seed, a home page under the screen, the fakes and an
// empty documents directory for every test function.
class ScreenFixture
{
public:
    ScreenFixture()
        : app(QStringLiteral("VelmorinPDF"), velmorin::toolkit::Theme::fromSeed(0xFFE83E8C), new velmorin::toolkit::Page)
        , share([this] { return snackBars(); })
    {
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir(documents).removeRecursively();
        QDir().mkpath(documents);
        app.resize(480, 800);
        app.show();
    }
    ~ScreenFixture()
    {
        // A sheet left open is closed and its answer delivered while the event loop still runs: an
        // answer still queued when the application ends is never delivered.
        share.release();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QDir(documents).removeRecursively();
    }

    // Pushes the screen above the home page; the navigator owns it.
    template<typename Screen>
    Screen *open(Screen *screen)
    {
        app.navigator()->push(screen);
        return screen;
    }

    QStringList snackBars() const { return app.snackBarHost()->history(); }

    // The PDFs in the documents directory, sorted by name.
    QStringList results() const
    {
        QStringList files = QDir(documents).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        for (QString &file : files)
            file = documents + QLatin1Char('/') + file;
        return files;
    }

    velmorin::toolkit::App app;
    FakeFileDialog dialog;
    FakeShareSheet share;
    QString documents;
};

// A main that gives the test a private HOME (and so a private documents directory) before Qt starts.
#define VELMORIN_SCREEN_TEST_MAIN(TestClass)                                                                           \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir home;                                                                                            \
        qputenv("HOME", home.path().toLocal8Bit());                                                                    \
        qunsetenv("XDG_CONFIG_HOME");                                                                                  \
        QApplication application(argc, argv);                                                                          \
        velmorin::toolkit::Navigator::setDefaultTransitionDuration(0);                                                 \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// Under a Brazilian locale the process really formats numbers with a comma, so the point in the
// screens' texts proves they ignore it.
inline void verifyLocaleTookEffect()
{
    if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("pt_BR")))
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
}

} // namespace screen_test
