/*
 * Exercises the file dialog plugin end to end: init builds a fresh Messenger with the plugin
 * installed, each test invokes "openFile" on the "velmorin/file_dialogs" channel with an argument
 * map, finds the QFileDialog that appears among the top-level windows and drives it with simulated
 * input, then reads the call's result or error code through finishedOutcome. All tests share one
 * temporary folder holding a.pdf, b.pdf, notes.txt and a folder "Relatórios", and a second
 * temporary folder serves as the configuration folder, so the state Qt saves for its dialog stays
 * the test's own. cleanup clears the static dialog handler and deletes any dialog still shown and
 * then the messenger, so no test inherits another's state. The last test reaches the plugin
 * through the package API and the observe helper instead of the raw channel.
 */
#include "channel_call.h"

#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/plugins/file_dialogs/file_dialogs_plugin.h"
#include "platform/toolkit/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <qcoro/qcorotask.h>

#include <cmath>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the first visible file dialog among the top-level windows, or null; a rejected dialog
// that is hidden but not yet deleted is not found.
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
    // qWaitFor processes events while it polls, which lets the plugin create and show the dialog;
    // the predicate stores what it found so it can be returned.
    if (!QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 5000))
        return nullptr;
    return dialog;
}

// The dialog's file model once it has read the folder it shows (within 5 s), or null.
QFileSystemModel *loadedModel(QFileDialog *dialog)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!model)
        return nullptr;
    // Index of the folder the dialog shows; its rows are that folder's entries.
    const QModelIndex root = model->index(dialog->directory().absolutePath());
    // Waits until there is a row and the first row's column 3 (modification date) has text, so
    // headings and types can be read.
    if (!QTest::qWaitFor([&] { return model->rowCount(root) > 0 && !model->data(model->index(0, 3, root)).toString().isEmpty(); },
                         5000))
        return nullptr;
    return model;
}

// The relative luminance of a colour (as contrast ratios are computed).
double luminance(QColor color)
{
    // sRGB linearisation of one channel with the 0.03928 threshold used for contrast ratios; 0.5
    // becomes about 0.214.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // Green weighs most, blue least; white gives 1 and black 0, so their contrast ratio (1 + 0.05)
    // / (0 + 0.05) is 21.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

QVariantMap pdfRequest(bool multiple, const QString &directory = {})
{
    // One accepted type group, labelled PDF, with the single extension "pdf".
    QVariantMap arguments{
        {u"acceptedTypeGroups"_s, QVariantList{QVariantMap{{u"label"_s, u"PDF"_s}, {u"extensions"_s, QStringList{u"pdf"_s}}}}},
        {u"multiple"_s, multiple},
    };
    // Without initialDirectory the plugin picks the starting folder itself, which
    // sideBarOffersTheUsersFoldersAndStartsInDocuments checks.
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
    void qtsOwnDialogSpeaksPortuguese();
    void columnsShowTheirWholeTexts();
    void disabledButtonLabelIsReadable();
    void sideBarOffersTheUsersFoldersAndStartsInDocuments();
    void dialogIsReleasedOnceItHasFinished();
    void dialogHandlerAnswersWithoutADialog();
    void clientCancelAndChoice();

private:
    // The folder the dialogs are pointed at; its files are created once for every test.
    QTemporaryDir m_dir;
    // Serves as the configuration folder for the whole run.
    QTemporaryDir m_config;
    // Created in init and deleted in cleanup, once per test function.
    engine::Messenger *m_messenger = nullptr;
};

void TestFileDialogsPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Qt's dialog keeps its state (columns, last folder) in the user's settings: the test's own.
    QVERIFY(m_config.isValid());
    // Set before any dialog is created, so the dialog's saved state is read from and written to
    // this folder.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    for (const QString &name : {u"a.pdf"_s, u"b.pdf"_s, u"notes.txt"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A PDF header only: the files are listed and chosen, never parsed.
        file.write("%PDF-1.4\n");
    }
    // A folder with a non-ASCII name, whose type column is checked later.
    QVERIFY(QDir(m_dir.path()).mkdir(u"Relatórios"_s));
}

void TestFileDialogsPlugin::init()
{
    // A fresh messenger per test, so no pending call carries over.
    m_messenger = new engine::Messenger;
    plugins::installFileDialogsPlugin(m_messenger);
}

void TestFileDialogsPlugin::cleanup()
{
    // The handler is static: left set by dialogHandlerAnswersWithoutADialog, it would keep every
    // later test from showing a dialog.
    plugins::FileDialogsPlugin::setDialogHandler({});
    // A test that failed midway may leave its dialog open; deleting it keeps the next
    // waitForDialog from finding a stale one.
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
    // The call stays pending while the dialog is shown: it is answered only when the dialog ends.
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
        // Destroying the dialog outright must answer the call too, not leave it pending.
        delete dialog;
    }
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    // Cancelling gives an empty list, not an error code.
    QVERIFY(outcome->result.toList().isEmpty());
    // The dialog is released after answering, not necessarily at once, hence the retrying check.
    QTRY_VERIFY(!shownDialog());
}

void TestFileDialogsPlugin::chosenFilesComeBackAsPaths_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one file") << false << u"b.pdf"_s << QStringList{u"b.pdf"_s};
    // Two quoted names select both, and the result keeps the typed order, b before a.
    QTest::newRow("two files, in the typed order") << true << u"\"b.pdf\" \"a.pdf\""_s
                                                    << QStringList{u"b.pdf"_s, u"a.pdf"_s};
}

void TestFileDialogsPlugin::chosenFilesComeBackAsPaths()
{
    QFETCH(bool, multiple);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QVariantMap arguments = pdfRequest(multiple, m_dir.path());
    // Becomes the accept button's text.
    arguments.insert(u"confirmButtonText"_s, u"Escolher"_s);
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, arguments);
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);

    // One existing file or several, according to "multiple".
    QCOMPARE(dialog->fileMode(), multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QCOMPARE(dialog->nameFilters(), QStringList{u"PDF (*.pdf)"_s});
    QCOMPARE(dialog->labelText(QFileDialog::Accept), u"Escolher"_s);
    // Compared as canonical paths, since the dialog may report the same folder through another
    // spelling.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());

    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setText(typed);
    // Return accepts the dialog with the typed names.
    QTest::keyClick(name, Qt::Key_Return);

    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    QStringList paths = outcome->result.toStringList();
    QStringList wanted;
    // Both sides are made canonical, so a path reached through a symbolic link still compares
    // equal.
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
    // The dialog's parent is taken from the active window, so the window must be active before the
    // call.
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
    // A theme derived from a seed colour, distinct enough for the palette checks below.
    const velmorin::toolkit::Theme theme = velmorin::toolkit::Theme::fromSeed(0xFFE83E8C);
    // Set before the call: the dialog takes whichever theme is current when it opens.
    velmorin::toolkit::Theme::setCurrent(theme);
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->palette().color(QPalette::Window), theme.scaffoldColor());
    QCOMPARE(dialog->palette().color(QPalette::Text), velmorin::toolkit::rgba(theme.colorScheme.onSurface));
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    // A child widget gets the same text colour, so the palette reaches into the dialog.
    QCOMPARE(name->palette().color(QPalette::Text), velmorin::toolkit::rgba(theme.colorScheme.onSurface));
    dialog->reject();
    QVERIFY(finishedOutcome(future));
}

void TestFileDialogsPlugin::nameFilters_data()
{
    QTest::addColumn<QVariantList>("groups");
    QTest::addColumn<QStringList>("filters");
    // Builds one type-group map in the form the channel receives.
    const auto group = [](const QString &label, const QStringList &extensions) {
        return QVariant(QVariantMap{{u"label"_s, label}, {u"extensions"_s, extensions}});
    };
    // No groups, or a single group without extensions, yields no filter, so every file is offered.
    QTest::newRow("no groups: every file") << QVariantList{} << QStringList{};
    QTest::newRow("one group without extensions: every file") << QVariantList{group(u"Todos"_s, {})} << QStringList{};
    // ".pdf", "*.pdf" and "pdf" all reduce to "pdf", listed once.
    QTest::newRow("dots and stars are dropped, duplicates merged")
        << QVariantList{group(u"PDF"_s, {u".pdf"_s, u"*.pdf"_s, u"pdf"_s})} << QStringList{u"PDF (*.pdf)"_s};
    // Among other groups, one without extensions becomes "(*)".
    QTest::newRow("two groups keep their order")
        << QVariantList{group(u"Imagens"_s, {u"png"_s, u"jpg"_s}), group(u"Todos"_s, {})}
        << QStringList{u"Imagens (*.png *.jpg)"_s, u"Todos (*)"_s};
    // Parentheses are removed from the label, so "(Adobe)" cannot be read as patterns.
    QTest::newRow("a label's own parentheses cannot become patterns")
        << QVariantList{group(u"PDF (Adobe)"_s, {u"pdf"_s})} << QStringList{u"PDF Adobe (*.pdf)"_s};
    // An extension holding filter syntax, here "pdf) (*", is dropped whole while "pdf" stays.
    QTest::newRow("an extension that would break the filter is dropped")
        << QVariantList{group(u"PDF"_s, {u"pdf) (*"_s, u"pdf"_s})} << QStringList{u"PDF (*.pdf)"_s};
    // With no label the patterns themselves stand as the label.
    QTest::newRow("an empty label shows the patterns")
        << QVariantList{group(QString(), {u"pdf"_s})} << QStringList{u"*.pdf (*.pdf)"_s};
}

void TestFileDialogsPlugin::nameFilters()
{
    QFETCH(QVariantList, groups);
    QFETCH(QStringList, filters);
    // The request is parsed with no dialog at all, so the filters are checked on their own.
    const auto request = plugins::OpenFileRequest::fromArguments(QVariantMap{{u"acceptedTypeGroups"_s, groups}});
    QCOMPARE(request.nameFilters(), filters);
}

// Whatever the system's language, Qt's own dialog shows Portuguese texts: its title and buttons,
// its labels, the columns' headings and the type of a folder.
void TestFileDialogsPlugin::qtsOwnDialogSpeaksPortuguese()
{
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Abrir"_s);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    // '&' marks a mnemonic in button texts and is removed before comparing.
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove(u'&'), u"Abrir"_s);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Cancelar"_s);
    auto *typeLabel = dialog->findChild<QLabel *>(u"fileTypeLabel"_s);
    QVERIFY(typeLabel);
    QCOMPARE(typeLabel->text(), u"Arquivos do tipo:"_s);

    // Headings and folder types come from the file model, so they are read only once it has listed
    // the folder.
    QFileSystemModel *model = loadedModel(dialog);
    QVERIFY2(model, "the dialog did not list its folder within 5 s");
    QStringList headings;
    for (int column = 0; column < 4; ++column)
        headings.append(model->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(headings, (QStringList{u"Nome"_s, u"Tamanho"_s, u"Tipo"_s, u"Data de modificação"_s}));
    const QModelIndex folder = model->index(m_dir.filePath(u"Relatórios"_s));
    QVERIFY(folder.isValid());
    // Column 2 is the type column; a folder's type reads "Pasta".
    QCOMPARE(model->data(folder.siblingAtColumn(2)).toString(), u"Pasta"_s);
    dialog->reject();
    QVERIFY(finishedOutcome(future));
}

// Every column but the name is as wide as its widest text shown: a date is never cut, also when
// the dialog was last left with narrow columns (Qt keeps a dialog's columns for the next one).
void TestFileDialogsPlugin::columnsShowTheirWholeTexts()
{
    {
        // The first dialog's size, type and date columns are narrowed to 24 px and the dialog
        // closed, leaving narrow columns to be kept for the next dialog.
        auto first = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
        QPointer<QFileDialog> dialog = waitForDialog();
        QVERIFY(dialog);
        auto *view = dialog->findChild<QTreeView *>(u"treeView"_s);
        QVERIFY(view);
        for (int column = 1; column < 4; ++column)
            view->header()->resizeSection(column, 24);
        dialog->reject();
        QVERIFY(finishedOutcome(first));
        // The first dialog is gone before the second is requested.
        QTRY_VERIFY(dialog.isNull());
    }
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QVERIFY2(loadedModel(dialog), "the dialog did not list its folder within 5 s");
    auto *view = dialog->findChild<QTreeView *>(u"treeView"_s);
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QTest::qWait(50); // the header fits its sections on the next layout pass
    QHeaderView *header = view->header();
    const QModelIndex root = view->rootIndex();
    QVERIFY(view->model()->rowCount(root) >= 3); // the folder and the two PDFs
    // The item delegate keeps this margin on either side of a cell's text and elides what exceeds it.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int column = 1; column < 4; ++column) {
        // Starts from the header's own hint, so the heading text must fit too.
        int widest = header->sectionSizeHint(column);
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QString text = view->model()->index(row, column, root).data().toString();
            // Each cell's text plus the delegate's margin on both sides; a column narrower than
            // this elides the text.
            widest = std::max(widest, view->fontMetrics().horizontalAdvance(text) + 2 * margin);
        }
        QVERIFY2(header->sectionSize(column) >= widest,
                 qPrintable(u"column %1 (%2) is %3 px wide, its widest text needs %4 px"_s.arg(column)
                                .arg(view->model()->headerData(column, Qt::Horizontal).toString())
                                .arg(header->sectionSize(column))
                                .arg(widest)));
    }
    // The name column only has to be shown at all.
    QVERIFY(header->sectionSize(0) > 0);
    dialog->reject();
    QVERIFY(finishedOutcome(future));
}

// "Abrir" is disabled until a file is named; its label must still stand out from its face, as
// painted (the theme's disabled colours are translucent, which some styles paint as a dark block).
void TestFileDialogsPlugin::disabledButtonLabelIsReadable()
{
    velmorin::toolkit::Theme::setCurrent(velmorin::toolkit::Theme::fromSeed(0xFFE83E8C));
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    QVERIFY(open);
    // Open stays disabled until a file is named; the retrying check waits for the dialog to settle
    // in that state.
    QTRY_VERIFY(!open->isEnabled());
    const QImage face = open->grab().toImage();
    // The face is the colour most of the inside shows; the label the one that differs from it most.
    const QRect inside = face.rect().adjusted(4, 4, -4, -4);
    // QMap keeps its keys in order, so firstKey is only a starting value for the search.
    QMap<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[face.pixel(x, y)];
    }
    // On a tie the colour first in key order wins, since only a strictly larger count replaces it.
    QRgb faceColour = counts.firstKey();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(faceColour))
            faceColour = it.key();
    }
    const double faceLuminance = luminance(QColor(faceColour));
    double contrast = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = luminance(QColor(it.key()));
        // The ratio (lighter + 0.05) / (darker + 0.05) against the face; the highest over all
        // colours is the label's.
        contrast = std::max(contrast, (std::max(l, faceLuminance) + 0.05) / (std::min(l, faceLuminance) + 0.05));
    }
    // A light face: luminance above 0.5.
    QVERIFY2(faceLuminance > 0.5, qPrintable(u"the disabled button's face is dark: %1"_s.arg(QColor(faceColour).name())));
    // The label must reach at least 3:1 against the face.
    QVERIFY2(contrast >= 3.0, qPrintable(u"the disabled label stands out from its face by %1:1 only"_s.arg(contrast)));
    dialog->reject();
    QVERIFY(finishedOutcome(future));
}

// The side bar lists the user's standard folders by the names the user's folders have; without an
// initial folder the dialog starts in the documents folder.
void TestFileDialogsPlugin::sideBarOffersTheUsersFoldersAndStartsInDocuments()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Saved so the scope guard restores them even when a QVERIFY returns early.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedDocuments = qgetenv("XDG_DOCUMENTS_DIR");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        // isNull tells an unset variable from an empty one, so a variable that was unset is unset
        // again.
        savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
        savedDocuments.isNull() ? qunsetenv("XDG_DOCUMENTS_DIR") : qputenv("XDG_DOCUMENTS_DIR", savedDocuments);
    });
    qputenv("HOME", home.path().toUtf8());
    // Unset so the documents folder comes from user-dirs.dirs below rather than from the
    // environment.
    qunsetenv("XDG_DOCUMENTS_DIR");
    // user-dirs.dirs is looked up in the configuration folder, placed here inside the fake home.
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
    const QStringList folders{u"Documentos"_s, u"Imagens"_s, u"Downloads"_s, u"Área de Trabalho"_s};
    QDir dir(home.path());
    for (const QString &folder : folders)
        QVERIFY(dir.mkpath(folder));
    QVERIFY(dir.mkpath(u".config"_s));
    QFile dirs(home.filePath(u".config/user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    // Maps the standard folders to Portuguese-named folders under $HOME; these names are what the
    // side bar must show.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
               "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_PICTURES_DIR=\"$HOME/Imagens\"\n");
    dirs.close();

    // No initial directory, so the dialog picks the documents folder itself.
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false));
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(home.filePath(u"Documentos"_s)).canonicalPath());
    auto *sidebar = dialog->findChild<QListView *>(u"sidebar"_s);
    QVERIFY(sidebar);
    QStringList shown;
    for (int row = 0; row < sidebar->model()->rowCount(); ++row)
        shown.append(sidebar->model()->index(row, 0).data().toString());
    // Any order passes, and other entries may be listed as well.
    for (const QString &folder : folders)
        QVERIFY2(shown.contains(folder), qPrintable(u"the side bar shows %1, not %2"_s.arg(shown.join(u", "_s), folder)));
    // Each name is shown whole: the side bar is as wide as its longest entry.
    QVERIFY2(sidebar->viewport()->width() >= sidebar->sizeHintForColumn(0),
             qPrintable(u"the side bar shows %1 px of its %2 px wide entries"_s.arg(sidebar->viewport()->width())
                            .arg(sidebar->sizeHintForColumn(0))));
    dialog->reject();
    QVERIFY(finishedOutcome(future));
}

// The dialog is answered when it finishes, lives on until that signal has returned, and is then
// released: no dialog is left behind, whichever way it ends.
void TestFileDialogsPlugin::dialogIsReleasedOnceItHasFinished()
{
    auto future = m_messenger->invoke(u"velmorin/file_dialogs"_s, u"openFile"_s, pdfRequest(false, m_dir.path()));
    QPointer<QFileDialog> dialog = waitForDialog();
    QVERIFY(dialog);
    // A listener after the plugin's own: the dialog is still whole when the plugin has answered.
    QStringList seenByLater;
    bool laterListenerRan = false;
    // Connected after the plugin's handler, so it runs later; were the dialog already deleted, the
    // guarded pointer would be null and the list stay empty.
    connect(dialog, &QDialog::finished, this, [&] {
        laterListenerRan = true;
        if (dialog)
            seenByLater = dialog->selectedFiles();
    });
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setText(u"a.pdf"_s);
    QTest::keyClick(name, Qt::Key_Return);
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QVERIFY(laterListenerRan);
    // One file, read from a dialog still alive when this listener ran.
    QCOMPARE(seenByLater.size(), 1);
    QCOMPARE(QFileInfo(outcome->result.toStringList().value(0)).fileName(), u"a.pdf"_s);
    // The dialog is deleted afterwards, within 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 2000);
}

void TestFileDialogsPlugin::dialogHandlerAnswersWithoutADialog()
{
    std::optional<plugins::OpenFileRequest> seen;
    // With a handler set, the plugin hands it the parsed request instead of showing a dialog.
    plugins::FileDialogsPlugin::setDialogHandler([&](const plugins::OpenFileRequest &request) {
        seen = request;
        // Two paths on purpose, to show a single selection keeps only the first.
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
    // The package API goes through the Binding's messenger, not m_messenger, so the plugin is
    // installed there as well.
    plugins::FileDialogsPlugin::install(engine::Binding::messenger());
    const QList<packages::FileTypeFilter> pdf{{u"PDF"_s, {u"pdf"_s}}};

    TaskOutcome<std::optional<QString>> cancelled;
    // observe starts the task at once and records its end; the dialog appears while waitForDialog
    // runs the event loop.
    observe(packages::FileDialogs::openFile(pdf), cancelled);
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->nameFilters(), QStringList{u"PDF (*.pdf)"_s});
    dialog->reject();
    QTRY_VERIFY(cancelled.done);
    QVERIFY(!cancelled.error);
    // The outer optional is the task's value; its empty inner optional means the user cancelled.
    QVERIFY(cancelled.value);
    QVERIFY(!cancelled.value->has_value());

    TaskOutcome<QStringList> chosen;
    observe(packages::FileDialogs::openFiles(pdf, true), chosen);
    dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    // No initial directory was given, so the dialog is pointed at the test folder before names are
    // typed.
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
