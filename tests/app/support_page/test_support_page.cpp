// The support screen: its sections, the links it opens through the URL opening channel and the real
// plugin, the question that expands on its own and the closing line that is no link. The desktop's
// programs are recorders (QDesktopServices handlers) on a desktop whose browser and mail program a
// test may take away.

#include "app/main.h"
#include "app/support_page.h"
#include "platform/channels/url_opening_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/plugins/url_opening/url_opening_plugin.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/app_bar_base.h"
#include "platform/toolkit/expansion_tile.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/snack_bar_host.h"
#include "tests/support/fake_desktop_programs.h"

#include <velmorin/settings.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QLabel>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in for the desktop's program of a scheme: QDesktopServices hands it the links it opens.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to openLink, in arrival order; init clears it before each test.
    QList<QUrl> links;

public slots:
    // The slot's name must match the "openLink" string given to setUrlHandler, because
    // QDesktopServices invokes it by name.
    void openLink(const QUrl &url) { links.append(url); }
};

// Sits on the URL opening channel in front of the real plugin and records each call with the
// plugin's answer, so a test knows when the screen's question has been answered.
class ChannelTap
{
public:
    // method and url are recorded when the call arrives, and answer stays empty until the plugin's
    // future finishes with a result.
    struct Call
    {
        QString method;
        QString url;
        QVariant answer;
    };

    // Installs the real plugin on the tap's own messenger, then takes over the channel's handler
    // on the engine messenger. Each call is recorded, passed to the plugin, and its answer relayed
    // back as a reply.
    ChannelTap()
    {
        plugins::installUrlOpeningPlugin(&m_plugin);
        engine::Binding::messenger()->setHandler(
            QString(url_opening_channel::channelName),
            [this](const engine::ChannelCall &call, const engine::ChannelReply &reply) {
                // The index is taken before the append, so the completion callback updates this
                // very call even if later calls are appended meanwhile.
                const qsizetype index = calls.size();
                calls.append({call.method, call.arguments.toMap().value(u"url"_s).toString(), {}});
                QFuture<QVariant> answer =
                    m_plugin.invoke(QString(url_opening_channel::channelName), call.method, call.arguments);
                // The watcher is a child of m_plugin, so it is destroyed with the tap if its
                // future never finishes.
                auto *watcher = new QFutureWatcher<QVariant>(&m_plugin);
                QObject::connect(watcher, &QFutureWatcher<QVariant>::finished, &m_plugin,
                                 [this, watcher, index, reply] {
                                     watcher->deleteLater();
                                     // result() rethrows a PlatformError raised by the plugin;
                                     // answer then stays empty and the reply carries the error's
                                     // code and message instead.
                                     try {
                                         calls[index].answer = watcher->result();
                                         reply.success(calls[index].answer);
                                     } catch (const engine::PlatformError &error) {
                                         reply.error(error.code(), error.message());
                                     }
                                     // answered grows on both success and error, so a test can
                                     // wait on it to know the reply has been sent to the screen.
                                     answered.append(index);
                                 });
                // The future is set only after connecting, so a future that has already finished
                // still emits finished to the connected slot.
                watcher->setFuture(answer);
            });
    }
    // Clears the channel's handler, whose lambda captures this tap, so later messages never reach
    // a destroyed object.
    ~ChannelTap() { engine::Binding::messenger()->setHandler(QString(url_opening_channel::channelName), {}); }

    QList<Call> calls;
    QList<qsizetype> answered;

private:
    engine::Messenger m_plugin;
};

// Returns the single child of type T with that name, or null when there is none or more than one,
// so QVERIFY on it also fails on duplicates.
template<typename T>
T *only(QWidget *root, const QString &name)
{
    const auto found = root->findChildren<T *>(name);
    return found.size() == 1 ? found.first() : nullptr;
}

QString supportEmail()
{
    return QString::fromUtf8(settings::supportEmail);
}

QString website()
{
    return QString::fromUtf8(settings::website);
}

} // namespace

class TestSupportPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void opensFromTheHomeScreenAndGoesBack();
    void sections();
    void emailOpensANewMessageToTheSupport();
    void partnerOpensTheWebSite();
    void linkThatCannotBeOpened_data();
    void linkThatCannotBeOpened();
    void questionExpandsAndCollapses();
    void closingLineIsNoLink();

private:
    app::SupportPage *openSupport();

    std::unique_ptr<test_support::FakeDesktopPrograms> m_desktop;
    std::unique_ptr<ChannelTap> m_channel;
    std::unique_ptr<toolkit::App> m_root;
    LinkRecorder m_browser;
    LinkRecorder m_mail;
};

// A transition duration of zero makes pushes and pops finish without animation. The three schemes
// go to the recorders for the whole run, and cleanupTestCase removes them.
void TestSupportPage::initTestCase()
{
    toolkit::Fonts::loadFromAssets(QStringLiteral(VELMORIN_BINARY_DIR "/bundle/data/app_assets"));
    toolkit::Navigator::setDefaultTransitionDuration(0);
    m_desktop = std::make_unique<test_support::FakeDesktopPrograms>();
    QDesktopServices::setUrlHandler(u"http"_s, &m_browser, "openLink");
    QDesktopServices::setUrlHandler(u"https"_s, &m_browser, "openLink");
    QDesktopServices::setUrlHandler(u"mailto"_s, &m_mail, "openLink");
}

void TestSupportPage::cleanupTestCase()
{
    for (const QString &scheme : {u"http"_s, u"https"_s, u"mailto"_s})
        QDesktopServices::unsetUrlHandler(scheme);
}

// The programs are installed again before each test because linkThatCannotBeOpened uninstalls one.
// A fresh tap and a new window make every count start at zero.
void TestSupportPage::init()
{
    m_desktop->install(u"http"_s, u"stand-in-browser.desktop"_s);
    m_desktop->install(u"https"_s, u"stand-in-browser.desktop"_s);
    m_desktop->install(u"mailto"_s, u"stand-in-mail.desktop"_s);
    m_browser.links.clear();
    m_mail.links.clear();
    m_channel = std::make_unique<ChannelTap>();
    m_root.reset(app::VelmorinPDF(std::nullopt).build());
    m_root->resize(480, 900);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
}

// The window goes first, then the tap, whose destructor removes its handler from the channel.
void TestSupportPage::cleanup()
{
    m_root.reset();
    m_channel.reset();
}

// Clicks the home screen's supportButton and waits until the navigator's top page is a
// SupportPage. It returns null if the button is missing or the wait times out, which the callers'
// QVERIFY then reports.
app::SupportPage *TestSupportPage::openSupport()
{
    auto *help = m_root->findChild<QAbstractButton *>(u"supportButton"_s);
    if (!help)
        return nullptr;
    help->click();
    if (!QTest::qWaitFor([this] { return qobject_cast<app::SupportPage *>(m_root->navigator()->top()); }))
        return nullptr;
    return qobject_cast<app::SupportPage *>(m_root->navigator()->top());
}

void TestSupportPage::opensFromTheHomeScreenAndGoesBack()
{
    app::SupportPage *page = openSupport();
    QVERIFY(page);
    // Two pages deep: the home screen below and the support screen on top.
    QCOMPARE(m_root->navigator()->depth(), 2);
    auto *title = only<QLabel>(page, u"gradientAppBarTitle"_s);
    QVERIFY(title);
    QCOMPARE(title->text(), u"Suporte"_s);
    auto *bar = page->findChild<toolkit::AppBarBase *>();
    QVERIFY(bar);
    QVERIFY(bar->isBackButtonShown());
    bar->backButton()->click();
    QTRY_COMPARE(m_root->navigator()->depth(), 1);
    // The home screen rebuilt: its bar is a new one, with its entries.
    QTRY_VERIFY(m_root->findChild<QAbstractButton *>(u"supportButton"_s));
}

void TestSupportPage::sections()
{
    app::SupportPage *page = openSupport();
    QVERIFY(page);
    const auto headings = page->findChildren<QLabel *>(u"sectionTitle"_s);
    QStringList texts;
    for (QLabel *heading : headings) {
        texts << heading->text();
        QCOMPARE(heading->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF7048E8));
        QCOMPARE(heading->font().pixelSize(), 16);
        QCOMPARE(heading->font().weight(), QFont::ExtraBold);
    }
    // Compared as one list, so an extra, missing or reordered heading all fail.
    QCOMPARE(texts, (QStringList{u"Fale com a gente"_s, u"Perguntas frequentes"_s,
                                 u"Clientes, empresas e parceiros"_s}));

    auto *email = only<toolkit::ListTile>(page, u"emailEntry"_s);
    QVERIFY(email);
    QCOMPARE(email->title(), u"E-mail"_s);
    QCOMPARE(email->subtitle(), supportEmail());

    auto *intro = only<QLabel>(page, u"partnersIntro"_s);
    QVERIFY(intro);
    QCOMPARE(intro->text(), u"Marcas e parceiros que confiam no VelmorinPDF."_s);
    QCOMPARE(intro->palette().color(QPalette::WindowText), QColor(0, 0, 0, 138));

    auto *partner = only<toolkit::ListTile>(page, u"partnerEntry"_s);
    QVERIFY(partner);
    QCOMPARE(partner->title(), u"Brenlo"_s);
    QCOMPARE(partner->subtitle(), website());
    auto *emoji = only<QLabel>(page, u"partnerEmoji"_s);
    QVERIFY(emoji);
    QCOMPARE(emoji->text(), u"\U0001F3ED"_s);
    QCOMPARE(emoji->font().pixelSize(), 26);

    // The closing line is the last item of the list.
    auto *list = only<toolkit::ScrollList>(page, u"supportList"_s);
    QVERIFY(list);
    // list->count() - 1 is taken as the last item's index in contentLayout.
    QLayoutItem *last = list->contentLayout()->itemAt(list->count() - 1);
    QVERIFY(last && last->widget());
    QCOMPARE(last->widget()->objectName(), u"partnerInvite"_s);
}

void TestSupportPage::emailOpensANewMessageToTheSupport()
{
    app::SupportPage *page = openSupport();
    QVERIFY(page);
    auto *email = only<toolkit::ListTile>(page, u"emailEntry"_s);
    QVERIFY(email);
    QTest::mouseClick(email, Qt::LeftButton);
    // QTRY because the link reaches the recorder only after the canOpen and open calls have gone
    // through the channel.
    QTRY_COMPARE(m_mail.links.size(), 1);
    // A new message to the support address: no subject, no body.
    QCOMPARE(m_mail.links.first(), QUrl(u"mailto:"_s + supportEmail()));
    // The string comparison also rules out anything QUrl equality alone might let pass, such as a
    // different spelling of the same address.
    QCOMPARE(m_mail.links.first().toString(), u"mailto:"_s + supportEmail());
    QVERIFY(!m_mail.links.first().hasQuery());
    QVERIFY(m_browser.links.isEmpty());
    // Exactly two calls: canOpen first, then open.
    QCOMPARE(m_channel->calls.size(), 2);
    QCOMPARE(m_channel->calls.at(0).method, u"canOpen"_s);
    QCOMPARE(m_channel->calls.at(1).method, u"open"_s);
    QVERIFY(m_root->snackBarHost()->history().isEmpty());
}

void TestSupportPage::partnerOpensTheWebSite()
{
    app::SupportPage *page = openSupport();
    QVERIFY(page);
    auto *partner = only<toolkit::ListTile>(page, u"partnerEntry"_s);
    QVERIFY(partner);
    QTest::mouseClick(partner, Qt::LeftButton);
    QTRY_COMPARE(m_browser.links.size(), 1);
    QCOMPARE(m_browser.links.first(), QUrl(website()));
    QVERIFY(m_mail.links.isEmpty());
    QVERIFY(m_root->snackBarHost()->history().isEmpty());
    QCOMPARE(m_root->navigator()->top(), page);
}

void TestSupportPage::linkThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("scheme"); // whose program the desktop lacks
    QTest::newRow("e-mail, no mail program") << u"emailEntry"_s << u"mailto"_s;
    // The scheme is taken from the web site's address, so this row takes away whichever of http or
    // https the site uses.
    QTest::newRow("partner, no browser") << u"partnerEntry"_s << QUrl(website()).scheme();
}

// With the scheme's program taken away, the plugin answers canOpen with false. The screen must
// then stop: no open call, no link, no snack bar and no navigation.
void TestSupportPage::linkThatCannotBeOpened()
{
    QFETCH(QString, entry);
    QFETCH(QString, scheme);
    m_desktop->uninstall(scheme);
    app::SupportPage *page = openSupport();
    QVERIFY(page);
    auto *tile = only<toolkit::ListTile>(page, entry);
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    // Waits on answered rather than calls, because a call is recorded before the plugin has
    // answered it.
    QTRY_COMPARE(m_channel->answered.size(), 1);
    QCOMPARE(m_channel->calls.first().method, u"canOpen"_s);
    QCOMPARE(m_channel->calls.first().answer, QVariant(false));
    // The answer has reached the screen, which asks for nothing more: nothing opened, nothing shown.
    QCoreApplication::processEvents();
    QCOMPARE(m_channel->calls.size(), 1);
    QVERIFY(m_mail.links.isEmpty());
    QVERIFY(m_browser.links.isEmpty());
    QVERIFY(m_root->snackBarHost()->history().isEmpty());
    QCOMPARE(m_root->navigator()->top(), page);
    QCOMPARE(m_root->navigator()->depth(), 2);
}

void TestSupportPage::questionExpandsAndCollapses()
{
    app::SupportPage *page = openSupport();
    QVERIFY(page);
    const auto entries = page->findChildren<toolkit::ExpansionTile *>(u"faqEntry"_s);
    QCOMPARE(entries.size(), 1);
    toolkit::ExpansionTile *entry = entries.first();
    QCOMPARE(entry->header()->title(), u"Meus arquivos são enviados para um servidor?"_s);
    QCOMPARE(entry->header()->titleLabel()->font().weight(), QFont::DemiBold);
    auto *answer = only<QLabel>(entry, u"faqAnswer"_s);
    QVERIFY(answer);
    QCOMPARE(answer->text(), u"As ferramentas básicas processam o PDF no próprio aparelho. Recursos de IA usam nosso "
                             "servidor de forma segura apenas para gerar o resultado."_s);
    // AlignLeading keeps the answer at the start of the line in both reading directions.
    QVERIFY(answer->alignment() & Qt::AlignLeading);

    // Collapsed at the start.
    QVERIFY(!entry->isExpanded());
    QVERIFY(!answer->isVisible());
    QTest::mouseClick(entry->header(), Qt::LeftButton);
    QVERIFY(entry->isExpanded());
    QTRY_VERIFY(answer->isVisible());
    // Once shown, the answer starts at or below the header's bottom edge, not over it.
    QVERIFY(answer->mapTo(entry, QPoint(0, 0)).y() >= entry->header()->height());
    QTest::mouseClick(entry->header(), Qt::LeftButton);
    QVERIFY(!entry->isExpanded());
    QTRY_VERIFY(!answer->isVisible());
    // Expanding and collapsing a question never touches the URL opening channel.
    QVERIFY(m_channel->calls.isEmpty());
}

void TestSupportPage::closingLineIsNoLink()
{
    app::SupportPage *page = openSupport();
    QVERIFY(page);
    auto *invite = only<QLabel>(page, u"partnerInvite"_s);
    QVERIFY(invite);
    QCOMPARE(invite->text(), u"Quer ser um parceiro? Fale com o suporte."_s);
    QCOMPARE(invite->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF7048E8));
    QCOMPARE(invite->font().weight(), QFont::DemiBold);
    QVERIFY(invite->alignment() & Qt::AlignHCenter);
    // No text interaction and no external links, so a click on the label can neither select text
    // nor follow a link.
    QCOMPARE(invite->textInteractionFlags(), Qt::NoTextInteraction);
    QVERIFY(!invite->openExternalLinks());

    // A tap on it, and another on the e-mail entry: only the e-mail's link reaches the channel.
    QTest::mouseClick(invite, Qt::LeftButton);
    auto *email = only<toolkit::ListTile>(page, u"emailEntry"_s);
    QVERIFY(email);
    QTest::mouseClick(email, Qt::LeftButton);
    QTRY_COMPARE(m_mail.links.size(), 1);
    // Both recorded calls carry the mailto address, so the tap on the invite sent nothing through
    // the channel.
    QCOMPARE(m_channel->calls.size(), 2);
    for (const ChannelTap::Call &call : std::as_const(m_channel->calls))
        QCOMPARE(call.url, u"mailto:"_s + supportEmail());
    QVERIFY(m_browser.links.isEmpty());
    QCOMPARE(m_root->navigator()->top(), page);
}

QTEST_MAIN(TestSupportPage)
#include "test_support_page.moc"
