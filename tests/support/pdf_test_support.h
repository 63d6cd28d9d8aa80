#pragma once

// Helpers shared by the document-operation tests: running a task to its end, a private documents
// directory, and looking at result files with qpdf and poppler's tools.

#include "platform/engine/run_to_end.h"
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

#include <sys/resource.h>

namespace testsupport {

// A PDF of the given objects (numbered from 1, the first the catalog) with a correct
// cross-reference table.
inline QByteArray pdfOf(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline QString testdata(const QString &relative)
{
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/") + relative;
}

// Every PDF of the corpus's valid files, by name.
inline QStringList validCorpusFiles()
{
    const QDir dir(testdata(QStringLiteral("pdf/valid")));
    QStringList paths;
    for (const QString &name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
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

// Lowers the process's address-space limit, while it lives, to what the process maps now plus
// `headroom` bytes, so that a large allocation fails as it does on a machine short of memory.
// AddressSanitizer maps terabytes of shadow memory up front, so there is no such limit under it.
class AddressSpaceLimit
{
public:
    static bool available()
    {
#if defined(__SANITIZE_ADDRESS__)
        return false;
#else
        return true;
#endif
    }

    explicit AddressSpaceLimit(qint64 headroom)
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        qint64 mapped = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    mapped = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(mapped + headroom);
        QVERIFY(mapped > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

private:
    rlimit m_old {};
};

// The pages of `path` up to `last` (1-based) rendered by pdftoppm at `dpi` from their CropBox, as a
// viewer shows them.
inline QList<QImage> renderAll(const QString &path, int dpi, qint64 last)
{
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-cropbox"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-l"), QString::number(last), QStringLiteral("-png"), path, prefix});
    QList<QImage> images;
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        images.append(QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32));
    return images;
}

// The target page (1-based) of every link on every page of `path`, in the order poppler lists
// them with the text they cover; 0 for a link that leads nowhere.
inline QList<QList<int>> linkTargets(const QString &path)
{
    const QString xml = QString::fromUtf8(run(QStringLiteral("pdftohtml"),
                                              {QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"),
                                               QStringLiteral("-q"), path}));
    static const QRegularExpression item(QStringLiteral("<page number=\"(\\d+)\"|<a href=\"[^\"#]*(?:#(\\d+))?\""));
    QList<QList<int>> pages;
    for (const auto &m : item.globalMatch(xml)) {
        if (!m.captured(1).isEmpty())
            pages.append(QList<int>());
        else if (!pages.isEmpty())
            pages.last().append(m.captured(2).toInt());
    }
    return pages;
}

// A JPEG damaged as named: "cut N" keeps the first N percent of its bytes, "zeroed scan" and
// "scrambled scan" overwrite 2000 bytes in the middle of its entropy data, "huge header" claims
// 65535 x 65535 pixels for the same data.
inline QByteArray damagedJpeg(const QByteArray &jpeg, const QString &damage)
{
    QByteArray bytes = jpeg;
    const qsizetype scan = bytes.lastIndexOf(QByteArray("\xFF\xDA"));
    const qsizetype middle = (scan + bytes.size()) / 2;
    if (damage.startsWith(QStringLiteral("cut "))) {
        bytes.truncate(bytes.size() * damage.mid(4).toInt() / 100);
    } else if (damage == QStringLiteral("zeroed scan")) {
        bytes.replace(middle, 2000, QByteArray(2000, '\0'));
    } else if (damage == QStringLiteral("scrambled scan")) {
        for (qsizetype i = middle; i < middle + 2000; ++i)
            bytes[i] = char((i * 7919) % 251);
    } else if (damage == QStringLiteral("huge header")) {
        const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0"));
        bytes.replace(frame + 5, 4, QByteArray("\xFF\xFF\xFF\xFF"));
    }
    return bytes;
}

} // namespace testsupport
