#pragma once

#include "platform/components/text_recognizer/text_recognition_error.h"

#include <QFuture>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velmorin::components {

// A text recogniser for one script (Tesseract through its C++ API, with the script model installed
// in the system's tessdata). Each instance has its own engine, whose model is loaded on a worker
// thread as soon as the instance is made; every recognition runs on a worker thread too, one at a
// time, so the UI thread never waits for either.
//
// close() (also run by the destructor) returns at once: a recognition still running keeps the
// engine alive until it has ended, then the engine is freed on its worker thread.
// Use an instance from one thread (the UI thread).
class TextRecognizer
{
public:
    explicit TextRecognizer(QString script = QStringLiteral("Latin"));
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer &) = delete;
    TextRecognizer &operator=(const TextRecognizer &) = delete;

    // The most pixels an image may have to be recognised. Tesseract keeps several full-size copies
    // of a page (grey, binary, and its own working images), so memory and time grow with the pixel
    // count: a 30000 × 30000 image took 3.6 GB and 51 s. The limit lets the largest usual scan
    // through, an A3 page at 600 dpi (7016 × 9921 pixels, 69.6 million), with room to spare.
    static constexpr qint64 maxImagePixels = 100'000'000;

    // The whole text recognised in the image file at path (any format Leptonica or Qt reads), as
    // the engine gives it, upright as its EXIF orientation says. Throws TextRecognitionError when
    // the model did not load, the image cannot be read, it has more than maxImagePixels pixels
    // (found from the file's header, before anything is decoded) or the recogniser has been closed.
    QCoro::Task<QString> processImage(QString path);

    // The Portuguese sentence of the error for an image of the given size above maxImagePixels.
    static QString imageTooLargeText(QSize size);

    // Waits until the model has loaded; throws TextRecognitionError when it failed to.
    QCoro::Task<> ready();

    void close();
    bool isClosed() const { return m_closed; }

    // The tessdata directory holding the script's model, and the model's name within it
    // (e.g. "Latin" or "script/Latin"). Looks in $TESSDATA_PREFIX, then the standard paths.
    // Throws TextRecognitionError when the model is not installed.
    struct ModelLocation
    {
        QString dataPath;
        QString language;
    };
    static ModelLocation locateModel(const QString &script);

    class Engine;

private:
    QFuture<std::shared_ptr<Engine>> m_engine;
    bool m_closed = false;
};

} // namespace velmorin::components
