#include "channel_call.h"

#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/plugins/file_dialogs/file_dialogs_plugin.h"
#include "platform/toolkit/theme.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;

namespace {

QFileDialog *shownDialog()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QFileDialog *waitForDialog()
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 5000))
        return nullptr;
    return dialog;
}

QVariantMap pdfRequest(bool multiple, const QString &directory = {})
{
    QVariantMap arguments{
        {u"acceptedTypeGroups"_s, QVariantList{QVariantMap{{u"label"_s, u"PDF"_s}, {u"extensions"_s, QStringList{u"pdf"_s}}}}},
        {u"multiple"_s, multiple},
    };
    if (!directory.isEmpty())
        arguments.insert(u"initialDirectory"_s, directory);
    return arguments;
}

} // namespace

// The file dialog plugin through its channel on a bare messenger, with the real QFileDialog driven
// as a user would: cancelling gives no file, typing names gives their paths.
class TestFileDialogsPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancelGivesNoFile_data();
    void cancelGivesNoFile();
    void chosenFilesComeBackAsPaths_data();
    void chosenFilesComeBackAsPaths();
    void dialogIsModalOverTheActiveWindow();
    void dialogWearsTheThemeOfTheMoment();
    void nameFilters_data();
    void nameFilters();
    void dialogHandlerAnswersWithoutADialog();
    void clientCancelAndChoice();

private:
    QTemporaryDir m_dir;
    engine::Messenger *m_messenger = nullptr;
};

void TestFileDialogsPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const QString &name : {u"a.pdf"_s, u"b.pdf"_s, u"notes.txt"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
}

void TestFileDialogsPlugin::init()
{
    m_messenger = new engine::Messenger;
    plugins::installFileDialogsPlugin(m_messenger);
}

void TestFileDialogsPlugin::cleanup()
{
    plugins::FileDialogsPlugin::setDialogHandler({});
    while (QFileDialog *dialog = shownDialog())
        delete dialog;
    delete m_messenger;
    m_messenger = nullptr;
}

void TestFileDialogsPlugin::cancelGivesNoFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << u"button"_s;
    QTest::newRow("escape key") << u"escape"_s;
    QTest::newRow("window closed") << u"close"_s;
    QTest::newRow("dialog destroyed") << u"destroy"_s;
}

void TestFileDialogsPlugin::cancelGivesNoFile()
{
    QFETCH(QString, how);
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QVERIFY(!future.isFinished());
    if (how == "button"_L1) {
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else if (how == "escape"_L1) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (how == "close"_L1) {
        dialog->close();
    } else {
        delete dialog;
    }
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    QVERIFY(outcome->result.toList().isEmpty());
    QTRY_VERIFY(!shownDialog());
}

void TestFileDialogsPlugin::chosenFilesComeBackAsPaths_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one file") << false << u"b.pdf"_s << QStringList{u"b.pdf"_s};
    QTest::newRow("two files, in the typed order") << true << u"\"b.pdf\" \"a.pdf\""_s
                                                    << QStringList{u"b.pdf"_s, u"a.pdf"_s};
}

void TestFileDialogsPlugin::chosenFilesComeBackAsPaths()
{
    QFETCH(bool, multiple);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QVariantMap arguments = pdfRequest(multiple, m_dir.path());
    arguments.insert(u"confirmButtonText"_s, u"Escolher"_s);
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, arguments);
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);

    QCOMPARE(dialog->fileMode(), multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QCOMPARE(dialog->nameFilters(), QStringList{u"PDF (*.pdf)"_s});
    QCOMPARE(dialog->labelText(QFileDialog::Accept), u"Escolher"_s);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());

    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);

    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    QStringList paths = outcome->result.toStringList();
    QStringList wanted;
    for (const QString &file : std::as_const(expected))
        wanted.append(QDir(m_dir.path()).canonicalPath() + u'/' + file);
    for (QString &path : paths)
        path = QFileInfo(path).canonicalFilePath();
    QCOMPARE(paths, wanted);
}

void TestFileDialogsPlugin::dialogIsModalOverTheActiveWindow()
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &window);
    QVERIFY(dialog->isModal());
    dialog->reject();
    QVERIFY(finishedOutcome(future));
}

// A window of its own, so it does not inherit the App's palette: it takes the theme in force when it opens.
void TestFileDialogsPlugin::dialogWearsTheThemeOfTheMoment()
{
    const velmorin::toolkit::Theme theme = velmorin::toolkit::Theme::fromSeed(0xFFE83E8C);
    velmorin::toolkit::Theme::setCurrent(theme);
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->palette().color(QPalette::Window), theme.scaffoldColor());
    QCOMPARE(dialog->palette().color(QPalette::Text), velmorin::toolkit::rgba(theme.colorScheme.onSurface));
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    QCOMPARE(name->palette().color(QPalette::Text), velmorin::toolkit::rgba(theme.colorScheme.onSurface));
    dialog->reject();
    QVERIFY(finishedOutcome(future));
}

void TestFileDialogsPlugin::nameFilters_data()
{
    QTest::addColumn<QVariantList>("groups");
    QTest::addColumn<QStringList>("filters");
    const auto group = [](const QString &label, const QStringList &extensions) {
        return QVariant(QVariantMap{{u"label"_s, label}, {u"extensions"_s, extensions}});
    };
    QTest::newRow("no groups: every file") << QVariantList{} << QStringList{};
    QTest::newRow("one group without extensions: every file") << QVariantList{group(u"Todos"_s, {})} << QStringList{};
    QTest::newRow("dots and stars are dropped, duplicates merged")
        << QVariantList{group(u"PDF"_s, {u".pdf"_s, u"*.pdf"_s, u"pdf"_s})} << QStringList{u"PDF (*.pdf)"_s};
    QTest::newRow("two groups keep their order")
        << QVariantList{group(u"Imagens"_s, {u"png"_s, u"jpg"_s}), group(u"Todos"_s, {})}
        << QStringList{u"Imagens (*.png *.jpg)"_s, u"Todos (*)"_s};
    QTest::newRow("a label's own parentheses cannot become patterns")
        << QVariantList{group(u"PDF (Adobe)"_s, {u"pdf"_s})} << QStringList{u"PDF Adobe (*.pdf)"_s};
    QTest::newRow("an extension that would break the filter is dropped")
        << QVariantList{group(u"PDF"_s, {u"pdf) (*"_s, u"pdf"_s})} << QStringList{u"PDF (*.pdf)"_s};
    QTest::newRow("an empty label shows the patterns")
        << QVariantList{group(QString(), {u"pdf"_s})} << QStringList{u"*.pdf (*.pdf)"_s};
}

void TestFileDialogsPlugin::nameFilters()
{
    QFETCH(QVariantList, groups);
    QFETCH(QStringList, filters);
    const auto request = plugins::OpenFileRequest::fromArguments(QVariantMap{{u"acceptedTypeGroups"_s, groups}});
    QCOMPARE(request.nameFilters(), filters);
}

void TestFileDialogsPlugin::dialogHandlerAnswersWithoutADialog()
{
    std::optional<plugins::OpenFileRequest> seen;
    plugins::FileDialogsPlugin::setDialogHandler([&](const plugins::OpenFileRequest &request) {
        seen = request;
        return QStringList{u"/tmp/x.pdf"_s, u"/tmp/y.pdf"_s};
    });
    const auto outcome = finishedOutcome(
        m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false)));
    QVERIFY(outcome);
    QVERIFY(!shownDialog());
    QVERIFY(seen);
    QCOMPARE(seen->nameFilters(), QStringList{u"PDF (*.pdf)"_s});
    QVERIFY(!seen->multiple);
    // A single selection never gives more than one path.
    QCOMPARE(outcome->result.toStringList(), QStringList{u"/tmp/x.pdf"_s});
}

void TestFileDialogsPlugin::clientCancelAndChoice()
{
    plugins::FileDialogsPlugin::install(engine::Binding::messenger());
    const QList<packages::FileTypeFilter> pdf{{u"PDF"_s, {u"pdf"_s}}};

    TaskOutcome<std::optional<QString>> cancelled;
    observe(packages::FileDialogs::openFile(pdf), cancelled);
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->nameFilters(), QStringList{u"PDF (*.pdf)"_s});
    dialog->reject();
    QTRY_VERIFY(cancelled.done);
    QVERIFY(!cancelled.error);
    QVERIFY(cancelled.value);
    QVERIFY(!cancelled.value->has_value());

    TaskOutcome<QStringList> chosen;
    observe(packages::FileDialogs::openFiles(pdf, true), chosen);
    dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(m_dir.path());
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setText(u"\"a.pdf\" \"b.pdf\""_s);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(chosen.done);
    QVERIFY(!chosen.error);
    const auto &paths = chosen.value;
    QCOMPARE(paths->size(), 2);
    QCOMPARE(QFileInfo(paths->at(0)).fileName(), u"a.pdf"_s);
    QCOMPARE(QFileInfo(paths->at(1)).fileName(), u"b.pdf"_s);
}

QTEST_MAIN(TestFileDialogsPlugin)
#include "test_file_dialogs_plugin.moc"
