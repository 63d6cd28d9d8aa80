#include "platform/engine/run_to_end.h"
#include "platform/components/image_picker/camera_capture_dialog.h"
#include "platform/components/image_picker/image_picker.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMediaDevices>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using velmorin::components::CameraCaptureDialog;
using velmorin::components::ImagePicker;
using velmorin::components::ImagePickerError;
using velmorin::components::ImageSource;

namespace {

// Runs a task to its end on a nested event loop; rethrows its failure.
template<typename T>
T run(QCoro::Task<T> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

template<typename W>
W *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<W *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QStringList listedNames(QFileDialog *dialog)
{
    QStringList names;
    auto *view = dialog->findChild<QListView *>(u"listView"_s);
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    names.sort();
    return names;
}

} // namespace

class TestImagePicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void galleryShowsOnlyImages();
    void galleryPicksOne();
    void galleryCancel();
    void galleryPicksSeveral();
    void parentClosedWhileOpen();
    void noCamera();
    void dialogHandlerReplacesTheDialogs();

private:
    QTemporaryDir m_dir;
    QString m_image;
    QString m_second;
};

void TestImagePicker::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    for (const QString &name : {u"a.png"_s, u"B.JPG"_s, u"c.webp"_s, u"d.tiff"_s, u"notes.txt"_s, u"doc.pdf"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_image = m_dir.filePath(u"a.png"_s);
    m_second = m_dir.filePath(u"c.webp"_s);
}

void TestImagePicker::cleanup()
{
    ImagePicker::setDialogHandler({});
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget))
            widget->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestImagePicker::galleryShowsOnlyImages()
{
    ImagePicker picker;
    auto task = picker.pickImage(ImageSource::Gallery);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<QFileDialog>()));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->setDirectory(m_dir.path());
    QTRY_COMPARE(listedNames(dialog), (QStringList{u"B.JPG"_s, u"a.png"_s, u"c.webp"_s, u"d.tiff"_s}));
    dialog->reject();
    QCOMPARE(run(std::move(task)), std::nullopt);
}

void TestImagePicker::galleryPicksOne()
{
    ImagePicker picker;
    auto task = picker.pickImage(ImageSource::Gallery);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<QFileDialog>()));
    dialog->setDirectory(m_dir.path());
    dialog->selectFile(m_image);
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(run(std::move(task)), std::optional<QString>(m_image));
}

void TestImagePicker::galleryCancel()
{
    ImagePicker picker;
    auto task = picker.pickImage(ImageSource::Gallery);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<QFileDialog>()));
    dialog->reject();
    QCOMPARE(run(std::move(task)), std::nullopt);
}

void TestImagePicker::galleryPicksSeveral()
{
    ImagePicker picker;
    auto task = picker.pickMultiImage();
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<QFileDialog>()));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(m_dir.path());
    dialog->selectFile(u"\"a.png\" \"c.webp\""_s);
    static_cast<QDialog *>(dialog)->accept();
    QStringList picked = run(std::move(task));
    picked.sort();
    QCOMPARE(picked, (QStringList{m_image, m_second}));
}

void TestImagePicker::parentClosedWhileOpen()
{
    // The screen that asked goes away with the dialog open: the pick ends as a cancel.
    auto *screen = new QWidget;
    screen->show();
    ImagePicker picker(screen);
    auto task = picker.pickImage(ImageSource::Gallery);
    QTRY_VERIFY(shownDialog<QFileDialog>());
    delete screen;
    QCOMPARE(run(std::move(task)), std::nullopt);
}

void TestImagePicker::noCamera()
{
    if (!QMediaDevices::videoInputs().isEmpty())
        QSKIP("this machine has a camera");
    QVERIFY(CameraCaptureDialog::chooseCamera(velmorin::components::CameraDevice::Rear).isNull());
    ImagePicker picker;
    auto task = picker.pickImage(ImageSource::Camera);
    CameraCaptureDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CameraCaptureDialog>()));
    const auto labels = dialog->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel *label) { return label->isVisible() && label->text() == u"Nenhuma câmera encontrada."_s; }));
    // It closes by itself and the picker fails.
    QTRY_VERIFY_WITH_TIMEOUT(!shownDialog<CameraCaptureDialog>(), CameraCaptureDialog::noCameraMessageMsecs + 5000);
    QString code;
    try {
        run(std::move(task));
    } catch (const ImagePickerError &error) {
        code = error.code();
    }
    QCOMPARE(code, u"no-camera"_s);
}

void TestImagePicker::dialogHandlerReplacesTheDialogs()
{
    QList<ImagePicker::Request> requests;
    ImagePicker::setDialogHandler([&](const ImagePicker::Request &request) {
        requests << request;
        if (request.source == ImageSource::Camera)
            throw ImagePickerError(u"no-camera"_s, u"Nenhuma câmera encontrada."_s);
        return request.multiple ? QStringList{u"/x/1.png"_s, u"/x/2.png"_s} : QStringList{u"/x/1.png"_s};
    });
    ImagePicker picker;
    QCOMPARE(run(picker.pickImage(ImageSource::Gallery)), std::optional<QString>(u"/x/1.png"_s));
    QCOMPARE(run(picker.pickMultiImage()), (QStringList{u"/x/1.png"_s, u"/x/2.png"_s}));
    bool failed = false;
    try {
        run(picker.pickImage(ImageSource::Camera));
    } catch (const ImagePickerError &) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(requests.size(), 3);
    QVERIFY(!requests[0].multiple);
    QVERIFY(requests[1].multiple);
    QCOMPARE(requests[2].preferredCamera, velmorin::components::CameraDevice::Rear);
    QVERIFY(!shownDialog<QDialog>());
}

QTEST_MAIN(TestImagePicker)
#include "test_image_picker.moc"
