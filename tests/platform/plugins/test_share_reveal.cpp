/*
 * Checks the "Mostrar na pasta" action against a private session bus. initTestCase starts a
 * dbus-daemon, points this process's session bus address at it, creates two empty files and sends
 * every file: link to a recorder. The first test registers an object under the file manager's bus
 * name, opens the sheet through a messenger and presses reveal. It then expects one ShowItems call
 * with the encoded file URIs and no folder link. The second test calls the system reveal with no
 * service registered and expects the folder link instead. cleanup unregisters the service after
 * each test, so the two tests do not depend on their order.
 */
#include "channel_call.h"

#include "platform/engine/messenger.h"
#include "platform/plugins/sharing/share_desktop.h"
#include "platform/plugins/sharing/share_sheet.h"
#include "platform/plugins/sharing/sharing_plugin.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;

// A file manager on the session bus: records what ShowItems was asked to show.
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per ShowItems call, in arrival order; init clears it before each test.
    QList<QStringList> shown;

public slots:
    // Reachable over the bus only because it is marked scriptable and the object is registered
    // with ExportScriptableSlots; the startup id is ignored.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        shown.append(uris);
    }
};

// Stands in for the program of file: links, which the fallback opens the folders with.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    // One entry per file: link that QDesktopServices was asked to open.
    QList<QUrl> links;

public slots:
    void openLink(const QUrl &url) { links.append(url); }
};

// "Mostrar na pasta" over a real session bus of the test's own: the file manager gets exactly the
// shared files; without a file manager their folder opens instead.
class TestShareReveal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void fileManagerShowsTheSharedFiles();
    void withoutAFileManagerTheFolderOpens();

private:
    // The bus daemon runs for the whole test case and is killed in cleanupTestCase.
    QProcess m_bus;
    QTemporaryDir m_dir;
    QStringList m_paths;
    FileManagerStandIn m_fileManager;
    LinkRecorder m_folders;
};

void TestShareReveal::initTestCase()
{
    // With --print-address the daemon writes its address as one line on its output, which is read
    // just below. If the program cannot start, the whole case is skipped.
    m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
    if (!m_bus.waitForStarted())
        QSKIP("dbus-daemon is not installed");
    QTRY_VERIFY(m_bus.canReadLine());
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // Connecting here proves that the address read from the daemon works before any test relies on
    // it.
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    QVERIFY(m_dir.isValid());
    // One name has a non-ASCII letter and the other has '#', '%', '$' and parentheses, so the
    // expected URIs below must be percent-encoded.
    for (const QString &name : {u"relatório.pdf"_s, u"#1 50% $(id).pdf"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_paths.append(file.fileName());
    }
    // From here on, every file: link opened through QDesktopServices goes to m_folders rather than
    // to a real program.
    QDesktopServices::setUrlHandler(u"file"_s, &m_folders, "openLink");
}

void TestShareReveal::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(u"file"_s);
    m_bus.kill();
    m_bus.waitForFinished();
}

void TestShareReveal::init()
{
    m_fileManager.shown.clear();
    m_folders.links.clear();
}

void TestShareReveal::cleanup()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Unregistering after each test means withoutAFileManagerTheFolderOpens finds no file manager
    // even when it runs after the first test.
    bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    bus.unregisterService(u"org.freedesktop.FileManager1"_s);
}

void TestShareReveal::fileManagerShowsTheSharedFiles()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerObject(u"/org/freedesktop/FileManager1"_s, &m_fileManager, QDBusConnection::ExportScriptableSlots));
    QVERIFY(bus.registerService(u"org.freedesktop.FileManager1"_s));

    engine::Messenger messenger;
    plugins::installSharingPlugin(&messenger);
    auto future = messenger.invoke(u"velmorin/sharing"_s, u"shareFiles"_s,
                                   QVariantMap{{u"paths"_s, m_paths}, {u"text"_s, u"x"_s}});
    plugins::ShareSheet *sheet = nullptr;
    // The sheet is shown modally after invoke returns, so the test polls until it is the active
    // modal widget.
    QTRY_VERIFY((sheet = qobject_cast<plugins::ShareSheet *>(QApplication::activeModalWidget())) != nullptr);
    QTest::qWait(20);
    // Showing the sheet alone sends nothing to the file manager.
    QVERIFY(m_fileManager.shown.isEmpty());
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"shareReveal"_s), Qt::LeftButton);
    const auto outcome = finishedOutcome(future);
    QVERIFY(outcome);
    QCOMPARE(outcome->result.toString(), u"success"_s);

    // The call arrives over the bus and may come after the future finishes, so the count is
    // polled.
    QTRY_COMPARE(m_fileManager.shown.size(), 1);
    QStringList expected;
    for (const QString &path : std::as_const(m_paths))
        expected.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QCOMPARE(m_fileManager.shown.first(), expected);
    // The wait shows that no folder link follows the bus call as a second hand-over.
    QTest::qWait(50);
    QVERIFY(m_folders.links.isEmpty());
}

void TestShareReveal::withoutAFileManagerTheFolderOpens()
{
    // Called directly with no service registered. Both files share m_dir, so exactly one link to
    // that folder is expected.
    QVERIFY(plugins::ShareDesktop::system().reveal(m_paths));
    QTRY_COMPARE(m_folders.links, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
}

QTEST_MAIN(TestShareReveal)
#include "test_share_reveal.moc"
