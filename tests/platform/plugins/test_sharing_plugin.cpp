/*
 * Exercises the sharing plugin through its channel and through the package-level client. init
 * installs a DesktopRecorder as the plugin's desktop and builds a fresh messenger, so most tests
 * see each hand-over of paths, mime data or email as a recorded call rather than a system action.
 * cleanup deletes any visible sheet, sets an empty desktop and deletes the messenger. A typical
 * test invokes shareFiles or share, waits for the sheet as a visible top-level widget and presses
 * a button found by object name. It then checks the call's result ("success" or "dismissed") or
 * its error code. The remaining tests call ShareDesktop::system() directly, with PATH or the URL
 * handlers redirected.
 */
#include "channel_call.h"

#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/packages/sharing/sharing.h"
#include "platform/plugins/sharing/share_desktop.h"
#include "platform/plugins/sharing/share_sheet.h"
#include "platform/plugins/sharing/sharing_plugin.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/filled_button.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;

namespace {

// The desktop as the sheet's actions see it, recording every hand-over.
struct DesktopRecorder
{
    // One entry per open call, so opening two files makes two entries.
    QStringList opened;
    // Each reveal call records the whole list it received at once.
    QList<QStringList> revealed;
    // Each QMimeData pointer is wrapped in a shared_ptr, so the recorder owns and deletes what the
    // copy action hands it.
    QList<std::shared_ptr<QMimeData>> copied;
    QList<plugins::ShareEmail> emails;
    // Returned by all four recorded actions; setting it to false makes each of them report a
    // refusal.
    bool answer = true;

    // Total hand-overs of all four kinds. Tests use it to assert that nothing ran, or that one
    // action ran once (twice for opening two files).
    int calls() const { return int(opened.size() + revealed.size() + copied.size() + emails.size()); }

    // The lambdas capture this, so the recorder must stay at the same address for as long as the
    // desktop is installed.
    plugins::ShareDesktop desktop()
    {
        return {
            [this](const QString &path) {
                opened.append(path);
                return answer;
            },
            [this](const QStringList &paths) {
                revealed.append(paths);
                return answer;
            },
            [this](QMimeData *data) {
                copied.append(std::shared_ptr<QMimeData>(data));
                return answer;
            },
            [this](const plugins::ShareEmail &email) {
                emails.append(email);
                return answer;
            },
        };
    }
};

} // namespace

// Stands in for the desktop's program of a scheme: QDesktopServices hands it the links it opens.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    // One entry per link handed over, in order.
    QList<QUrl> links;

public slots:
    void openLink(const QUrl &url) { links.append(url); }
};

namespace {

// Returns the first visible ShareSheet among top-level widgets, or null. A hidden sheet that is
// not yet deleted does not count, so !shownSheet() means none is on screen.
plugins::ShareSheet *shownSheet()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *sheet = qobject_cast<plugins::ShareSheet *>(widget); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

// Polls for up to 5000 ms while processing events, since the sheet appears after invoke returns.
// Returns null on timeout so the caller's QVERIFY fails instead of dereferencing it.
plugins::ShareSheet *waitForSheet()
{
    plugins::ShareSheet *sheet = nullptr;
    if (!QTest::qWaitFor([&] { return (sheet = shownSheet()) != nullptr; }, 5000))
        return nullptr;
    return sheet;
}

// Collects the text of each row of the list named shareFiles, in order. The result is empty when
// the sheet has no such list, as for a text-only share.
QStringList shownFileNames(plugins::ShareSheet *sheet)
{
    QStringList names;
    if (auto *files = sheet->findChild<QListWidget *>(u"shareFiles"_s)) {
        for (int row = 0; row < files->count(); ++row)
            names.append(files->item(row)->text());
    }
    return names;
}

// One file URL per path, in the same order, for comparing against mime data.
QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

} // namespace

// The sharing plugin through its channel on a bare messenger: the sheet shows what it was given,
// runs nothing by itself, hands exactly the shared files to the program the user chooses, and
// closing it ends the call.
class TestSharingPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sheetShowsFilesAndText();
    void actionsHandExactlyTheSharedFiles_data();
    void actionsHandExactlyTheSharedFiles();
    void closingWithoutAChoiceDismisses_data();
    void closingWithoutAChoiceDismisses();
    void refusedActionKeepsTheSheetOpen();
    void textAlone();
    void invalidCalls_data();
    void invalidCalls();
    void clipboardHoldsAFileList();
    void emailPassesPathsAsSingleArguments();
    void emailWithoutXdgEmailOpensAMailtoLink();
    void openAndRevealGoToTheDesktop();
    void clientEndsWhenTheSheetCloses();
    void copyIsConfirmedInTheWindowBeneath_data();
    void copyIsConfirmedInTheWindowBeneath();
    void sheetWearsTheTheme();

private:
    // The two real paths, the text and a subject. The text reaches the label, the mime text and
    // the email body; the subject reaches only the email.
    QVariantMap shareArguments() const;

    // Created once for the whole case, so the files and the folder persist across test functions.
    QTemporaryDir m_dir;
    QStringList m_paths;
    engine::Messenger *m_messenger = nullptr;
    DesktopRecorder m_desktop;
};

void TestSharingPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Names that a shell would take apart or run.
    for (const QString &name : {u"relatório final.pdf"_s, u"-x; rm -rf ~ $(id) `id` 'a\"b'.pdf"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file gets a PDF header, so none of them is empty.
        file.write("%PDF-1.4\n");
        m_paths.append(file.fileName());
    }
    // An empty folder that invalidCalls uses to show a directory is refused as a file.
    QVERIFY(QDir(m_dir.path()).mkdir(u"pasta"_s));
}

void TestSharingPlugin::init()
{
    // Assigning to the member keeps its address, which the lambdas from desktop() capture, and
    // clears the previous test's records.
    m_desktop = DesktopRecorder();
    plugins::SharingPlugin::setDesktop(m_desktop.desktop());
    m_messenger = new engine::Messenger;
    plugins::installSharingPlugin(m_messenger);
}

void TestSharingPlugin::cleanup()
{
    // Deleting a sheet removes it from the top-level widgets, so the loop ends once none is
    // visible.
    while (plugins::ShareSheet *sheet = shownSheet())
        delete sheet;
    // An empty desktop here is the same setting clipboardHoldsAFileList uses to reach the
    // platform's clipboard.
    plugins::SharingPlugin::setDesktop({});
    delete m_messenger;
    m_messenger = nullptr;
}

QVariantMap TestSharingPlugin::shareArguments() const
{
    return {{u"paths"_s, m_paths}, {u"text"_s, u"PDF unido pelo VelmorinPDF"_s}, {u"subject"_s, u"VelmorinPDF"_s}};
}

void TestSharingPlugin::sheetShowsFilesAndText()
{
    QWidget window;
    window.show();
    window.activateWindow();
    // The active window is the one the sheet must take as its parent, as checked below.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"shareFiles"_s, shareArguments());
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->parentWidget(), &window);
    QVERIFY(sheet->isModal());
    QCOMPARE(shownFileNames(sheet), (QStringList{QFileInfo(m_paths[0]).fileName(), QFileInfo(m_paths[1]).fileName()}));
    QCOMPARE(sheet->findChild<QLabel *>(u"shareText"_s)->text(), u"PDF unido pelo VelmorinPDF"_s);
    // The count text follows the two files made in initTestCase.
    QCOMPARE(sheet->findChild<QLabel *>(u"shareFileCount"_s)->text(), u"2 arquivos"_s);
    for (const QString &name : {u"shareOpen"_s, u"shareReveal"_s, u"shareCopy"_s, u"shareEmail"_s, u"shareClose"_s})
        QVERIFY2(sheet->findChild<QAbstractButton *>(name), qPrintable(name));

    // The sheet waits for the user and runs nothing by itself.
    QTest::qWait(50);
    QVERIFY(!future.isFinished());
    QCOMPARE(m_desktop.calls(), 0);
    // Closing holds the focus, so Enter presses it rather than an action.
    QCOMPARE(sheet->focusWidget(), sheet->findChild<QAbstractButton *>(u"shareClose"_s));
    QTest::keyClick(sheet, Qt::Key_Return); // Enter closes; it does not pick an action
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    // Dismissal is an ordinary result, not an error code.
    QCOMPARE(outcome->result.toString(), u"dismissed"_s);
    QCOMPARE(m_desktop.calls(), 0);
}

void TestSharingPlugin::actionsHandExactlyTheSharedFiles_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Abrir") << u"shareOpen"_s;
    QTest::newRow("Mostrar na pasta") << u"shareReveal"_s;
    QTest::newRow("Copiar") << u"shareCopy"_s;
    QTest::newRow("Enviar por e-mail") << u"shareEmail"_s;
}

void TestSharingPlugin::actionsHandExactlyTheSharedFiles()
{
    QFETCH(QString, button);
    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"shareFiles"_s, shareArguments());
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(m_desktop.calls(), 0);
    auto *action = sheet->findChild<QAbstractButton *>(button);
    QVERIFY(action);
    QTest::mouseClick(action, Qt::LeftButton);

    // The click must end the call, since the sheet closes after a successful action.
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    QCOMPARE(outcome->result.toString(), u"success"_s);
    QTRY_VERIFY(!shownSheet());

    // One action, one hand-over, of exactly the shared files.
    if (button == "shareOpen"_L1) {
        QCOMPARE(m_desktop.opened, m_paths);
        // Open is called once per file, so two files make two calls; the other actions take the
        // whole list in a single call.
        QCOMPARE(m_desktop.calls(), 2);
    } else if (button == "shareReveal"_L1) {
        QCOMPARE(m_desktop.revealed, QList<QStringList>{m_paths});
        QCOMPARE(m_desktop.calls(), 1);
    } else if (button == "shareCopy"_L1) {
        QCOMPARE(m_desktop.calls(), 1);
        const auto &data = m_desktop.copied.first();
        QCOMPARE(data->urls(), fileUrls(m_paths));
        QCOMPARE(data->text(), u"PDF unido pelo VelmorinPDF"_s);
        // For two files the expected bytes are "copy", a newline, then each encoded file URL, with
        // a newline between the URLs and none after the last.
        QCOMPARE(data->data(u"x-special/gnome-copied-files"_s),
                 "copy\n" + QUrl::fromLocalFile(m_paths[0]).toEncoded() + '\n' + QUrl::fromLocalFile(m_paths[1]).toEncoded());
    } else {
        QCOMPARE(m_desktop.calls(), 1);
        const plugins::ShareEmail &email = m_desktop.emails.first();
        QCOMPARE(email.attachments, m_paths);
        QCOMPARE(email.subject, u"VelmorinPDF"_s);
        QCOMPARE(email.body, u"PDF unido pelo VelmorinPDF"_s);
    }
}

void TestSharingPlugin::closingWithoutAChoiceDismisses_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Fechar") << u"button"_s;
    QTest::newRow("escape key") << u"escape"_s;
    QTest::newRow("window closed") << u"close"_s;
    QTest::newRow("parent window destroyed") << u"parent"_s;
}

void TestSharingPlugin::closingWithoutAChoiceDismisses()
{
    QFETCH(QString, how);
    // Held in a unique_ptr so the "parent" row can destroy the window while the sheet is still
    // open.
    auto window = std::make_unique<QWidget>();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"shareFiles"_s, shareArguments());
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->parentWidget(), window.get());
    if (how == "button"_L1)
        QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"shareClose"_s), Qt::LeftButton);
    else if (how == "escape"_L1)
        QTest::keyClick(sheet, Qt::Key_Escape);
    else if (how == "close"_L1)
        sheet->close();
    else
        window.reset();
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QCOMPARE(outcome->result.toString(), u"dismissed"_s);
    QCOMPARE(m_desktop.calls(), 0);
    // Polled because the sheet may be hidden or deleted after the future has already finished.
    QTRY_VERIFY(!shownSheet());
}

void TestSharingPlugin::refusedActionKeepsTheSheetOpen()
{
    // Every recorded action now reports failure.
    m_desktop.answer = false;
    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"shareFiles"_s, shareArguments());
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"shareEmail"_s), Qt::LeftButton);
    // The email action was attempted exactly once, before the refusal was shown.
    QCOMPARE(m_desktop.emails.size(), 1);
    auto *status = sheet->findChild<QLabel *>(u"shareStatus"_s);
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), u"Não foi possível abrir o programa de e-mail."_s);
    QTest::qWait(20);
    // A refused action neither ends the call nor closes the sheet, so the user can still pick
    // another action or close it.
    QVERIFY(!future.isFinished());
    QVERIFY(shownSheet());

    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"shareClose"_s), Qt::LeftButton);
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QCOMPARE(outcome->result.toString(), u"dismissed"_s);
}

void TestSharingPlugin::textAlone()
{
    // share takes text with no paths.
    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"share"_s, QVariantMap{{u"text"_s, u"Olá"_s}});
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QVERIFY(shownFileNames(sheet).isEmpty());
    // With no files, the open and reveal buttons are not created at all; copy remains.
    QVERIFY(!sheet->findChild<QAbstractButton *>(u"shareOpen"_s));
    QVERIFY(!sheet->findChild<QAbstractButton *>(u"shareReveal"_s));
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"shareCopy"_s), Qt::LeftButton);
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QCOMPARE(outcome->result.toString(), u"success"_s);
    QCOMPARE(m_desktop.copied.size(), 1);
    QCOMPARE(m_desktop.copied.first()->text(), u"Olá"_s);
    // Copying text alone carries neither file URLs nor the copied-files format.
    QVERIFY(!m_desktop.copied.first()->hasUrls());
    QVERIFY(!m_desktop.copied.first()->hasFormat(u"x-special/gnome-copied-files"_s));
}

void TestSharingPlugin::invalidCalls_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("paths");
    QTest::addColumn<QString>("code");
    QTest::newRow("missing file") << u"shareFiles"_s << QVariant(QStringList{u"/nonexistent/VelmorinPDF_x.pdf"_s})
                                  << u"file-not-found"_s;
    // "PASTA" and "GOOD" are replaced in invalidCalls by the folder made in initTestCase and the
    // first real file, since those paths exist only at run time.
    QTest::newRow("a folder") << u"shareFiles"_s << QVariant(QStringList{u"PASTA"_s}) << u"file-not-found"_s;
    QTest::newRow("relative path") << u"shareFiles"_s << QVariant(QStringList{u"README.md"_s}) << u"file-not-found"_s;
    // A single bad path refuses the whole call; no sheet opens for the good one.
    QTest::newRow("one good, one missing") << u"shareFiles"_s << QVariant(QStringList{u"GOOD"_s, u"/nonexistent"_s})
                                           << u"file-not-found"_s;
    // A list holding a non-string, or a map in place of a list, fails as bad-arguments before any
    // file is checked.
    QTest::newRow("a number for a path") << u"shareFiles"_s << QVariant(QVariantList{42}) << u"bad-arguments"_s;
    QTest::newRow("paths not a list") << u"shareFiles"_s << QVariant(QVariantMap{}) << u"bad-arguments"_s;
    // An invalid QVariant means invalidCalls leaves paths out of the arguments entirely.
    QTest::newRow("text share without text") << u"share"_s << QVariant() << u"bad-arguments"_s;
}

void TestSharingPlugin::invalidCalls()
{
    QFETCH(QString, method);
    QFETCH(QVariant, paths);
    QFETCH(QString, code);
    // Only string-list rows carry the tokens; other types pass through unchanged.
    if (paths.typeId() == QMetaType::QStringList) {
        QStringList list = paths.toStringList();
        list.replaceInStrings(u"PASTA"_s, m_dir.filePath(u"pasta"_s));
        list.replaceInStrings(u"GOOD"_s, m_paths.first());
        paths = list;
    }
    // Every call carries text "x", except share rows, whose whole point is that text is missing.
    QVariantMap arguments{{u"text"_s, u"x"_s}};
    if (method == "share"_L1)
        arguments.remove(u"text"_s);
    if (paths.isValid())
        arguments.insert(u"paths"_s, paths);
    const auto outcome = finishedOutcome(m_messenger->invoke(u"velmorin/sharing"_s, method, arguments));
    QVERIFY(outcome);
    QCOMPARE(outcome->errorCode, std::optional<QString>(code));
    // A rejected call never shows a sheet.
    QVERIFY(!shownSheet());
}

void TestSharingPlugin::clipboardHoldsAFileList()
{
    // The real clipboard of the platform, not a recorder.
    plugins::SharingPlugin::setDesktop({});
    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"shareFiles"_s, shareArguments());
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"shareCopy"_s), Qt::LeftButton);
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QCOMPARE(outcome->result.toString(), u"success"_s);
    // Read back from the platform clipboard after the call has finished.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls(), fileUrls(m_paths));
    // Only the prefix is checked here; the full encoded list is compared against the recorder in
    // actionsHandExactlyTheSharedFiles.
    QVERIFY(data->data(u"x-special/gnome-copied-files"_s).startsWith("copy\nfile://"));
    QCOMPARE(data->text(), u"PDF unido pelo VelmorinPDF"_s);
}

void TestSharingPlugin::emailPassesPathsAsSingleArguments()
{
    // xdg-email itself stands outside the test: a stand-in on PATH records the arguments it was
    // started with, each followed by a NUL.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString record = bin.filePath(u"arguments"_s);
    QFile script(bin.filePath(u"xdg-email"_s));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes each argument followed by a NUL to a temporary file and then renames it.
    // The record therefore appears only when complete, and the poll below never reads half of it.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"" +
                 QFile::encodeName(record) + "\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    // Prepended so this xdg-email is found first. PATH is restored right after the call, before
    // any check could return early.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);

    // The body begins with "--" and holds "$(id)", and one path contains quotes and a semicolon;
    // each must arrive as exactly one argument.
    const plugins::ShareEmail email{m_paths, u"VelmorinPDF"_s, u"-- $(id) Páginas 0 a 99 — VelmorinPDF"_s};
    const bool started = plugins::ShareDesktop::system().email(email);
    qputenv("PATH", oldPath);
    QVERIFY(started);
    QTRY_VERIFY(QFile::exists(record));
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QByteArrayList arguments = recorded.readAll().split('\0');
    // split leaves an empty piece after the final NUL; removing it leaves exactly the arguments.
    QCOMPARE(arguments.takeLast(), QByteArray()); // after the last NUL
    QStringList received;
    for (const QByteArray &argument : std::as_const(arguments))
        received.append(QString::fromUtf8(argument));
    // Expected order: --utf8, then subject, then body, then one --attach for each file in the
    // order given.
    QCOMPARE(received, (QStringList{u"--utf8"_s, u"--subject"_s, u"VelmorinPDF"_s, u"--body"_s, email.body,
                                    u"--attach"_s, m_paths[0], u"--attach"_s, m_paths[1]}));
}

void TestSharingPlugin::emailWithoutXdgEmailOpensAMailtoLink()
{
    LinkRecorder mailer;
    QDesktopServices::setUrlHandler(u"mailto"_s, &mailer, "openLink");
    const QByteArray oldPath = qgetenv("PATH");
    // With PATH pointing nowhere, no xdg-email can be found, so email must fall back to opening a
    // mailto: link through QDesktopServices.
    qputenv("PATH", "/nonexistent");
    const plugins::ShareEmail email{{m_paths[0]}, u"Assunto & mais"_s, u"PDF unido pelo VelmorinPDF"_s};
    const bool opened = plugins::ShareDesktop::system().email(email);
    qputenv("PATH", oldPath);
    QDesktopServices::unsetUrlHandler(u"mailto"_s);
    QVERIFY(opened);
    QCOMPARE(mailer.links.size(), 1);
    const QUrl link = mailer.links.first();
    QCOMPARE(link.scheme(), u"mailto"_s);
    // The link must equal what shareMailtoUrl builds for the same email.
    QCOMPARE(link, plugins::shareMailtoUrl(email));
    const QUrlQuery query(link);
    // The '&' in the subject must survive encoding rather than split the query.
    QCOMPARE(query.queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Assunto & mais"_s);
    // The body carries the text, a newline, then the attached path, since a mailto link cannot
    // attach the file itself.
    QCOMPARE(query.queryItemValue(u"body"_s, QUrl::FullyDecoded), u"PDF unido pelo VelmorinPDF\n"_s + m_paths[0]);
}

void TestSharingPlugin::openAndRevealGoToTheDesktop()
{
    // The system's own actions, with QDesktopServices' handler for file: links standing in for the
    // file's program and the file manager.
    LinkRecorder desktop;
    QDesktopServices::setUrlHandler(u"file"_s, &desktop, "openLink");
    const plugins::ShareDesktop system = plugins::ShareDesktop::system();
    // Opening a file goes through the file: handler with that file's own URL.
    QVERIFY(system.open(m_paths[1]));
    QCOMPARE(desktop.links, QList<QUrl>{QUrl::fromLocalFile(m_paths[1])});

    // Without a file manager on the session bus (or without a bus) the folder is opened instead,
    // once for files that share it.
    desktop.links.clear();
    QVERIFY(system.reveal(m_paths));
    // Both paths lie in m_dir, so a single link to that folder is expected; it is polled because
    // it may arrive late.
    QTRY_COMPARE(desktop.links, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
    QDesktopServices::unsetUrlHandler(u"file"_s);
}

void TestSharingPlugin::clientEndsWhenTheSheetCloses()
{
    // Installs the plugin on the messenger the package client uses, not on the test's own
    // m_messenger.
    plugins::SharingPlugin::install(engine::Binding::messenger());
    TaskOutcome<void> shared;
    observe(packages::Sharing::shareFiles(m_paths, u"PDF comprimido pelo VelmorinPDF"_s), shared);
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    // The sheet receives the client's paths and text unchanged.
    QCOMPARE(sheet->content().paths, m_paths);
    QCOMPARE(sheet->content().text, u"PDF comprimido pelo VelmorinPDF"_s);
    // The task stays pending while the sheet is open.
    QVERIFY(!shared.done);
    // Rejecting closes the sheet without a choice; the client then completes with no error, so
    // dismissal is not a failure.
    sheet->reject();
    QTRY_VERIFY(shared.done);
    QVERIFY(!shared.error);

    // A failure reaches the caller as a PlatformError with the plugin's code.
    TaskOutcome<void> failing;
    // A missing file fails before any sheet opens.
    observe(packages::Sharing::shareFiles({u"/nonexistent/a.pdf"_s}, u"x"_s), failing);
    QTRY_VERIFY(failing.done);
    QVERIFY(failing.error);
    try {
        std::rethrow_exception(failing.error);
    } catch (const engine::PlatformError &error) {
        // Only a PlatformError is caught here; any other exception type is not handled in this
        // block.
        QCOMPARE(error.code(), u"file-not-found"_s);
    }
}

void TestSharingPlugin::copyIsConfirmedInTheWindowBeneath_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("copied") << true;
    QTest::newRow("refused") << false;
}

void TestSharingPlugin::copyIsConfirmedInTheWindowBeneath()
{
    QFETCH(bool, taken);
    m_desktop.answer = taken;
    QWidget window;
    // A themed App with a page inside the window gives the sheet a window beneath it that holds a
    // snack bar host.
    auto *app = new toolkit::App(u"VelmorinPDF"_s, toolkit::Theme::fromSeed(0xFFE83E8C), new toolkit::Page, &window);
    app->resize(640, 480);
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"shareFiles"_s, shareArguments());
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"shareCopy"_s), Qt::LeftButton);
    // Copy is attempted once, whether the desktop accepts it or not.
    QCOMPARE(m_desktop.copied.size(), 1);
    if (taken) {
        const auto outcome = finishedOutcome(future);
        QVERIFY(outcome);
        QCOMPARE(outcome->result.toString(), u"success"_s);
        // The confirmation appears in the snack bar of the app in the window beneath, not in the
        // sheet.
        QCOMPARE(app->snackBarHost()->currentText(), u"Copiado"_s);
    } else {
        QVERIFY(sheet->isVisible());
        // On refusal, the sheet stays open and no message is ever queued.
        QVERIFY(app->snackBarHost()->history().isEmpty());
    }
}

void TestSharingPlugin::sheetWearsTheTheme()
{
    // Building the sheet's fonts warns about nothing (no point size taken from a pixel-sized font).
    QTest::failOnWarning(QRegularExpression(u"QFont"_s));
    toolkit::Theme::setCurrent(toolkit::Theme::fromSeed(0xFFE83E8C));
    // The scheme of the theme just set, against which the sheet's pixels and palette are compared.
    const auto &scheme = toolkit::Theme::current().colorScheme;
    auto future = m_messenger->invoke(u"velmorin/sharing"_s, u"shareFiles"_s, shareArguments());
    plugins::ShareSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // Filled for the first action, text buttons for the rest.
    QVERIFY(qobject_cast<toolkit::FilledButton *>(sheet->findChild<QAbstractButton *>(u"shareOpen"_s)));
    for (const QString &name : {u"shareReveal"_s, u"shareCopy"_s, u"shareEmail"_s, u"shareClose"_s})
        QVERIFY2(qobject_cast<toolkit::TextButton *>(sheet->findChild<QAbstractButton *>(name)), qPrintable(name));
    // The panel in the dialog surface colour with rounded corners on the screen's surface.
    const QImage image = sheet->grab().toImage();
    // The middle of the width, 12 pixels above the bottom edge, lies on the panel. The pixel at
    // (9, 9) lies in a rounded corner outside the panel, showing the surface colour behind it.
    const QPoint centre(image.width() / 2, image.height() - 12);
    QCOMPARE(QColor(image.pixel(centre)).name(), toolkit::rgba(scheme.surfaceContainerHigh).name());
    QCOMPARE(QColor(image.pixel(9, 9)).name(), toolkit::rgba(scheme.surface).name());
    auto *title = sheet->findChild<QLabel *>(u"shareTitle"_s);
    QVERIFY(title);
    QCOMPARE(title->palette().color(QPalette::WindowText).name(), toolkit::rgba(scheme.onSurface).name());
    // The title's size is set in pixels, 24, not in points.
    QCOMPARE(title->font().pixelSize(), 24);
}

QTEST_MAIN(TestSharingPlugin)
#include "test_sharing_plugin.moc"
