#pragma once

#include "app/ocr_pipeline.h"
#include "platform/components/image_picker/image_picker.h"
#include "platform/toolkit/page.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QPlainTextEdit;

namespace velmorin::toolkit {
class Button;
class CircularProgress;
class IconButton;
} // namespace velmorin::toolkit

namespace velmorin::app {

// The text recogniser of one text recognition screen. processImage() yields the whole text read
// from an image file, as the engine gives it, and throws on failure; close() returns at once, also
// while a recognition runs (that recognition still ends). Used from the UI thread, one run at a time.
class OcrRecognizer
{
public:
    virtual ~OcrRecognizer() = default;
    virtual QCoro::Task<QString> processImage(QString path) = 0;
    virtual void close() = 0;

    // The Latin script recogniser (Tesseract); its model starts loading on a worker thread at once.
    static std::shared_ptr<OcrRecognizer> latin();
};

// The text recognition screen: reads the text of a camera photo, of an image from the gallery or of
// every page of a PDF, and shows it in a selectable box that the top bar's "Copiar" puts on the
// clipboard. A PDF's pages are rendered one after another at 144 pixels per inch into temporary page
// images, each deleted once its text has been read; a camera photo is deleted once its text has
// been read or its run has failed or stopped. Failures after the source was chosen are shown
// as the result ("Erro: " and the error's text); a failing or cancelled picker changes nothing.
//
// The recogniser is made with the screen and closed, without waiting, when the screen leaves the
// navigator; a PDF run then stops before its next page and still closes the document.
class OcrPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit OcrPage(QWidget *parent = nullptr);
    // A screen that uses the given recogniser (tests) instead of making the Latin one.
    explicit OcrPage(std::shared_ptr<OcrRecognizer> recognizer, QWidget *parent = nullptr);
    ~OcrPage() override;

    void rebuild() override;

    // A recognition is running: the source buttons are disabled and the copy action is hidden.
    bool isBusy() const { return m_busy; }
    // The progress line under the buttons, shown while busy.
    const QString &statusText() const { return m_statusText; }
    // The result box's content; empty until a run has ended.
    const QString &resultText() const { return m_resultText; }

    // What the result box shows while there is no result.
    static QString placeholderText();

private:
    QCoro::Task<> fromImage(components::ImageSource source);
    QCoro::Task<> fromPdf();
    // Recognises the image file at a path with the screen's recogniser. The function keeps the
    // recogniser alive while it is held, so a run may outlive the screen.
    RecognizeFile recognizeFile() const;
    void copyResult();
    void closeRecognizer();

    bool m_busy = false;
    QString m_statusText;
    QString m_resultText;
    std::shared_ptr<OcrRecognizer> m_recognizer;
    components::ImagePicker m_picker;

    QList<toolkit::Button *> m_sourceButtons;
    toolkit::CircularProgress *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPlainTextEdit *m_result = nullptr;
    QPointer<toolkit::IconButton> m_copyButton;
};

} // namespace velmorin::app
