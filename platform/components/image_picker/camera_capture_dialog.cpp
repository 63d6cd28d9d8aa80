/*
 * Shows a camera preview with Cancelar and Capturar and saves one JPEG photo to the capture
 * directory. The constructor picks a device, joins camera, viewfinder and image capture in a
 * QMediaCaptureSession and starts the camera; Capturar stays disabled until the capture reports it
 * is ready. A saved file stores its path and accepts the dialog, while a capture or camera error
 * stores a message and rejects. With no camera the dialog only shows a message and rejects itself
 * after a short delay.
 */
#include "camera_capture_dialog.h"

#include <QCamera>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace velmorin::components {

using namespace Qt::Literals::StringLiterals;

// Prefers a camera facing the requested side, then the system default, then the first listed;
// returns a null device only when none exist.
QCameraDevice CameraCaptureDialog::chooseCamera(CameraDevice preferred)
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return {};
    const auto wanted = preferred == CameraDevice::Rear ? QCameraDevice::BackFace : QCameraDevice::FrontFace;
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == wanted)
            return camera;
    }
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    return fallback.isNull() ? cameras.first() : fallback;
}

CameraCaptureDialog::CameraCaptureDialog(CameraDevice preferred, QString captureDirectory, QWidget *parent)
    : QDialog(parent)
    , m_captureDirectory(std::move(captureDirectory))
{
    setWindowTitle(u"Câmera"_s);
    auto *layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);

    const QCameraDevice device = chooseCamera(preferred);
    if (device.isNull()) {
        // Returns early: no viewfinder, buttons, camera or session are built on this path.
        m_noCamera = true;
        m_message->setText(u"Nenhuma câmera encontrada."_s);
        layout->addWidget(m_message);
        QTimer::singleShot(noCameraMessageMsecs, this, &QDialog::reject);
        return;
    }

    auto *viewfinder = new QVideoWidget(this);
    viewfinder->setMinimumSize(320, 240);
    layout->addWidget(viewfinder, 1);
    layout->addWidget(m_message);
    m_message->hide();

    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(u"Cancelar"_s, this);
    m_captureButton = new QPushButton(u"Capturar"_s, this);
    m_captureButton->setDefault(true);
    // Enabled only through readyForCaptureChanged once the capture can take a picture.
    m_captureButton->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_captureButton);
    layout->addLayout(buttons);

    m_camera = new QCamera(device, this);
    m_imageCapture = new QImageCapture(this);
    m_session = new QMediaCaptureSession(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_imageCapture);
    m_session->setVideoOutput(viewfinder);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_captureButton, &QPushButton::clicked, this, &CameraCaptureDialog::capture);
    connect(m_imageCapture, &QImageCapture::readyForCaptureChanged, m_captureButton, &QPushButton::setEnabled);
    connect(m_imageCapture, &QImageCapture::imageSaved, this, [this](int, const QString &fileName) {
        m_capturedPath = fileName;
        accept();
    });
    connect(m_imageCapture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &errorString) { fail(errorString); });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &errorString) {
        if (error != QCamera::NoError)
            fail(errorString);
    });
    m_camera->start();
}

CameraCaptureDialog::~CameraCaptureDialog()
{
    if (m_camera)
        m_camera->stop();
}

void CameraCaptureDialog::capture()
{
    // Disabled while a capture is in flight, so a second click cannot start another.
    m_captureButton->setEnabled(false);
    // Named from the current epoch milliseconds, as foto_<milliseconds>.jpg.
    const QString path = m_captureDirectory + u"/foto_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".jpg"_s;
    m_imageCapture->setFileFormat(QImageCapture::JPEG);
    m_imageCapture->captureToFile(path);
}

void CameraCaptureDialog::fail(const QString &message)
{
    // An empty error text is replaced by a generic one, so m_error is never empty after a failure.
    m_error = message.isEmpty() ? u"A câmera falhou."_s : message;
    reject();
}

} // namespace velmorin::components
