/*
 * Collects picked images into a list shown as rows with thumbnails decoded in the background, and
 * turns the list into a PDF. pickImages appends to m_images and adds one row per path in the same
 * order, so the list and the rows stay in step. generatePdf reads every file synchronously on the
 * calling thread into an ImagePdfWriter, then awaits saveImagesPdf and shares the saved path.
 * Thumbnails decode on a QtConcurrent worker and reach their row through a QFutureWatcher parented
 * to it.
 */
#include "app/convert_images_page.h"

#include "app/pdf_tools.h"
#include "platform/engine/binding.h"
#include "platform/packages/sharing/sharing.h"
#include "platform/pdf/image_pdf_writer.h"
#include "platform/pdf/pdf_error.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/top_bar.h"

#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// This is the logical width; the decode width is this times the device pixel ratio.
constexpr int thumbnailWidth = 50;

// The upright image decoded straight to `width` device pixels wide, height by its aspect ratio; a
// JPEG is decoded at that reduced size, so no full-size photo is held. Null when unreadable.
QImage decodeThumbnail(const QString &path, int width)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // An invalid or empty size means no dimensions were known before decoding, so the image is
    // read at full size.
    if (!stored.isValid() || stored.isEmpty())
        return reader.read(); // no size without decoding: rare, scaled by the caller
    // The reader scales before it turns the image upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    // For example, a photo stored as 4000x3000 with a 90-degree flag is upright 3000x4000. For
    // width 100 the height is round(100 * 4000 / 3000) = 133, and the reader is asked for 133x100
    // because it scales before rotating.
    const QSize upright = turned ? stored.transposed() : stored;
    // The height is at least one pixel, so a very wide image still gets a valid size.
    const int height = std::max(1, int(std::lround(double(width) * upright.height() / upright.width())));
    const QSize target(width, height);
    reader.setScaledSize(turned ? target.transposed() : target);
    return reader.read();
}

// The row's leading thumbnail, 50 logical pixels wide; decoded on a worker, shown when ready.
class Thumbnail : public QLabel
{
public:
    explicit Thumbnail(const QString &path, QWidget *parent = nullptr)
        : QLabel(parent)
    {
        setObjectName(u"thumbnail"_s);
        setFixedWidth(thumbnailWidth);
        // Until the image arrives, the label's height is at least half its width.
        setMinimumHeight(thumbnailWidth / 2);
        setAlignment(Qt::AlignCenter);
        // The ratio is never below 1, so the decode width is at least 50 pixels; at ratio 1.5 it
        // is ceil(75) = 75, and at ratio 2 it is 100.
        const qreal ratio = std::max<qreal>(1.0, qApp->devicePixelRatio());
        const int pixels = int(std::ceil(thumbnailWidth * ratio));
        // A watcher owned by the row: a row that goes before its image is ready gets no call.
        // (QFuture::then with a context object is unsafe here in Qt 6.4 when the context goes first.)
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, ratio, pixels] {
            present(watcher->result(), ratio, pixels);
            // deleteLater is used because the watcher is still emitting finished at this point.
            watcher->deleteLater();
        });
        // QtConcurrent::run copies path and pixels into the task, so the worker never touches the
        // widget.
        watcher->setFuture(QtConcurrent::run(decodeThumbnail, path, pixels));
    }

private:
    void present(QImage image, qreal ratio, int pixels)
    {
        // An unreadable file gets a broken-image icon instead of a pixmap, and the label keeps its
        // fixed width and minimum height.
        if (image.isNull()) {
            auto *layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new toolkit::Icon(u"broken_image"_s, 24), 0, Qt::AlignCenter);
            return;
        }
        // A decode at another width, such as the full-size fallback, is scaled here to the
        // requested pixel width.
        if (image.width() != pixels)
            image = image.scaledToWidth(pixels, Qt::SmoothTransformation);
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(ratio);
        // The logical height is the pixel height divided by the ratio, rounded up; for example,
        // 133 pixels at ratio 2 gives 67.
        setFixedHeight(int(std::ceil(image.height() / ratio)));
        setPixmap(pixmap);
    }
};

} // namespace

ConvertImagesPage::ConvertImagesPage(QWidget *parent)
    : toolkit::Page(parent)
    , m_picker(this)
{
    setObjectName(u"ConvertImagesPage"_s);
    setTopBar(new toolkit::TopBar(u"Converter Imagens em PDF"_s));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *pick = new toolkit::ElevatedButton(u"Selecionar Imagens"_s);
    pick->setObjectName(u"pickImagesButton"_s);
    connect(pick, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(pickImages(), "pick images for the images-to-PDF screen"); });
    column->addWidget(pick, 0, Qt::AlignHCenter);

    m_list = new toolkit::ScrollList;
    m_list->setObjectName(u"imageList"_s);
    m_list->setMargin(0);
    column->addWidget(m_list, 1);

    auto *generate = new toolkit::ElevatedButton(u"Gerar PDF"_s);
    generate->setObjectName(u"generatePdfButton"_s);
    connect(generate, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(generatePdf(), "make a PDF of the picked images"); });
    column->addWidget(generate, 0, Qt::AlignHCenter);

    setBody(body);
}

QString ConvertImagesPage::fileNameOf(const QString &path)
{
    // Splitting at both separators handles both path styles; a path that ends in a separator gives
    // an empty name.
    static const QRegularExpression separators(u"[\\\\/]"_s);
    return path.split(separators).last();
}

void ConvertImagesPage::appendRow(const PickedImage &image)
{
    auto *row = new toolkit::ListTile(image.name);
    row->setObjectName(u"imageRow"_s);
    row->setLeading(new Thumbnail(image.path));
    m_list->addWidget(row);
}

QCoro::Task<> ConvertImagesPage::pickImages()
{
    QPointer<ConvertImagesPage> self(this);
    auto picking = m_picker.pickSeveralImages();
    const QStringList paths = co_await std::move(picking);
    // A pick that returns no paths adds nothing. Duplicates are not filtered, so an image picked
    // twice becomes two rows and two pages.
    if (paths.isEmpty() || !self || !self->isStillShown())
        co_return;
    for (const QString &path : paths) {
        const PickedImage image{path, fileNameOf(path)};
        self->m_images.append(image);
        self->appendRow(image);
    }
}

QCoro::Task<> ConvertImagesPage::generatePdf()
{
    // With an empty list nothing happens: no PDF and no message.
    if (m_images.isEmpty())
        co_return;
    // Every page is made from the list as it stands now, before anything is awaited.
    pdf::ImagePdfWriter writer;
    for (const PickedImage &image : std::as_const(m_images)) {
        QFile file(image.path);
        // A file that cannot be opened or read aborts the whole run with PdfError before anything
        // is saved.
        if (!file.open(QIODevice::ReadOnly))
            throw pdf::PdfError::fileUnreadable(image.path, file.errorString());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw pdf::PdfError::fileUnreadable(image.path, file.errorString());
        // Each image becomes one A4 page, in the order of m_images.
        writer.addImagePage(bytes, pdf::ImagePageFormat::a4());
    }
    // The guard starts here because nothing was awaited before this point.
    QPointer<ConvertImagesPage> self(this);
    auto saving = saveImagesPdf(std::move(writer));
    const QString path = co_await std::move(saving);
    if (!self || !self->isStillShown())
        co_return;
    toolkit::showSnackBar(self, u"PDF gerado: "_s + path);
    // The share is awaited but its result is unused; a failure leaves generatePdf as an exception.
    auto sharing = packages::Sharing::shareFiles(QStringList{path}, u"PDF gerado pelo VelmorinPDF"_s);
    co_await std::move(sharing);
}

} // namespace velmorin::app
