#include "channel_call.h"

#include "platform/engine/messenger.h"
#include "platform/plugins/cloud_firestore/cloud_firestore_plugin.h"
#include "platform/plugins/file_selector/file_selector_plugin.h"
#include "platform/plugins/printing/printing_plugin.h"
#include "platform/plugins/share_plus/share_plus_plugin.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"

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
    engine::Messenger *m_messenger = nullptr;
};

void TestPluginChannels::init()
{
    m_messenger = new engine::Messenger;
    plugins::installCloudFirestorePlugin(m_messenger);
    plugins::installFileSelectorPlugin(m_messenger);
    plugins::installPrintingPlugin(m_messenger);
    plugins::installSharePlusPlugin(m_messenger);
    plugins::installUrlLauncherPlugin(m_messenger);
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
    QTest::newRow("file dialogs: save dialog") << u"velmorin/file_selector"_s << u"getSavePath"_s;
    QTest::newRow("file dialogs: method name case") << u"velmorin/file_selector"_s << u"OpenFile"_s;
    QTest::newRow("URLs: web view") << u"velmorin/url_launcher"_s << u"closeWebView"_s;
    QTest::newRow("sharing: URI") << u"velmorin/share_plus"_s << u"shareUri"_s;
    QTest::newRow("printing: print") << u"velmorin/printing"_s << u"printPdf"_s;
    QTest::newRow("document database: write") << u"velmorin/cloud_firestore"_s << u"DocumentReference#set"_s;
}

void TestPluginChannels::unknownMethodIsUnimplemented()
{
    QFETCH(QString, channel);
    QFETCH(QString, method);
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
    QCOMPARE(info.value(u"canPrint"_s).typeId(), QMetaType::Bool);
    const QStringList printers = info.value(u"printers"_s).toStringList();
    QCOMPARE(info.value(u"canPrint"_s).toBool(), !printers.isEmpty());
    const QString defaultPrinter = info.value(u"defaultPrinter"_s).toString();
    QVERIFY(defaultPrinter.isEmpty() || printers.contains(defaultPrinter));
}

void TestPluginChannels::documentDatabaseAnswersPing()
{
    const auto outcome = finishedOutcome(m_messenger->invoke(u"velmorin/cloud_firestore"_s, u"ping"_s));
    QVERIFY(outcome);
    QVERIFY(!outcome->errorCode);
    QCOMPARE(outcome->result, QVariant(true));
}

QTEST_MAIN(TestPluginChannels)
#include "test_plugin_channels.moc"
