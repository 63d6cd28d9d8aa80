#include "text_recognizer.h"

#include "platform/engine/image_decoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <dlfcn.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace velmorin::components {

using namespace Qt::Literals::StringLiterals;

namespace {

// Tesseract's OpenMP teams make a page several times slower on a machine with few cores (the
// threads spin while they wait for each other; 5.4 s against 25 s for a 300 dpi page on two
// cores), so recognition runs single-threaded unless OMP_THREAD_LIMIT says otherwise. The
// variable itself cannot be set from here: the OpenMP runtime reads it when it is loaded, before
// any code of ours runs. Allowing no active parallel level has the same effect, and it is looked
// up at run time so that a Tesseract built without OpenMP needs nothing.
void limitOpenMpThreads()
{
    if (qEnvironmentVariableIsSet("OMP_THREAD_LIMIT"))
        return;
    using SetMaxActiveLevels = void (*)(int);
    if (void *symbol = dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))
        reinterpret_cast<SetMaxActiveLevels>(symbol)(0);
}

// An image of maxImagePixels pixels decodes within the process's one allocation limit, even at 16
// bits a channel with alpha.
static_assert(engine::fitsImageAllocationLimit(TextRecognizer::maxImagePixels, 8));

// The image's size from its file's header, or an invalid size when neither Qt nor Leptonica knows
// the format. The size is the stored one; turning by an EXIF orientation keeps the pixel count.
QSize headerSize(QImageReader &reader, const QString &path)
{
    const QSize size = reader.size();
    if (size.isValid())
        return size;
    l_int32 format = 0;
    l_int32 width = 0;
    l_int32 height = 0;
    if (pixReadHeader(QFile::encodeName(path).constData(), &format, &width, &height, nullptr, nullptr, nullptr) == 0)
        return {width, height};
    return {};
}

struct PixDeleter
{
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};

} // namespace

class TextRecognizer::Engine
{
public:
    explicit Engine(const ModelLocation &model)
    {
        limitOpenMpThreads();
        if (m_api.Init(QFile::encodeName(model.dataPath).constData(), model.language.toUtf8().constData(),
                       tesseract::OEM_DEFAULT)
            != 0) {
            throw TextRecognitionError(u"Não foi possível carregar o modelo de reconhecimento de texto \"%1\"."_s.arg(model.language));
        }
        // Whole pages with their layout found automatically, as Tesseract's own command line does.
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
    }

    ~Engine() { m_api.End(); }

    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    QString recognize(const QString &path)
    {
        const std::lock_guard lock(m_mutex);
        limitOpenMpThreads();
        const QFileInfo info(path);
        if (!info.isFile())
            throw TextRecognitionError(u"Arquivo de imagem não encontrado: %1"_s.arg(path));

        // The size comes from the header alone, so an image too large is refused before it is
        // decoded. Qt reads the headers of its formats; Leptonica those of the formats Qt lacks.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = headerSize(reader, path);
        if (size.isValid() && qint64{size.width()} * size.height() > maxImagePixels)
            throw TextRecognitionError(imageTooLargeText(size));

        // Leptonica reads the file as Tesseract's command line does (resolution included), but
        // ignores an EXIF orientation; Qt's image plugins read an image that must be turned or
        // mirrored upright, and the formats Leptonica was built without.
        std::unique_ptr<Pix, PixDeleter> pix;
        if (reader.transformation() == QImageIOHandler::TransformationNone)
            pix.reset(pixRead(QFile::encodeName(path).constData()));
        QImage image;
        if (pix) {
            m_api.SetImage(pix.get());
        } else {
            image = reader.read();
            if (image.isNull())
                throw TextRecognitionError(u"Não foi possível ler a imagem %1: %2"_s.arg(path, reader.errorString()));
            image.convertTo(QImage::Format_RGB888);
            m_api.SetImage(image.constBits(), image.width(), image.height(), 3, static_cast<int>(image.bytesPerLine()));
            const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
            if (dpi > 0)
                m_api.SetSourceResolution(dpi);
        }

        std::unique_ptr<char[]> text(m_api.GetUTF8Text());
        m_api.Clear();
        if (!text)
            throw TextRecognitionError(u"O reconhecimento de texto falhou para %1."_s.arg(path));
        return QString::fromUtf8(text.get());
    }

private:
    std::mutex m_mutex;
    tesseract::TessBaseAPI m_api;
};

namespace {

using EngineFuture = QFuture<std::shared_ptr<TextRecognizer::Engine>>;

TextRecognitionError closedError()
{
    return TextRecognitionError(u"O reconhecedor de texto foi fechado."_s);
}

QCoro::Task<QString> recognizeWhenLoaded(EngineFuture loading, QString path)
{
    const std::shared_ptr<TextRecognizer::Engine> engine = co_await loading;
    auto recognition = QtConcurrent::run([engine, path]() -> QString {
        try {
            return engine->recognize(path);
        } catch (const TextRecognitionError &) {
            throw;
        } catch (const std::exception &error) {
            throw TextRecognitionError(u"O reconhecimento de texto falhou: %1"_s.arg(QString::fromLocal8Bit(error.what())));
        }
    });
    co_return co_await recognition;
}

QCoro::Task<> waitForLoad(EngineFuture loading)
{
    co_await loading;
}

QCoro::Task<QString> failRecognition(TextRecognitionError error)
{
    throw error;
    co_return QString();
}

QCoro::Task<> failWait(TextRecognitionError error)
{
    throw error;
    co_return;
}

} // namespace

TextRecognizer::TextRecognizer(QString script)
{
    m_engine = QtConcurrent::run([script]() -> std::shared_ptr<Engine> {
        try {
            return std::make_shared<Engine>(locateModel(script));
        } catch (const TextRecognitionError &) {
            throw;
        } catch (const std::exception &error) {
            throw TextRecognitionError(u"Não foi possível carregar o reconhecedor de texto: %1"_s.arg(QString::fromLocal8Bit(error.what())));
        }
    });
}

TextRecognizer::~TextRecognizer()
{
    close();
}

void TextRecognizer::close()
{
    // Dropping the future neither waits for the load nor for a recognition: each holds the engine
    // for as long as it runs.
    m_closed = true;
    m_engine = {};
}

QCoro::Task<QString> TextRecognizer::processImage(QString path)
{
    if (m_closed)
        return failRecognition(closedError());
    return recognizeWhenLoaded(m_engine, std::move(path));
}

QCoro::Task<> TextRecognizer::ready()
{
    if (m_closed)
        return failWait(closedError());
    return waitForLoad(m_engine);
}

QString TextRecognizer::imageTooLargeText(QSize size)
{
    return u"A imagem é grande demais para o reconhecimento de texto: %1 × %2 pixels (o limite é %3 milhões de pixels)."_s
        .arg(size.width())
        .arg(size.height())
        .arg(maxImagePixels / 1'000'000);
}

TextRecognizer::ModelLocation TextRecognizer::locateModel(const QString &script)
{
    QStringList directories;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        directories << prefix << prefix + u"/tessdata"_s;
    directories << u"/usr/share/tesseract-ocr/5/tessdata"_s << u"/usr/share/tesseract-ocr/4.00/tessdata"_s
                << u"/usr/share/tessdata"_s << u"/usr/local/share/tessdata"_s;
    const QString fileName = script + u".traineddata"_s;
    for (const QString &directory : std::as_const(directories)) {
        const QDir dir(directory);
        if (QFileInfo(dir.filePath(fileName)).isFile())
            return {dir.absolutePath(), script};
        if (QFileInfo(dir.filePath(u"script/"_s + fileName)).isFile())
            return {dir.absolutePath(), u"script/"_s + script};
    }
    throw TextRecognitionError(u"O modelo de reconhecimento de texto \"%1\" não está instalado."_s.arg(script));
}

} // namespace velmorin::components
