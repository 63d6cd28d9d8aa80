#pragma once

#include <QByteArray>
#include <QException>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmorin::components {

enum class ImageSource { Camera, Gallery };
enum class CameraDevice { Rear, Front };

// A failure of the picker itself, not a cancellation: code "no-camera" when the system has no
// camera, "camera-failed" when the camera or the capture failed. message() is Portuguese.
class ImagePickerError : public QException
{
public:
    ImagePickerError(QString code, QString message);
    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }
    void raise() const override { throw *this; }
    ImagePickerError *clone() const override { return new ImagePickerError(*this); }

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// Picks images from the gallery (a file dialog filtered to the image formats Qt reads) or the
// camera (a capture dialog on the preferred camera, else the default or only one). The files are
// handed over as they are: no scaling, no re-encoding; a camera photo is the camera's own JPEG in
// the picker's photo folder, a folder only the user can enter (mode 0700), made for this picker
// under the application's cache (or, when there is none, the system's temporary directory) the
// first time the camera is asked for. A photo stays until discardPhoto() or until the picker is
// destroyed, which removes the folder with whatever is left in it. The dialogs are window-modal to
// the parent and never block the event loop. Use from the UI thread.
class ImagePicker
{
public:
    explicit ImagePicker(QWidget *parent = nullptr);

    // The picked image's path, or nullopt when the user cancels. Throws ImagePickerError.
    QCoro::Task<std::optional<QString>> pickImage(ImageSource source, CameraDevice preferredCamera = CameraDevice::Rear);
    // Removes a camera photo that pickImage() yielded, once its user is done with it. Paths outside
    // the picker's photo folder (a gallery image) are left alone.
    void discardPhoto(const QString &path);

    // Several images from the gallery; empty when the user cancels.
    QCoro::Task<QStringList> pickSeveralImages();

    // The gallery's file-dialog filter.
    static QString galleryNameFilter();

    // For tests: replaces the dialogs. The handler gets the request and returns the picked paths
    // (empty: cancelled) or throws; an empty handler restores the dialogs.
    struct Request
    {
        ImageSource source = ImageSource::Gallery;
        bool multiple = false;
        CameraDevice preferredCamera = CameraDevice::Rear;
        // The camera: the picker's photo folder, where the photo is to be saved.
        QString captureDirectory;
    };
    using DialogHandler = std::function<QStringList(const Request &request)>;
    static void setDialogHandler(DialogHandler handler);

private:
    // The photo folder, made on first use; throws ImagePickerError when it cannot be made.
    std::shared_ptr<QTemporaryDir> photoFolder();

    QPointer<QWidget> m_parent;
    std::shared_ptr<QTemporaryDir> m_photoFolder;
};

} // namespace velmorin::components
