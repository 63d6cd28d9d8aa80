/*
 * Checks that each plugin's channel on a fresh messenger answers calls. Each row of
 * unknownMethodIsUnimplemented invokes a method its plugin does not handle and expects the error
 * code "unimplemented". printingInfo and ping must answer without any error. init builds the
 * messenger and installs all five plugins before every test function, and cleanup deletes it, so
 * no test sees calls or state left by another.
 */
#include "channel_call.h"

#include "platform/engine/messenger.h"
#include "platform/plugins/document_database/document_database_plugin.h"
#include "platform/plugins/file_dialogs/file_dialogs_plugin.h"
#include "platform/plugins/printing/printing_plugin.h"
#include "platform/plugins/sharing/sharing_plugin.h"
#include "platform/plugins/url_opening/url_opening_plugin.h"

#include <QTest>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;

// The five plugins answer on their own channels of a bare messenger; a method a plugin does not
// know fails with "unimplemented", and the two stand-ins answer what they do know.
class TestPluginChannels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unknownMethodIsUnimplemented_data();
    void unknownMethodIsUnimplemented();
    void printingInfoReportsThePrinters();
    void documentDatabaseAnswersPing();

private:
    // Owned by the fixture: created in init and deleted in cleanup, so it is null between test
    // functions.
    engine::Messenger *m_messenger = nullptr;
};

void TestPluginChannels::init()
{
    m_messenger = new engine::Messenger;
    plugins::installDocumentDatabasePlugin(m_messenger);
    plugins::installFileDialogsPlugin(m_messenger);
    plugins::installPrintingPlugin(m_messenger);
    plugins::installSharingPlugin(m_messenger);
    plugins::installUrlOpeningPlugin(m_messenger);
}

void TestPluginChannels::cleanup()
{
    delete m_messenger;
    m_messenger = nullptr;
}

void TestPluginChannels::unknownMethodIsUnimplemented_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("method");
    QTest::newRow("file dialogs: save dialog") << u"velmorin/file_dialogs"_s << u"getSavePath"_s;
    // Differs from a handled name only in letter case; the row expects "unimplemented", so a name
    // must match exactly to be accepted.
    QTest::newRow("file dialogs: method name case") << u"velmorin/file_dialogs"_s << u"OpenFile"_s;
    QTest::newRow("URLs: web view") << u"velmorin/url_opening"_s << u"closeWebView"_s;
    QTest::newRow("sharing: URI") << u"velmorin/sharing"_s << u"shareUri"_s;
    QTest::newRow("printing: print") << u"velmorin/printing"_s << u"printPdf"_s;
    QTest::newRow("document database: write") << u"velmorin/document_database"_s << u"DocumentReference#set"_s;
}

void TestPluginChannels::unknownMethodIsUnimplemented()
{
    QFETCH(QString, channel);
    QFETCH(QString, method);
    // An empty argument map goes with every row, so only the channel and the method name vary
    // between rows.
    const auto outcome = finishedOutcome(m_messenger->invoke(channel, method, QVariantMap{}));
    QVERIFY(outcome);
    QCOMPARE(outcome->errorCode, std::optional<QString>(u"unimplemented"_s));
}

void TestPluginChannels::printingInfoReportsThePrinters()
{
    const auto outcome = finishedOutcome(m_messenger->invoke(u"velmorin/printing"_s, u"printingInfo"_s));
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    const QVariantMap info = outcome->result.toMap();
    // canPrint must be a real bool, not a value that merely converts to one.
    QCOMPARE(info.value(u"canPrint"_s).typeId(), QMetaType::Bool);
    const QStringList printers = info.value(u"printers"_s).toStringList();
    // The checks hold on any machine: canPrint must be true exactly when at least one printer is
    // listed. With no printers, canPrint is false and the default is empty.
    QCOMPARE(info.value(u"canPrint"_s).toBool(), !printers.isEmpty());
    const QString defaultPrinter = info.value(u"defaultPrinter"_s).toString();
    // A default printer may be absent, but when present it must be one of the listed printers.
    QVERIFY(defaultPrinter.isEmpty() || printers.contains(defaultPrinter));
}

void TestPluginChannels::documentDatabaseAnswersPing()
{
    const auto outcome = finishedOutcome(m_messenger->invoke(u"velmorin/document_database"_s, u"ping"_s));
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    // ping answers with exactly a bool true, not just a truthy value.
    QCOMPARE(outcome->result, QVariant(true));
}

QTEST_MAIN(TestPluginChannels)
#include "test_plugin_channels.moc"
