// Snack bars belong to the window: one queue, one message at a time for its duration, and a message
// shown just before its page leaves stays on screen.
#include "platform/toolkit/app.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/snack_bar.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/text_button.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace velmorin::toolkit;

// init and cleanup give each test a fresh App holding a single empty Page. The snack bar host
// belongs to that App.
class TestSnackBar : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_app = new App(QStringLiteral("VelmorinPDF"), Theme::fromSeed(0xFFE83E8C), new Page);
        m_app->resize(800, 600);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }

    void cleanup()
    {
        delete m_app;
        m_app = nullptr;
    }

    // The default duration is 4000 ms, and right after showing, the remaining time lies between 0
    // and 4000.
    void defaultLengthIsFourSeconds()
    {
        SnackBarHost *host = m_app->snackBarHost();
        QCOMPARE(host->displayDuration(), 4000);
        showSnackBar(m_app->navigator()->top(), QStringLiteral("PDF assinado!"));
        QVERIFY(host->isShowing());
        QVERIFY(host->remainingTime() > 0);
        QVERIFY(host->remainingTime() <= 4000);
    }

    // A 60 ms duration lets the three queued messages drain within QTRY's waiting time, showing
    // one at a time in the order given.
    void queueShowsMessagesOneAfterAnother()
    {
        SnackBarHost *host = m_app->snackBarHost();
        host->setDisplayDuration(60);
        QSignalSpy shown(host, &SnackBarHost::snackBarShown);
        QSignalSpy hidden(host, &SnackBarHost::snackBarHidden);
        QWidget *page = m_app->navigator()->top();
        showSnackBar(page, QStringLiteral("PDFs unidos com sucesso!"));
        showSnackBar(page, QStringLiteral("Erro ao unir PDFs: falhou"));
        showSnackBar(page, QStringLiteral("Texto copiado"));
        // Only the first is on screen; the others wait in order.
        QCOMPARE(host->currentText(), QStringLiteral("PDFs unidos com sucesso!"));
        QCOMPARE(host->queuedTexts(),
                 QStringList({QStringLiteral("Erro ao unir PDFs: falhou"), QStringLiteral("Texto copiado")}));
        // The first message counts as shown at once, and the other two follow as each one ends.
        QTRY_COMPARE(shown.count(), 3);
        QTRY_COMPARE(hidden.count(), 3);
        QVERIFY(!host->isShowing());
        // Each one left before the next came.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(hidden.at(i).at(0), shown.at(i).at(0));
        // The history keeps every message that was shown, three here.
        QCOMPARE(host->history().size(), 3);
    }

    void messageStaysWhenItsPageIsPoppedOrReplaced_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("pop") << false;
        QTest::newRow("replace") << true;
    }

    // The message is raised from a widget inside the page, and that page is then popped or
    // replaced and deleted. Because the host belongs to the window, the message stays on screen.
    void messageStaysWhenItsPageIsPoppedOrReplaced()
    {
        QFETCH(bool, replace);
        auto *settings = new Page;
        auto *button = new TextButton(QStringLiteral("Excluir minha conta"));
        settings->setBody(button);
        m_app->navigator()->push(settings);

        showSnackBar(button, QStringLiteral("Conta excluída."));
        if (replace)
            settings->replaceWith(new Page);
        else
            QVERIFY(settings->pop());
        // Let the page go for good.
        QPointer<Page> guard = settings;
        QTRY_VERIFY(guard.isNull());

        SnackBarHost *host = m_app->snackBarHost();
        QVERIFY(host->isShowing());
        QVERIFY(host->isVisible());
        QCOMPARE(host->currentText(), QStringLiteral("Conta excluída."));
        // The host shows the message through a SnackBar child carrying the same text.
        auto *bar = host->findChild<SnackBar *>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->text(), QStringLiteral("Conta excluída."));
    }

    // SnackBarHost::of returns the window's single host from any page. Messages from different
    // pages join one history in the order they were shown.
    void everyPageSharesTheWindowsQueue()
    {
        auto *second = new Page;
        m_app->navigator()->push(second);
        QCOMPARE(SnackBarHost::of(second), m_app->snackBarHost());
        QCOMPARE(SnackBarHost::of(m_app->navigator()->pages().first()), m_app->snackBarHost());
        showSnackBar(second, QStringLiteral("Um"));
        showSnackBar(m_app->navigator()->pages().first(), QStringLiteral("Dois"));
        QCOMPARE(m_app->snackBarHost()->history(), QStringList({QStringLiteral("Um"), QStringLiteral("Dois")}));
    }

    // The host sits within 40 pixels of the window's bottom edge. childAt at its centre finds the
    // host or one of its children, so it is stacked above the pages.
    void snackBarSitsAtTheBottomOfTheWindowAboveThePages()
    {
        SnackBarHost *host = m_app->snackBarHost();
        showSnackBar(m_app->navigator()->top(), QStringLiteral("Selecione pelo menos 2 PDFs"));
        QVERIFY(host->geometry().bottom() < m_app->height());
        QVERIFY(host->geometry().bottom() > m_app->height() - 40);
        QCOMPARE(m_app->childAt(host->geometry().center()) != nullptr, true);
        QWidget *atCentre = m_app->childAt(host->geometry().center());
        QVERIFY(atCentre == host || host->isAncestorOf(atCentre));
    }

private:
    App *m_app = nullptr;
};

QTEST_MAIN(TestSnackBar)
#include "test_snack_bar.moc"
