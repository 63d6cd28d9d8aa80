#pragma once

#include "platform/components/image_picker/image_picker.h"
#include "platform/toolkit/page.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velmorin::toolkit {
class ScrollList;
}

namespace velmorin::app {

// The images-to-PDF screen: images gathered with the picker, in picking order, become one new PDF
// with one A4 page per image, written as "<documents>/velmorinpdf_<milliseconds>.pdf", announced in a
// snack bar and handed to the share sheet. No busy state: each press of "Gerar PDF" is a run of its
// own over the list as it stands at the press. A failing run shows nothing; it is logged.
class ConvertImagesPage : public toolkit::Page
{
    Q_OBJECT
public:
    // One picked image: its path and the name shown for it.
    struct PickedImage
    {
        QString path;
        QString name;
    };

    explicit ConvertImagesPage(QWidget *parent = nullptr);

    const QList<PickedImage> &pickedImages() const { return m_images; }

    // Appends the images chosen in the picker (several at a time) to the list.
    QCoro::Task<> pickImages();
    // Makes, writes, announces and shares the PDF. Throws what its steps throw; nothing is caught.
    QCoro::Task<> generatePdf();

    // The last segment of a path, split at every "\" and "/".
    static QString fileNameOf(const QString &path);

private:
    void appendRow(const PickedImage &image);

    QList<PickedImage> m_images;
    components::ImagePicker m_picker;
    toolkit::ScrollList *m_list;
};

} // namespace velmorin::app
