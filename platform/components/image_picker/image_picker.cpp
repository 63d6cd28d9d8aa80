/*
 * Implements both picker sources behind one process-wide test handler: with a handler set,
 * pickImage and pickSeveralImages pass it a Request and wrap its paths in tasks; otherwise they
 * open a window-modal file or camera dialog and await it through openDialog's future, so the event
 * loop keeps running. Camera photos go into a temporary folder that photoFolder makes on first
 * use. That folder is shared with runCamera, so it outlives the picker until the dialog finishes.
 * Each dialog is deleted later, once its results have been read; a dialog destroyed early counts
 * as a cancel.
 */
#include "image_picker.h"

#include "platform/components/image_picker/camera_capture_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace velmorin::components {

using namespace Qt::Literals::StringLiterals;

namespace {

ImagePicker::DialogHandler &dialogHandler()
{
    // One static shared by every picker; empty by default, which selects the real dialogs.
    static ImagePicker::DialogHandler handler;
    return handler;
}

// The dialog's result once it has finished, or QDialog::Rejected when it was destroyed first (its
// parent went away). Opens it window-modal; never runs a nested event loop.
QFuture<int> openDialog(QDialog *dialog)
{
    // Both connections share this promise, and whichever fires first settles it; the isFinished
    // check turns the second into a no-op. For example, finished(Accepted) followed by destruction
    // keeps Accepted.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    auto settle = [promise](int result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(result);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    // This connection has no context object, so it still fires while the dialog is being
    // destroyed.
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(QDialog::Rejected); });
    dialog->open();
    return promise->future();
}

QCoro::Task<QStringList> runGallery(QPointer<QWidget> parent, bool multiple)
{
    auto *dialog = new QFileDialog(parent.data(), multiple ? u"Selecionar imagens"_s : u"Selecionar imagem"_s);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(ImagePicker::galleryNameFilter());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        dialog->setDirectory(pictures);
    // The guard goes null if the parent deletes the dialog during the wait; nothing can be read
    // then, so it counts as a cancel.
    QPointer<QFileDialog> guard(dialog);
    auto finished = openDialog(dialog);
    const int result = co_await finished;
    if (!guard)
        co_return QStringList();
    const QStringList files = result == QDialog::Accepted ? guard->selectedFiles() : QStringList();
    // Deleted only after the files are read; the future is already settled, so the destroyed
    // signal changes nothing.
    guard->deleteLater();
    co_return files;
}

// The photo folder is held until the dialog has finished, also when the picker goes first.
QCoro::Task<std::optional<QString>> runCamera(QPointer<QWidget> parent, CameraDevice preferred,
                                              std::shared_ptr<QTemporaryDir> folder)
{
    // The shared folder is captured here, so it stays alive while the coroutine is suspended, even
    // after the picker is gone.
    auto *dialog = new CameraCaptureDialog(preferred, folder->path(), parent.data());
    QPointer<CameraCaptureDialog> guard(dialog);
    auto finished = openDialog(dialog);
    const int result = co_await finished;
    if (!guard)
        co_return std::nullopt;
    // The results are copied before deleteLater, because the dialog must not be touched
    // afterwards.
    const bool noCamera = guard->noCamera();
    const QString error = guard->errorText();
    const QString path = guard->capturedPath();
    guard->deleteLater();
    // The checks run in order: no camera, then an error, then cancel. A rejected dialog with error
    // text throws camera-failed rather than returning nullopt.
    if (noCamera)
        throw ImagePickerError(u"no-camera"_s, u"Nenhuma câmera encontrada."_s);
    if (!error.isEmpty())
        throw ImagePickerError(u"camera-failed"_s, error);
    if (result != QDialog::Accepted || path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<std::optional<QString>> viaHandler(ImagePicker::Request request)
{
    const QStringList files = dialogHandler()(request);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<QStringList> viaHandlerMultiple(ImagePicker::Request request)
{
    co_return dialogHandler()(request);
}

// Adapts the gallery's list to pickImage's single result: an empty list gives nullopt, otherwise
// the first path.
QCoro::Task<std::optional<QString>> firstOf(QCoro::Task<QStringList> files)
{
    const QStringList picked = co_await files;
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return picked.first();
}

} // namespace

// m_message is declared before m_what, so it has already been moved in when its UTF-8 copy is
// taken.
ImagePickerError::ImagePickerError(QString code, QString message)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

ImagePicker::ImagePicker(QWidget *parent)
    : m_parent(parent)
{
}

QString ImagePicker::galleryNameFilter()
{
    return u"Imagens (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.tif *.tiff)"_s;
}

void ImagePicker::setDialogHandler(DialogHandler handler)
{
    dialogHandler() = std::move(handler);
}

QCoro::Task<std::optional<QString>> ImagePicker::pickImage(ImageSource source, CameraDevice preferredCamera)
{
    if (dialogHandler()) {
        // A camera request gives the handler the real photo folder, which is made now and may
        // throw; a gallery request gets an empty folder.
        const QString folder = source == ImageSource::Camera ? photoFolder()->path() : QString();
        return viaHandler(Request{source, false, preferredCamera, folder});
    }
    if (source == ImageSource::Camera)
        return runCamera(m_parent, preferredCamera, photoFolder());
    return firstOf(runGallery(m_parent, false));
}

void ImagePicker::discardPhoto(const QString &path)
{
    if (!m_photoFolder || path.isEmpty())
        return;
    const QFileInfo photo(path);
    // Only files directly in the folder match. With the folder /cache/camera-ab12, the file
    // /cache/camera-ab12/x.jpg is removed; /cache/camera-ab12/sub/x.jpg or a gallery image is not.
    if (photo.absolutePath() != QFileInfo(m_photoFolder->path()).absoluteFilePath())
        return;
    // A photo that is already gone passes silently; only one that failed to be removed and still
    // exists is warned about.
    if (!QFile::remove(photo.absoluteFilePath()) && photo.exists())
        qWarning("the camera photo %s could not be removed", qPrintable(photo.absoluteFilePath()));
}

std::shared_ptr<QTemporaryDir> ImagePicker::photoFolder()
{
    if (m_photoFolder)
        return m_photoFolder;
    // QTemporaryDir makes a new folder of a name nobody else has, with mode 0700.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The cache folder is tried first. The system temp folder is the fallback when the cache path
    // is empty, cannot be made, or gives an invalid QTemporaryDir.
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        auto folder = std::make_shared<QTemporaryDir>(cache + u"/camera-XXXXXX"_s);
        if (folder->isValid())
            m_photoFolder = std::move(folder);
    }
    if (!m_photoFolder) {
        auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + u"/velmorin-camera-XXXXXX"_s);
        // Only a failure of the fallback throws, carrying QTemporaryDir's own error text.
        if (!folder->isValid())
            throw ImagePickerError(u"camera-failed"_s, u"Não foi possível criar a pasta das fotos: %1"_s.arg(folder->errorString()));
        m_photoFolder = std::move(folder);
    }
    return m_photoFolder;
}

QCoro::Task<QStringList> ImagePicker::pickSeveralImages()
{
    // The camera field is unused for the gallery; captureDirectory stays empty.
    if (dialogHandler())
        return viaHandlerMultiple(Request{ImageSource::Gallery, true, CameraDevice::Rear});
    return runGallery(m_parent, true);
}

} // namespace velmorin::components
