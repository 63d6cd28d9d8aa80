#pragma once

// Helpers shared by the document-operation tests: running a task to its end, a private documents
// directory, and looking at result files with qpdf and poppler's tools.

#include "platform/engine/run_to_end.h"
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <memory>
#include <optional>

namespace testsupport {

inline QString testdata(const QString &relative)
{
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/") + relative;
}

// Runs a task to its end and returns its value or rethrows its failure.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

// A fresh HOME, so the documents directory is <home>/Documents and starts out missing.
class Home
{
public:
    Home()
    {
        m_old = qgetenv("HOME");
        qputenv("HOME", m_dir.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
    }
    ~Home() { qputenv("HOME", m_old); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    // Every file in the documents directory, hidden ones included.
    QStringList files() const
    {
        return QDir(documents()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

inline QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAll();
}

// qpdf --check: 0 no problems, 3 warnings only; anything else is a broken file.
inline int qpdfCheck(const QString &path)
{
    int code = -1;
    run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    return code;
}

inline bool passesCheck(const QString &path)
{
    const int code = qpdfCheck(path);
    return code == 0 || code == 3;
}

inline qint64 qpdfPageCount(const QString &path)
{
    int code = -1;
    const QByteArray out = run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}, &code);
    return code == 0 || code == 3 ? out.trimmed().toLongLong() : -1;
}

struct PageInfo
{
    QSizeF size; // the CropBox as poppler reports it, before rotation
    int rotation = 0;
    bool operator==(const PageInfo &o) const
    {
        return qAbs(size.width() - o.size.width()) < 0.01 && qAbs(size.height() - o.size.height()) < 0.01
               && rotation == o.rotation;
    }
};

inline QList<PageInfo> pages(const QString &path)
{
    const qint64 count = qpdfPageCount(path);
    QList<PageInfo> result;
    if (count <= 0)
        return result;
    const QString out = QString::fromUtf8(run(QStringLiteral("pdfinfo"),
                                              {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                               QString::number(count), path}));
    static const QRegularExpression sizeLine(QStringLiteral("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    static const QRegularExpression rotLine(QStringLiteral("Page\\s+(\\d+) rot:\\s+(\\d+)"));
    result.resize(count);
    for (const auto &m : sizeLine.globalMatch(out))
        result[m.captured(1).toInt() - 1].size = QSizeF(m.captured(2).toDouble(), m.captured(3).toDouble());
    for (const auto &m : rotLine.globalMatch(out))
        result[m.captured(1).toInt() - 1].rotation = m.captured(2).toInt();
    return result;
}

inline QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Page `page` (1-based) rendered by pdftoppm at `dpi` from its CropBox, as a viewer shows it.
inline QImage render(const QString &path, int page, int dpi = 72)
{
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-cropbox"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                     path, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels matching `match`.
template<typename Match>
QRect boundsOf(const QImage &image, Match match)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (match(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

inline bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace testsupport
