/*
 * Tests the image picker through the real Qt file and camera dialogs, and through the static
 * dialog handler that replaces them. Each dialog test starts a pick as a coroutine task and waits
 * until the dialog shows as a visible top-level widget. It then drives the dialog by choosing a
 * folder, selecting files, and accepting or rejecting. Last, it runs the task to its end and
 * compares the path, list or nullopt it returns. Because the handler and leftover dialogs outlive
 * a test, cleanup clears both after every test, and initTestCase makes the empty sample files the
 * gallery tests browse.
 */
#include "platform/engine/run_to_end.h"
#include "platform/components/image_picker/camera_capture_dialog.h"
#include "platform/components/image_picker/image_picker.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMediaDevices>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>
#include <unistd.h>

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

// Returns the first visible top-level widget of type W, or null. The visibility check skips
// dialogs that are hidden but not yet deleted.
template<typename W>
W *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<W *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Collects the names the dialog's list view shows under its current root. It returns an empty list
// when no child view named "listView" or no model is found, so a caller using QTRY_COMPARE just
// keeps retrying.
QStringList listedNames(QFileDialog *dialog)
{
    QStringList names;
    auto *view = dialog->findChild<QListView *>(u"listView"_s);
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorting makes the result independent of the model's row order. The default sort is
    // case-sensitive, so "B.JPG" comes before "a.png".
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
    void photoFolderIsPrivate_data();
    void photoFolderIsPrivate();
    void discardPhotoRemovesOnlyPhotos();

private:
    // Holds the sample files for the whole test case; m_image and m_second are the full paths of
    // two of them.
    QTemporaryDir m_dir;
    QString m_image;
    QString m_second;
};

void TestImagePicker::initTestCase()
{
    // In test mode QStandardPaths resolves to test-only locations, so the CacheLocation used by
    // photoFolderIsPrivate is not the user's real cache.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Four image names, one with an upper-case extension, plus two non-images. The files stay
    // empty because only their names reach the dialog's filter.
    for (const QString &name : {u"a.png"_s, u"B.JPG"_s, u"c.webp"_s, u"d.tiff"_s, u"notes.txt"_s, u"doc.pdf"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_image = m_dir.filePath(u"a.png"_s);
    m_second = m_dir.filePath(u"c.webp"_s);
}

void TestImagePicker::cleanup()
{
    // Drops any handler a test installed, so the next test is not served by it.
    ImagePicker::setDialogHandler({});
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget))
            widget->deleteLater();
    }
    // deleteLater only posts the deletion. Delivering DeferredDelete now removes the dialogs
    // before the next test searches for a shown one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestImagePicker::galleryShowsOnlyImages()
{
    ImagePicker picker;
    auto task = picker.pickImage(ImageSource::Gallery);
    QFileDialog *dialog = nullptr;
    // The extra parentheses allow assignment inside the condition. QTRY_VERIFY turns the event
    // loop until the picker has shown the dialog.
    QTRY_VERIFY((dialog = shownDialog<QFileDialog>()));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->setDirectory(m_dir.path());
    // Only the four images may be listed, so notes.txt and doc.pdf must be filtered out and
    // "B.JPG" must match despite its upper case.
    QTRY_COMPARE(listedNames(dialog), (QStringList{u"B.JPG"_s, u"a.png"_s, u"c.webp"_s, u"d.tiff"_s}));
    dialog->reject();
    // A rejected dialog ends the pick with nullopt, not an error.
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
    auto task = picker.pickSeveralImages();
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<QFileDialog>()));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(m_dir.path());
    // In a file dialog's name field, several files are given as quoted names separated by blanks;
    // this selects a.png and c.webp.
    dialog->selectFile(u"\"a.png\" \"c.webp\""_s);
    static_cast<QDialog *>(dialog)->accept();
    QStringList picked = run(std::move(task));
    // The order of the returned paths is not part of what is checked, so both sides are sorted.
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
    // The widget is deleted while the task is still pending and the dialog is open.
    delete screen;
    QCOMPARE(run(std::move(task)), std::nullopt);
}

void TestImagePicker::noCamera()
{
    // The no-camera path can only be reached on a machine with no video inputs.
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
    // Stays empty unless run throws ImagePickerError, so a pick that succeeds or fails differently
    // fails the comparison below.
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
    // Records each request. Camera requests throw, to check that a handler's error reaches the
    // caller; gallery requests return one path or two, depending on multiple.
    ImagePicker::setDialogHandler([&](const ImagePicker::Request &request) {
        requests << request;
        if (request.source == ImageSource::Camera)
            throw ImagePickerError(u"no-camera"_s, u"Nenhuma câmera encontrada."_s);
        return request.multiple ? QStringList{u"/x/1.png"_s, u"/x/2.png"_s} : QStringList{u"/x/1.png"_s};
    });
    ImagePicker picker;
    QCOMPARE(run(picker.pickImage(ImageSource::Gallery)), std::optional<QString>(u"/x/1.png"_s));
    QCOMPARE(run(picker.pickSeveralImages()), (QStringList{u"/x/1.png"_s, u"/x/2.png"_s}));
    bool failed = false;
    try {
        run(picker.pickImage(ImageSource::Camera));
    } catch (const ImagePickerError &) {
        failed = true;
    }
    QVERIFY(failed);
    // Each of the three calls goes through the handler exactly once, in call order.
    QCOMPARE(requests.size(), 3);
    QVERIFY(!requests[0].multiple);
    QVERIFY(requests[1].multiple);
    // pickImage given only a source asks for the rear camera.
    QCOMPARE(requests[2].preferredCamera, velmorin::components::CameraDevice::Rear);
    // With a handler installed, no real dialog was shown for any of the three picks.
    QVERIFY(!shownDialog<QDialog>());
}

void TestImagePicker::photoFolderIsPrivate_data()
{
    QTest::addColumn<bool>("cacheUsable");
    QTest::newRow("in the cache") << true;
    QTest::newRow("no usable cache, in the temporary directory") << false;
}

void TestImagePicker::photoFolderIsPrivate()
{
    QFETCH(bool, cacheUsable);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The cache lies under the home folder; a home that is a plain file leaves no cache to make.
    const QString home = scratch.filePath(u"home"_s);
    if (cacheUsable) {
        QVERIFY(QDir().mkpath(home));
    } else {
        QFile file(home);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Both variables are saved before being pointed into scratch. The scope guard restores them
    // even when a failing QVERIFY returns early.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        qputenv("TMPDIR", savedTemp);
    });

    QStringList folders;
    // Collects the capture folder of every camera request and returns no photo, so each pick ends
    // as nullopt.
    ImagePicker::setDialogHandler([&](const ImagePicker::Request &request) {
        folders << request.captureDirectory;
        return QStringList();
    });
    QString first;
    {
        ImagePicker picker;
        ImagePicker other;
        QCOMPARE(run(picker.pickImage(ImageSource::Camera)), std::nullopt);
        QCOMPARE(run(picker.pickImage(ImageSource::Camera)), std::nullopt);
        QCOMPARE(run(other.pickImage(ImageSource::Camera)), std::nullopt);
        // Three picks give three folders: the two from picker must match and the one from other
        // must differ.
        QCOMPARE(folders.size(), 3);
        first = folders.first();
        // One folder per picker, made for it alone.
        QCOMPARE(folders.at(1), first);
        QVERIFY(folders.at(2) != first);
        for (const QString &folder : std::as_const(folders)) {
            struct stat info {};
            // lstat is used instead of stat, so a symbolic link in the folder's place fails
            // S_ISDIR rather than being followed.
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            // Masks all permission bits, including setuid, setgid and sticky; 0700 means only the
            // owner can enter, read or write.
            QCOMPARE(info.st_mode & 07777, mode_t{0700});
            QCOMPARE(info.st_uid, ::getuid());
        }
        const QString expectedParent = cacheUsable ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                                   : scratch.path();
        QVERIFY(expectedParent.startsWith(scratch.path()));
        // The folder must sit directly in the expected parent: the cache when HOME is a directory,
        // the temporary directory otherwise.
        QCOMPARE(QFileInfo(first).absolutePath(), QFileInfo(expectedParent).absoluteFilePath());
        // A file inside the folder shows that removal takes contents with it, not only an empty
        // folder.
        QFile photo(first + u"/foto.jpg"_s);
        QVERIFY(photo.open(QIODevice::WriteOnly));
    }
    // The pickers are gone, and their folders with everything in them.
    for (const QString &folder : std::as_const(folders))
        QVERIFY(!QFileInfo::exists(folder));
}

void TestImagePicker::discardPhotoRemovesOnlyPhotos()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QString photo;
    ImagePicker::setDialogHandler([&](const ImagePicker::Request &request) {
        photo = request.captureDirectory + u"/foto_1.jpg"_s;
        QFile file(photo);
        if (!file.open(QIODevice::WriteOnly))
            return QStringList();
        return QStringList{photo};
    });
    ImagePicker picker;
    // A file with the same name as the photo, but outside the picker's capture folder.
    const QString outside = scratch.filePath(u"foto_1.jpg"_s);
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A gallery image, even of the same name, is not the picker's to remove.
    picker.discardPhoto(outside);
    QVERIFY(QFileInfo::exists(outside));

    // The picked path is exactly the one the handler returned.
    const std::optional<QString> picked = run(picker.pickImage(ImageSource::Camera));
    QCOMPARE(picked, std::optional<QString>(photo));
    QVERIFY(QFileInfo::exists(photo));
    picker.discardPhoto(photo);
    QVERIFY(!QFileInfo::exists(photo));
    // Discarding removes the photo but keeps the capture folder for later captures.
    QVERIFY(QFileInfo(QFileInfo(photo).absolutePath()).isDir());
    QVERIFY(QFileInfo::exists(outside));
}

QTEST_MAIN(TestImagePicker)
#include "test_image_picker.moc"
