#include "channel_call.h"

#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/packages/url_opening/url_opening.h"
#include "platform/plugins/url_opening/url_opening_plugin.h"
#include "tests/support/fake_desktop_programs.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <memory>

#include <qcoro/qcorotask.h>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;

// Stands in for the desktop's program of a scheme: QDesktopServices hands it the links it opens.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    // Links in the order they arrived; the tests compare the whole list, so both order and count
    // matter.
    QList<QUrl> links;

public slots:
    // QDesktopServices finds this slot by the name "openLink" passed to setUrlHandler, so renaming
    // it breaks that lookup.
    void openLink(const QUrl &url) { links.append(url); }
};

// The URL opening plugin through its channel: which links it hands to the desktop, that the desktop
// gets exactly the link asked for, and that nothing starts for a scheme without a program. The
// desktop of these tests has a browser and a mail program unless a test takes one away.
class TestUrlOpeningPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void schemes_data();
    void schemes();
    void refusedByTheDesktopIsFalse();
    void clientOpensThroughTheDesktop();
    void withoutAProgramNothingStarts_data();
    void withoutAProgramNothingStarts();

private:
    // Created once for the whole run; init installs the three programs again before every test, so
    // a scheme uninstalled by one row is back for the next.
    std::unique_ptr<test_support::FakeDesktopPrograms> m_desktop;
    // Owned through a raw pointer: created in init and deleted in cleanup, so each test gets the
    // plugin on a fresh messenger.
    engine::Messenger *m_messenger = nullptr;
    // Filled only by the recording opener set in init.
    QList<QUrl> m_opened;
};

void TestUrlOpeningPlugin::initTestCase()
{
    m_desktop = std::make_unique<test_support::FakeDesktopPrograms>();
}

void TestUrlOpeningPlugin::init()
{
    m_desktop->install(u"http"_s, u"stand-in-browser.desktop"_s);
    m_desktop->install(u"https"_s, u"stand-in-browser.desktop"_s);
    m_desktop->install(u"mailto"_s, u"stand-in-mail.desktop"_s);
    // Cleared before the opener is set, so nothing recorded by an earlier test can satisfy a
    // comparison.
    m_opened.clear();
    m_messenger = new engine::Messenger;
    plugins::installUrlOpeningPlugin(m_messenger);
    // setOpener is static and affects every plugin instance, which is why cleanup has to reset it.
    plugins::UrlOpeningPlugin::setOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
}

void TestUrlOpeningPlugin::cleanup()
{
    // Reset first so the lambda capturing this fixture does not remain installed after the test.
    plugins::UrlOpeningPlugin::setOpener({});
    delete m_messenger;
    m_messenger = nullptr;
}

void TestUrlOpeningPlugin::schemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    // The opened column is the expected result of both canOpen and open: http, https in any case
    // and mailto with an address pass.
    QTest::newRow("https") << u"https://velmorin.example/sobre?x=1"_s << true;
    QTest::newRow("http") << u"http://velmorin.example"_s << true;
    QTest::newRow("scheme in capitals") << u"HTTPS://VELMORIN.EXAMPLE"_s << true;
    QTest::newRow("mailto") << u"mailto:suporte@velmorin.example"_s << true;
    QTest::newRow("mailto with a query") << u"mailto:suporte@velmorin.example?subject=Ol%C3%A1"_s << true;
    // The false rows: mailto without an address, https without a host, any other scheme, a bare
    // path, an empty string and a host containing a space.
    QTest::newRow("mailto without an address") << u"mailto:"_s << false;
    QTest::newRow("https without a host") << u"https:///etc/passwd"_s << false;
    QTest::newRow("local file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("script") << u"javascript:alert(1)"_s << false;
    QTest::newRow("ftp") << u"ftp://velmorin.example/a"_s << false;
    QTest::newRow("custom handler scheme") << u"steam://run/1"_s << false;
    QTest::newRow("relative path") << u"/usr/bin/xterm"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not a URL") << u"https://exa mple.com"_s << false;
}

void TestUrlOpeningPlugin::schemes()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    const QVariantMap arguments{{u"url"_s, url}};
    const auto can = finishedOutcome(m_messenger->invoke(u"velmorin/url_opening"_s, u"canOpen"_s, arguments));
    QVERIFY(can);
    QCOMPARE(can->result, QVariant(opened));
    QVERIFY(m_opened.isEmpty()); // asking opens nothing

    // Same arguments as the canOpen call; errorCode must stay empty even for refused links, so a
    // refusal shows up as a false result, not as an error.
    const auto launched = finishedOutcome(m_messenger->invoke(u"velmorin/url_opening"_s, u"open"_s, arguments));
    QVERIFY(launched);
    QVERIFY(!launched->errorCode);
    QCOMPARE(launched->result, QVariant(opened));
    // Both sides are QUrl objects built from the same string, so the capitalised row matches
    // whatever normalisation QUrl applies.
    if (opened)
        QCOMPARE(m_opened, QList<QUrl>{QUrl(url)});
    else
        QVERIFY(m_opened.isEmpty());
}

void TestUrlOpeningPlugin::refusedByTheDesktopIsFalse()
{
    // A link that passes every check but is refused by the opener must come back as false from
    // open.
    plugins::UrlOpeningPlugin::setOpener([](const QUrl &) { return false; });
    const auto launched = finishedOutcome(m_messenger->invoke(u"velmorin/url_opening"_s, u"open"_s,
                                                              QVariantMap{{u"url"_s, u"https://velmorin.example"_s}}));
    QVERIFY(launched);
    QCOMPARE(launched->result, QVariant(false));
}

void TestUrlOpeningPlugin::clientOpensThroughTheDesktop()
{
    // The real opener: QDesktopServices, whose handler for the scheme stands in for the browser.
    plugins::UrlOpeningPlugin::setOpener({});
    LinkRecorder browser;
    QDesktopServices::setUrlHandler(u"https"_s, &browser, "openLink");
    QDesktopServices::setUrlHandler(u"mailto"_s, &browser, "openLink");
    // m_messenger is not used here; the plugin is installed on the messenger from engine::Binding
    // for the packages::UrlOpening calls below.
    plugins::UrlOpeningPlugin::install(engine::Binding::messenger());

    // The percent-encoded path and the encoded ampersand show whether the link reaches the handler
    // unchanged when it is compared with browser.links.
    const QUrl site(u"https://velmorin.example/p%C3%A1gina?q=a%26b"_s);
    const QUrl mail(u"mailto:suporte@velmorin.example"_s);
    // QCoro::waitFor blocks until the task finishes and returns its value.
    QVERIFY(QCoro::waitFor(packages::UrlOpening::canOpenUrl(site)));
    QVERIFY(browser.links.isEmpty());
    QVERIFY(QCoro::waitFor(packages::UrlOpening::openUrl(site)));
    QVERIFY(QCoro::waitFor(packages::UrlOpening::openUrl(mail)));
    // The refused file link adds nothing, so the recorder must end up with exactly the two links.
    QVERIFY(!QCoro::waitFor(packages::UrlOpening::openUrl(QUrl(u"file:///etc/passwd"_s))));
    QCOMPARE(browser.links, (QList<QUrl>{site, mail}));

    // URL handlers are process-wide; leaving them set would route later tests to the destroyed
    // recorder.
    QDesktopServices::unsetUrlHandler(u"https"_s);
    QDesktopServices::unsetUrlHandler(u"mailto"_s);
}

void TestUrlOpeningPlugin::withoutAProgramNothingStarts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("defaultNamesAMissingProgram"); // else: no default at all
    // Each scheme is tried twice: with no default program at all, and with a default that names an
    // uninstalled desktop file.
    QTest::newRow("no mail program") << u"mailto:suporte@velmorin.example"_s << false;
    QTest::newRow("mail default uninstalled") << u"mailto:suporte@velmorin.example"_s << true;
    QTest::newRow("no browser") << u"https://velmorin.example"_s << false;
    QTest::newRow("browser default uninstalled") << u"http://velmorin.example"_s << true;
}

void TestUrlOpeningPlugin::withoutAProgramNothingStarts()
{
    QFETCH(QString, url);
    QFETCH(bool, defaultNamesAMissingProgram);
    // For example "mailto" or "https"; only that scheme loses its program, and the others from
    // init stay.
    const QString scheme = QUrl(url).scheme();
    m_desktop->uninstall(scheme);
    // A default that names a missing program must count as no program.
    if (defaultNamesAMissingProgram)
        m_desktop->makeDefault(scheme, u"removed-long-ago.desktop"_s);
    // The real opener, with a recorder where the desktop's program would be.
    plugins::UrlOpeningPlugin::setOpener({});
    LinkRecorder program;
    // The handler is installed even though no program exists, so a launch that went ahead anyway
    // would show up in program.links.
    QDesktopServices::setUrlHandler(scheme, &program, "openLink");

    const QVariantMap arguments{{u"url"_s, url}};
    const auto can = finishedOutcome(m_messenger->invoke(u"velmorin/url_opening"_s, u"canOpen"_s, arguments));
    QVERIFY(can);
    QCOMPARE(can->result, QVariant(false));
    const auto launched = finishedOutcome(m_messenger->invoke(u"velmorin/url_opening"_s, u"open"_s, arguments));
    QVERIFY(launched);
    QVERIFY(!launched->errorCode);
    // A missing program is reported as false with no error code, the same as a refused link.
    QCOMPARE(launched->result, QVariant(false));
    QVERIFY(program.links.isEmpty());
    QDesktopServices::unsetUrlHandler(scheme);
}

QTEST_MAIN(TestUrlOpeningPlugin)
#include "test_url_opening_plugin.moc"
