#pragma once

// Shared pieces of the images-to-PDF and signing screen tests: the shared fakes of tests/support, a
// window holding the screen, a private documents folder and small generated PDFs.

#include "platform/engine/binding.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/theme.h"
#include "tests/support/fake_file_dialog.h"
#include "tests/support/fake_image_picker.h"
#include "tests/support/fake_share_sheet.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace fixture {

inline QString testdata(const QString &relative)
{
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/") + relative;
}

// Points $HOME at a fresh folder for the test run, so results go to <tmp>/Documents.
class PrivateHome
{
public:
    PrivateHome()
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        QStandardPaths::setTestModeEnabled(true);
    }
    QString documents() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    QStringList pdfs() const
    {
        return QDir(documents()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }
    void clearDocuments() const { QDir(documents()).removeRecursively(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A window with a home page and the screen pushed above it, as the home screen opens it.
class ScreenWindow
{
public:
    explicit ScreenWindow(velmorin::toolkit::Page *screen)
        : m_screen(screen)
    {
        velmorin::toolkit::Navigator::setDefaultTransitionDuration(0);
        m_app = std::make_unique<velmorin::toolkit::App>(
            QStringLiteral("VelmorinPDF"), velmorin::toolkit::Theme::fromSeed(0xFFE83E8C), new velmorin::toolkit::Page);
        m_app->resize(1000, 1400);
        m_app->navigator()->push(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.get()));
    }
    velmorin::toolkit::App *app() const { return m_app.get(); }
    QStringList snackBars() const { return m_app->snackBarHost()->history(); }
    void close() { m_app->navigator()->pop(); }

private:
    std::unique_ptr<velmorin::toolkit::App> m_app;
    velmorin::toolkit::Page *m_screen;
};

// A PDF of `pages` empty pages of the given media box size, each with /Rotate rotate.
inline QByteArray makePdf(int pages, QSizeF size = {600, 800}, int rotate = 0)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray &body) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + ' '
                          + QByteArray::number(size.height()) + "] /Resources << >> /Contents "
                          + QByteArray::number(4 + 2 * i) + " 0 R";
        if (rotate != 0)
            page += " /Rotate " + QByteArray::number(rotate);
        object(page + " >>");
        object("<< /Length 0 >>\nstream\n\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// One page of a PDF (counted from 1) rendered by pdftoppm at dpi; null on failure.
inline QImage renderPage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                   QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                   pdf, prefix});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels darker than threshold (0..255 grey), or a null rect.
inline QRect darkBounds(const QImage &image, int threshold = 128)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace fixture
