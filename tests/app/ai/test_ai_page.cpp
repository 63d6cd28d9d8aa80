// The AI assistant's screen against the real Authentication and Functions emulators (the tests' own
// aiAssist): the signed-out press, blank input, the request each mode sends, the busy state, every
// kind of answer and failure, copying, and a screen closed while its request runs.

#include "app/account_page.h"
#include "app/ai_page.h"
#include "app/auth_service.h"
#include "app/login_page.h"
#include "platform/engine/binding.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/dropdown.h"
#include "platform/toolkit/multi_line_text_field.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/segmented_button.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/theme.h"
#include "tests/app/ai/ai_backend.h"
#include "tests/platform/authentication/fake_http_server.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTest>

#include <memory>

using namespace velmorin;
using velmorin::testing::SilentServer;
using velmorin::testing::wait;
using Mode = app::AiPage::AiMode;

namespace {

// The page's requests recorded through its busy flag at every rebuild.
class ObservedAiPage : public app::AiPage
{
public:
    // Each rebuild appends the busy flag. A request that starts and ends between two polls still
    // leaves a true in busyStates.
    void rebuild() override
    {
        app::AiPage::rebuild();
        busyStates.append(isBusy());
    }
    // This holds the flags recorded since the last clear(); send() clears it before each press.
    QList<bool> busyStates;
};

// Sets an environment variable for one case and puts the earlier value back when it ends, also when
// the case fails.
class ScopedEnvironment
{
public:
    // The set flag is read before overwriting. It tells an unset variable from one set to an empty
    // value, so the destructor can restore either case.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    // This puts back the earlier value or removes the variable. A later case then reaches the real
    // emulator host and the default time-out again.
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept; the callers shown pass string literals, which outlive the object.
    const char *m_name;
    bool m_had;
    QByteArray m_saved;
};

// The seconds are formatted with the current locale's decimal separator, the way the client is
// expected to print them; 0.4 gives "0,4" in a Portuguese locale and "0.4" in the C locale.
QString timeOutMessage(double seconds)
{
    return QStringLiteral("Erro: A função aiAssist não respondeu em %1 s.").arg(QLocale().toString(seconds));
}

} // namespace

class TestAiPage : public QObject
{
    Q_OBJECT

private:
    // The emulators are started once in initTestCase and stopped by transportFailure and
    // cleanupTestCase.
    velmorin::testing::FunctionsEmulator m_emulators;
    // The app is held here so cleanupTestCase can destroy it before the emulators stop.
    std::unique_ptr<toolkit::App> m_app;
    QString m_uid;

    // Each case opens a fresh page above the root page, and cleanup() pops it again.
    ObservedAiPage *open()
    {
        auto *page = new ObservedAiPage;
        m_app->navigator()->push(page);
        return page;
    }
    static toolkit::Button *sendButton(QWidget *page) { return page->findChild<toolkit::Button *>(QStringLiteral("sendButton")); }
    static toolkit::MultiLineTextField *input(QWidget *page)
    {
        return page->findChild<toolkit::MultiLineTextField *>(QStringLiteral("inputField"));
    }
    static QWidget *answerBox(QWidget *page) { return page->findChild<QWidget *>(QStringLiteral("answerBox")); }
    QStringList snackBars() const { return m_app->snackBarHost()->history(); }
    // The snack bars shown since the history held `since` of them.
    QStringList snackBarsSince(qsizetype since) const { return snackBars().mid(since); }
    static QPlainTextEdit *replyView(QWidget *page) { return page->findChild<QPlainTextEdit *>(QStringLiteral("replyText")); }

    static void chooseMode(QWidget *page, Mode mode)
    {
        auto *selector = page->findChild<toolkit::SegmentedButton *>(QStringLiteral("modeSelector"));
        // This clicks the centre of the segment whose index is the enum's value, so the order of
        // Mode must match the order of the segments.
        QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(static_cast<int>(mode)).center());
    }

    // Sends text and waits until the request has ended.
    static void send(ObservedAiPage *page, const QString &text)
    {
        // Clearing busyStates first keeps a true left over from an earlier request from satisfying
        // the wait below.
        input(page)->setText(text);
        page->busyStates.clear();
        QTest::mouseClick(sendButton(page), Qt::LeftButton);
        // This waits until the page has been seen busy and is idle again; the 30 s allow for a
        // slow emulator.
        QTRY_VERIFY_WITH_TIMEOUT(page->busyStates.contains(true) && !page->isBusy(), 30000);
    }

    // Echo fixtures answer with JSON; a reply that is not a JSON object yields an empty object, so
    // the lookups that follow yield empty values.
    static QJsonObject echoOf(const QString &reply) { return QJsonDocument::fromJson(reply.toUtf8()).object(); }

    void signIn()
    {
        // This signs in only when nobody is signed in, using the account that initTestCase
        // created.
        if (!app::AuthService::currentUser())
            wait(app::AuthService::signInWithEmail(QStringLiteral("tela@example.com"), QStringLiteral("segredo1")));
        QVERIFY(app::AuthService::currentUser());
    }

private slots:
    void initTestCase()
    {
        velmorin::testing::startAssistantBackend(m_emulators, QStringLiteral("tela@example.com"), &m_uid);
        // A failed backend start records a failure in initTestCase, which makes QtTest skip every
        // case, so the app is not built.
        if (QTest::currentTestFailed())
            return;
        m_app = std::make_unique<toolkit::App>(QStringLiteral("VelmorinPDF"), toolkit::Theme::fromSeed(0xFFE83E8C),
                                               new toolkit::Page);
        m_app->resize(480, 800);
        m_app->show();
    }

    void cleanup()
    {
        // This pops everything down to the root page and then processes the pending events, so the
        // next case starts with a navigator depth of 1.
        while (m_app->navigator()->canPop())
            m_app->navigator()->pop();
        QCoreApplication::processEvents();
    }

    void startsEmpty()
    {
        ObservedAiPage *page = open();
        QCOMPARE(page->mode(), Mode::chat);
        QCOMPARE(page->target(), QStringLiteral("inglês"));
        QVERIFY(input(page)->text().isEmpty());
        // The answer box stays hidden until some reply exists.
        QVERIFY(!answerBox(page)->isVisible());
        QCOMPARE(sendButton(page)->text(), QStringLiteral("Enviar"));
        QVERIFY(sendButton(page)->isEnabled());
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("translateRow"))->isVisible());
    }

    // The account screen's tile "Assistente IA" opens the assistant.
    void accountTileOpensTheAssistant()
    {
        auto *account = new app::AccountPage;
        m_app->navigator()->push(account);
        QAbstractButton *assistant = nullptr;
        // The assistant tile is found by its text among the account page's "miniTool" buttons.
        const QList<QAbstractButton *> tiles = account->body()->findChildren<QAbstractButton *>(QStringLiteral("miniTool"));
        for (QAbstractButton *candidate : tiles) {
            if (candidate->text() == QStringLiteral("Assistente IA"))
                assistant = candidate;
        }
        QVERIFY(assistant);
        assistant->click();
        QTRY_VERIFY(qobject_cast<app::AiPage *>(m_app->navigator()->top()));
        // The assistant is pushed above the account screen, which stays at index 1 over the root.
        QCOMPARE(m_app->navigator()->indexOf(account), 1);
    }

    void modeShowsItsHintAndRow_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("translateRow");
        QTest::newRow("chat") << Mode::chat << "Pergunte qualquer coisa..." << false;
        QTest::newRow("summary") << Mode::summary << "Cole o texto para resumir..." << false;
        QTest::newRow("translate") << Mode::translate << "Cole o texto para traduzir..." << true;
    }

    void modeShowsItsHintAndRow()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, hint);
        QFETCH(bool, translateRow);
        ObservedAiPage *page = open();
        input(page)->setText(QStringLiteral("fica"));
        chooseMode(page, mode);
        QCOMPARE(page->mode(), mode);
        QCOMPARE(input(page)->hint(), hint);
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("translateRow"))->isVisible(), translateRow);
        // Changing the mode keeps the typed text and changes only the hint and the translate row.
        QCOMPARE(input(page)->text(), QStringLiteral("fica"));
        auto *targets = page->findChild<toolkit::Dropdown *>(QStringLiteral("targetList"));
        QStringList entries;
        for (int i = 0; i < targets->count(); ++i)
            entries.append(targets->itemText(i));
        // The target list holds six languages in this order; requestFollowsModeAndTarget picks
        // them by these indices.
        QCOMPARE(entries, (QStringList{QStringLiteral("inglês"), QStringLiteral("espanhol"), QStringLiteral("francês"),
                                       QStringLiteral("alemão"), QStringLiteral("italiano"), QStringLiteral("português")}));
    }

    // Enter in the field is a line break, not a send.
    void enterInsertsLineBreak()
    {
        ObservedAiPage *page = open();
        const int before = m_emulators.executions();
        QPlainTextEdit *edit = input(page)->textEdit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("linha um"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("linha dois"));
        // Both Return and Enter insert a line break; an unchanged execution count shows that no
        // function call was made.
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(input(page)->text(), QStringLiteral("linha um\nlinha dois\n"));
        QVERIFY(!page->busyStates.contains(true));
        QCOMPARE(m_emulators.executions(), before);
    }

    // Signed out, "Enviar" opens the sign-in screen and sends nothing, also when the user signs in
    // before it closes; the next press sends.
    void signedOutPressOpensSignIn()
    {
        wait(app::AuthService::signOut());
        ObservedAiPage *page = open();
        const int before = m_emulators.executions();
        const int messages = snackBars().size();
        input(page)->setText(QStringLiteral("fixture:echo primeira"));
        page->busyStates.clear();
        QTest::mouseClick(sendButton(page), Qt::LeftButton);
        // Depth 3 is root, assistant and sign-in.
        QTRY_COMPARE(m_app->navigator()->depth(), 3);
        auto *signInPage = qobject_cast<app::LoginPage *>(m_app->navigator()->top());
        QVERIFY(signInPage);
        QVERIFY(!page->isBusy());

        signIn();
        // Signing in while the sign-in screen is still open must not make the earlier press send.
        signInPage->pop(true);
        QTRY_COMPARE(m_app->navigator()->top(), page);
        QCoreApplication::processEvents();
        QVERIFY(!page->isBusy());
        QVERIFY(!page->busyStates.contains(true));
        QVERIFY(page->reply().isEmpty());
        QCOMPARE(snackBars().size(), messages);

        // The next press is the first request: the emulator has run the function once since.
        send(page, QStringLiteral("fixture:echo segunda"));
        QCOMPARE(echoOf(page->reply()).value(QLatin1String("data")).toObject().value(QLatin1String("text")).toString(),
                 QStringLiteral("fixture:echo segunda"));
        // This waits for the emulator to finish, so the execution count is final; exactly one more
        // execution proves the first press sent nothing.
        QTRY_VERIFY(m_emulators.finishedExecutions() >= before + 1);
        QCOMPARE(m_emulators.executions(), before + 1);
    }

    void sendShowsTheReply()
    {
        signIn();
        ObservedAiPage *page = open();
        // Leading and trailing whitespace is trimmed from the text that is sent, as the expected
        // "text" below shows, while the field keeps it.
        send(page, QStringLiteral("  fixture:echo Olá, tudo bem?\n \t"));
        const QJsonObject echo = echoOf(page->reply());
        // The request came with the signed-in user's token.
        QCOMPARE(echo.value(QLatin1String("uid")).toString(), m_uid);
        const QJsonObject data = echo.value(QLatin1String("data")).toObject();
        QCOMPARE(data.value(QLatin1String("mode")).toString(), QStringLiteral("chat"));
        QCOMPARE(data.value(QLatin1String("text")).toString(), QStringLiteral("fixture:echo Olá, tudo bem?"));
        QCOMPARE(data.value(QLatin1String("target")).toString(), QStringLiteral("inglês"));
        // The field keeps what was typed.
        QCOMPARE(input(page)->text(), QStringLiteral("  fixture:echo Olá, tudo bem?\n \t"));
        QVERIFY(answerBox(page)->isVisible());
        QTRY_COMPARE(replyView(page)->toPlainText(), page->reply());
        QCOMPARE(sendButton(page)->text(), QStringLiteral("Enviar"));
        QVERIFY(sendButton(page)->isEnabled());

        // Clearing the clipboard stops the QTRY from passing on contents left by an earlier case.
        QGuiApplication::clipboard()->clear();
        const qsizetype messages = snackBars().size();
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("copyButton")), Qt::LeftButton);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), page->reply());
        QCOMPARE(snackBarsSince(messages), QStringList{QStringLiteral("Copiado")});
    }

    void requestFollowsModeAndTarget_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("targetIndex");
        QTest::addColumn<QString>("mode word");
        QTest::addColumn<QString>("target");
        // A language chosen in the translate row counts only in the translate mode.
        QTest::newRow("chat") << Mode::chat << 3 << "chat" << QStringLiteral("inglês");
        QTest::newRow("summary") << Mode::summary << 2 << "summary" << QStringLiteral("inglês");
        QTest::newRow("translate") << Mode::translate << 3 << "translate" << QStringLiteral("alemão");
        QTest::newRow("translate, default") << Mode::translate << 0 << "translate" << QStringLiteral("inglês");
    }

    void requestFollowsModeAndTarget()
    {
        QFETCH(Mode, mode);
        QFETCH(int, targetIndex);
        QFETCH(QString, target);
        // The mode word is the data tag up to its first comma; for example, "translate, default"
        // gives "translate".
        const QString word = QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0);
        signIn();
        ObservedAiPage *page = open();
        // The language is chosen while in translate mode, and then the mode under test is
        // selected.
        chooseMode(page, Mode::translate);
        page->findChild<toolkit::Dropdown *>(QStringLiteral("targetList"))->setCurrentIndex(targetIndex);
        chooseMode(page, mode);
        send(page, QStringLiteral("fixture:echo texto"));
        const QJsonObject data = echoOf(page->reply()).value(QLatin1String("data")).toObject();
        QCOMPARE(data.value(QLatin1String("mode")).toString(), word);
        QCOMPARE(data.value(QLatin1String("target")).toString(), target);
    }

    void blankInputSendsNothing()
    {
        signIn();
        ObservedAiPage *page = open();
        send(page, QStringLiteral("fixture:echo antes"));
        const QString earlier = page->reply();
        QVERIFY(!earlier.isEmpty());
        const int before = m_emulators.executions();
        const qsizetype messages = snackBars().size();
        // Input made only of whitespace counts as blank: a snack bar appears within 2 s, and the
        // earlier reply and its box stay.
        input(page)->setText(QStringLiteral(" \n\t \n "));
        page->busyStates.clear();
        QTest::mouseClick(sendButton(page), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snackBarsSince(messages), QStringList{QStringLiteral("Digite um texto primeiro")}, 2000);
        QVERIFY(!page->busyStates.contains(true));
        QCOMPARE(page->reply(), earlier);
        QVERIFY(answerBox(page)->isVisible());
        QCOMPARE(m_emulators.executions(), before);
    }

    // While a request runs the button shows "Processando..." beside a small indicator and cannot be
    // pressed; the mode can be changed, and the running request keeps the one it started with.
    void busyWhileTheRequestRuns()
    {
        signIn();
        ObservedAiPage *page = open();
        // The "slow" fixture delays the answer, which keeps the page busy long enough to inspect
        // its state.
        input(page)->setText(QStringLiteral("fixture:slow:1500 devagar"));
        QTest::mouseClick(sendButton(page), Qt::LeftButton);
        QTRY_VERIFY(page->isBusy());
        toolkit::Button *button = sendButton(page);
        QCOMPARE(button->text(), QStringLiteral("Processando..."));
        QVERIFY(!button->isEnabled());
        QVERIFY(button->isBusy());
        toolkit::CircularProgress *indicator = button->progressIndicator();
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->size(), QSize(18, 18));
        QCOMPARE(indicator->strokeWidth(), 2.0);
        QVERIFY(!answerBox(page)->isVisible());

        // Switching the mode while busy is allowed, but the running request still reports "chat"
        // below.
        chooseMode(page, Mode::summary);
        QCOMPARE(page->mode(), Mode::summary);
        QVERIFY(input(page)->textEdit()->isEnabled() && !input(page)->textEdit()->isReadOnly());

        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 30000);
        QCOMPARE(echoOf(page->reply()).value(QLatin1String("data")).toObject().value(QLatin1String("mode")).toString(),
                 QStringLiteral("chat"));
        QCOMPARE(button->text(), QStringLiteral("Enviar"));
        QVERIFY(button->isEnabled());
        QVERIFY(!indicator->isVisible());
    }

    void emptyAnswersShowNothing_data()
    {
        QTest::addColumn<QString>("text");
        // Each of these fixtures answers without a usable reply; the earlier reply is cleared, and
        // no snack bar appears.
        QTest::newRow("no reply") << "fixture:no-reply";
        QTest::newRow("null reply") << "fixture:null-reply";
        QTest::newRow("not a map") << "fixture:not-a-map";
    }

    void emptyAnswersShowNothing()
    {
        QFETCH(QString, text);
        signIn();
        ObservedAiPage *page = open();
        send(page, QStringLiteral("fixture:echo antes"));
        const int messages = snackBars().size();
        send(page, text);
        QVERIFY(page->reply().isEmpty());
        QVERIFY(!answerBox(page)->isVisible());
        QCOMPARE(snackBars().size(), messages);
    }

    void failuresShowASnackBar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("numeric reply") << "fixture:number-reply"
                                       << QStringLiteral("Erro: A resposta \"reply\" da IA não é um texto, mas número: 42.5");
        QTest::newRow("function error with message") << "fixture:error-message" << QStringLiteral("Texto recusado pelo teste");
        QTest::newRow("function error without message") << "fixture:error-no-message" << QStringLiteral("Erro na IA");
    }

    void failuresShowASnackBar()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        signIn();
        ObservedAiPage *page = open();
        send(page, QStringLiteral("fixture:echo antes"));
        const qsizetype messages = snackBars().size();
        send(page, text);
        QCOMPARE(snackBarsSince(messages), QStringList{message});
        QVERIFY(page->reply().isEmpty());
        QVERIFY(!answerBox(page)->isVisible());
        QVERIFY(sendButton(page)->isEnabled());
    }

    // Closed before the outcome arrives, whether an answer, a function error or the time-out:
    // nothing is shown later and nothing breaks.
    void closedWhileTheRequestRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("silentHost");
        QTest::newRow("answer") << "fixture:slow:800 fechada" << false;
        QTest::newRow("function error") << "fixture:late-error:800 fechada" << false;
        // The time-out row sends the call to a server that accepts connections and never answers,
        // with a 600 ms time-out.
        QTest::newRow("time-out") << "fixture:echo fechada" << true;
    }

    void closedWhileTheRequestRuns()
    {
        QFETCH(QString, text);
        QFETCH(bool, silentHost);
        signIn();
        SilentServer silent;
        // The optionals are declared after `silent`, so the environment is restored before the
        // silent server goes away.
        std::optional<ScopedEnvironment> host;
        std::optional<ScopedEnvironment> timeout;
        if (silentHost) {
            host.emplace("FUNCTIONS_EMULATOR_HOST", silent.host().toUtf8());
            timeout.emplace("VELMORIN_TEST_CALL_TIMEOUT_MS", "600");
        }
        ObservedAiPage *page = open();
        // The guard becomes null once the popped page is deleted, and the line after pop() waits
        // for that.
        QPointer<ObservedAiPage> guard(page);
        const int finished = m_emulators.finishedExecutions();
        const int messages = snackBars().size();
        input(page)->setText(text);
        QTest::mouseClick(sendButton(page), Qt::LeftButton);
        QTRY_VERIFY(page->isBusy());
        QVERIFY(page->pop());
        QTRY_VERIFY(!guard);
        if (silentHost) {
            // One connection shows the call was made; waiting 1200 ms lets the 600 ms time-out
            // pass with room to spare.
            QTRY_COMPARE(silent.connections(), 1);
            QTest::qWait(1200);
        } else {
            // The emulator has finished the execution, and the extra 500 ms lets its outcome reach
            // a client whose page is gone.
            QTRY_VERIFY_WITH_TIMEOUT(m_emulators.finishedExecutions() > finished, 30000);
            // Let the outcome reach the client.
            QTest::qWait(500);
        }
        QCOMPARE(snackBars().size(), messages);
        // Only the root page is left, and no snack bar was added.
        QCOMPARE(m_app->navigator()->depth(), 1);
    }

    // A request that gets no answer ends at its time-out as an ordinary failure: "Erro: " and the
    // client's text, busy cleared; the next request is answered.
    void timeOutThenTheNextRequest()
    {
        signIn();
        ObservedAiPage *page = open();
        SilentServer silent;
        const qsizetype messages = snackBars().size();
        {
            ScopedEnvironment host("FUNCTIONS_EMULATOR_HOST", silent.host().toUtf8());
            ScopedEnvironment timeout("VELMORIN_TEST_CALL_TIMEOUT_MS", "400");
            send(page, QStringLiteral("fixture:echo sem resposta"));
        }
        QCOMPARE(silent.connections(), 1);
        // A 400 ms time-out is reported as 0.4 s in the locale's format.
        QCOMPARE(snackBarsSince(messages), QStringList{timeOutMessage(0.4)});
        QVERIFY(page->reply().isEmpty());
        QVERIFY(!answerBox(page)->isVisible());
        QCOMPARE(sendButton(page)->text(), QStringLiteral("Enviar"));
        QVERIFY(sendButton(page)->isEnabled());

        send(page, QStringLiteral("fixture:echo depois"));
        QCOMPARE(echoOf(page->reply()).value(QLatin1String("data")).toObject().value(QLatin1String("text")).toString(),
                 QStringLiteral("fixture:echo depois"));
        // The count is still 1 since `messages`, so the successful answer added no snack bar.
        QCOMPARE(snackBarsSince(messages).size(), 1);
        QVERIFY(answerBox(page)->isVisible());
    }

    // The function's host answers with a redirect to another host: the token and the text go no
    // further, and the screen says why.
    void redirectIsRefused_data()
    {
        QTest::addColumn<int>("status");
        // One row runs for each redirect status: 301, 302, 303, 307 and 308.
        for (const int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }

    void redirectIsRefused()
    {
        QFETCH(int, status);
        using velmorin::testing::FakeHttpServer;
        using velmorin::testing::HttpRequest;
        using velmorin::testing::HttpResponse;
        signIn();
        FakeHttpServer elsewhere([](const HttpRequest &) { return HttpResponse{200, R"({"result":{"reply":"de outro lugar"}})"}; },
                                 QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY2(elsewhere.isListening(), "no server on 127.0.0.2");
        const QUrl target = elsewhere.url(QStringLiteral("/%1/southamerica-east1/aiAssist").arg(velmorin::testing::FunctionsEmulator::projectId));
        // The handler captures status and target by reference; both outlive the server, which ends
        // at this scope's close.
        FakeHttpServer redirecting([&](const HttpRequest &) {
            HttpResponse response{status, QByteArray(), "text/plain"};
            response.headers.append({"Location", target.toString(QUrl::FullyEncoded).toLatin1()});
            return response;
        });
        ScopedEnvironment host("FUNCTIONS_EMULATOR_HOST", redirecting.host().toUtf8());
        ObservedAiPage *page = open();
        const qsizetype messages = snackBars().size();
        send(page, QStringLiteral("fixture:echo para outro lugar"));
        QCOMPARE(snackBarsSince(messages),
                 QStringList{QStringLiteral("Erro: A função aiAssist não foi chamada: o servidor mandou o pedido para outro "
                                            "endereço (HTTP %1), e um pedido com as credenciais do usuário não segue "
                                            "redirecionamentos.")
                                 .arg(status)});
        QCOMPARE(redirecting.requests().size(), 1);
        // The single request that reached the redirecting server carried the user's bearer token;
        // the redirect target received nothing.
        QVERIFY(redirecting.requests().first().headers.value("authorization").startsWith("Bearer "));
        QVERIFY(elsewhere.requests().isEmpty());
        QVERIFY(page->reply().isEmpty());
        QVERIFY(!answerBox(page)->isVisible());
    }

    // Long answers: selectable, read-only text that scrolls vertically in the box, a line without a
    // break wrapped at any character, "Copiar" in reach without sideways scrolling, and text and button
    // inside the box's rounded corners.
    void longAnswerStaysInTheBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("10,000 characters without a break") << "fixture:long:10000:line" << 10000;
        // The first row is 10,000 characters in one line with no break; the second is 5,000,000
        // characters spread over lines.
        QTest::newRow("5 MB of lines") << "fixture:long:5000000" << 5000000;
    }

    void longAnswerStaysInTheBox()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        signIn();
        ObservedAiPage *page = open();
        send(page, text);
        QCOMPARE(page->reply().size(), length);
        QPlainTextEdit *view = replyView(page);
        QVERIFY(view);
        // The whole answer is in the view once selecting all of it and copying gives the answer.
        const auto selectionCopy = [view] {
            view->selectAll();
            view->copy();
            return QGuiApplication::clipboard()->text();
        };
        // A large text may take a while to settle in the view, so this polls for up to 20 s until
        // a full selection copies the exact answer.
        QTRY_VERIFY_WITH_TIMEOUT(selectionCopy() == page->reply(), 20000);
        QVERIFY(view->isReadOnly());
        QVERIFY(view->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(view->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));

        // No sideways scrolling; the text scrolls vertically.
        QCoreApplication::processEvents();
        // A maximum of 0 on the horizontal bar means every line is wrapped to the view's width.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        QVERIFY(view->verticalScrollBar()->maximum() > 0);

        // The box, the view and "Copiar" lie within the page; view and button within the rounded box.
        QWidget *box = answerBox(page);
        auto *copy = page->findChild<QAbstractButton *>(QStringLiteral("copyButton"));
        const QRect pageRect = page->rect();
        QVERIFY(pageRect.contains(QRect(box->mapTo(page, QPoint(0, 0)), box->size())));
        QVERIFY(copy->isVisible());
        QVERIFY2(pageRect.contains(QRect(copy->mapTo(page, QPoint(0, 0)), copy->size())),
                 qPrintable(QStringLiteral("Copiar at %1,%2 in a page %3 wide").arg(copy->mapTo(page, QPoint(0, 0)).x())
                                .arg(copy->mapTo(page, QPoint(0, 0)).y()).arg(page->width())));
        QPainterPath rounded;
        // The 12 px radius is the box's corner rounding; every corner of the view and of "Copiar"
        // must lie inside this path.
        rounded.addRoundedRect(QRectF(box->rect()), 12, 12);
        for (QWidget *part : {static_cast<QWidget *>(view), static_cast<QWidget *>(copy)}) {
            const QRectF area(part->mapTo(box, QPoint(0, 0)), QSizeF(part->size()));
            for (const QPointF &corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
                QVERIFY2(rounded.contains(corner), qPrintable(part->objectName()));
        }

        // A part of it, across lines of the view, copies as it is in the answer; so does "Copiar".
        QTextCursor part(view->document());
        part.setPosition(900);
        // Positions 900 to 3100 select 2200 characters across several view lines; the copy must
        // match the answer from offset 900 for its whole length.
        part.setPosition(3100, QTextCursor::KeepAnchor);
        view->setTextCursor(part);
        view->copy();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.size() > 2000, qPrintable(QString::number(copied.size())));
        QCOMPARE(copied, page->reply().mid(900, copied.size()));
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), page->reply());

        // The next answer replaces it.
        send(page, QStringLiteral("fixture:echo curta"));
        // The short echo replaces the long text in the view.
        QTRY_COMPARE(view->toPlainText(), page->reply());
    }

    // Last: the emulators are stopped.
    void transportFailure()
    {
        // QtTest runs cases in declaration order, so this case comes last; it stops the emulators,
        // which no case after it could use.
        signIn();
        ObservedAiPage *page = open();
        m_emulators.stop();
        const qsizetype messages = snackBars().size();
        send(page, QStringLiteral("fixture:echo sem servidor"));
        QCOMPARE(snackBarsSince(messages).size(), 1);
        // The snack bar starts with this prefix and ends with the client's transport error text.
        QVERIFY2(snackBarsSince(messages).first().startsWith(QStringLiteral("Erro: Não foi possível chamar a função aiAssist: ")),
                 qPrintable(snackBarsSince(messages).first()));
        QVERIFY(page->reply().isEmpty());
    }

    void cleanupTestCase()
    {
        // The app is destroyed before the emulators stop.
        m_app.reset();
        m_emulators.stop();
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // A temporary HOME, with XDG_CONFIG_HOME unset, keeps anything written under the home
    // directory in a directory that is removed when main returns.
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    QApplication application(argc, argv);
    // A transition duration of zero means pushes and pops do not animate, so the depth and top
    // checks see the new page at once.
    toolkit::Navigator::setDefaultTransitionDuration(0);
    TestAiPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ai_page.moc"
