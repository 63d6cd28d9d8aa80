#pragma once

// The image picker of the screen tests: stands in for its gallery and camera dialogs.

#include "platform/components/image_picker/image_picker.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmorin::test_support {

// Answers each pick with the next queued list of paths (nothing queued: the user cancels), or fails
// as a picker without a camera does when noCamera is set and the camera is asked for; records every
// request. With cameraPhoto set, the camera takes its photo by copying that file into the picker's
// photo folder, as the camera dialog saves into it. Installed as the picker's dialog handler for its lifetime.
class FakeImagePicker
{
public:
    FakeImagePicker()
    {
        components::ImagePicker::setDialogHandler([this](const components::ImagePicker::Request &request) -> QStringList {
            requests.append(request);
            if (noCamera && request.source == components::ImageSource::Camera)
                throw components::ImagePickerError(QStringLiteral("no-camera"),
                                                   QStringLiteral("Nenhuma câmera encontrada."));
            if (!cameraPhoto.isEmpty() && request.source == components::ImageSource::Camera) {
                const QString photo = request.captureDirectory + QStringLiteral("/foto_1.jpg");
                if (!QFile::copy(cameraPhoto, photo))
                    return {};
                photos.append(photo);
                return {photo};
            }
            return answers.isEmpty() ? QStringList() : answers.takeFirst();
        });
    }
    ~FakeImagePicker() { components::ImagePicker::setDialogHandler({}); }

    FakeImagePicker(const FakeImagePicker &) = delete;
    FakeImagePicker &operator=(const FakeImagePicker &) = delete;

    void answer(const QString &path) { answers.append(QStringList{path}); }
    void answer(const QStringList &paths) { answers.append(paths); }

    int callCount() const { return int(requests.size()); }
    // The last request asked for several images from the gallery.
    bool lastWasMultiple() const
    {
        return !requests.isEmpty() && requests.last().multiple
               && requests.last().source == components::ImageSource::Gallery;
    }

    QList<QStringList> answers;
    bool noCamera = false;
    QString cameraPhoto;
    QStringList photos; // the photos the camera took, in order
    QList<components::ImagePicker::Request> requests;
};

} // namespace velmorin::test_support
