#pragma once

#include "platform/components/image_picker/image_picker.h"

#include <QCameraDevice>
#include <QDialog>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;

namespace velmorin::components {

// A small dialog that shows the camera's picture and takes one photo with "Capturar" into a given
// folder. With no camera it tells the user "Nenhuma câmera encontrada." for a moment and closes by
// itself.
// After it has finished: capturedPath() is the photo's file when accepted; noCamera() or
// errorText() say why it was rejected without a cancel.
class CameraCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int noCameraMessageMsecs = 1500;

    CameraCaptureDialog(CameraDevice preferred, QString captureDirectory, QWidget *parent = nullptr);
    ~CameraCaptureDialog() override;

    // The camera the dialog would use: the preferred side, else the default, else the first one;
    // a null device when there is none.
    static QCameraDevice chooseCamera(CameraDevice preferred);

    bool noCamera() const { return m_noCamera; }
    const QString &errorText() const { return m_error; }
    const QString &capturedPath() const { return m_capturedPath; }

private:
    void capture();
    void fail(const QString &message);

    QLabel *m_message = nullptr;
    QPushButton *m_captureButton = nullptr;
    QCamera *m_camera = nullptr;
    QImageCapture *m_imageCapture = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QString m_captureDirectory;
    bool m_noCamera = false;
    QString m_error;
    QString m_capturedPath;
};

} // namespace velmorin::components
