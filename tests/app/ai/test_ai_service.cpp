// AiService::assist against the real Authentication and Functions emulators: the request arrives with
// the signed-in user's token and the mode's map, and each kind of answer becomes the reply or the
// failure that the screen reports.

#include "app/ai_service.h"
#include "tests/app/ai/ai_backend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace velmorin;
using velmorin::testing::wait;

// Test functions run in declaration order, and this class relies on it. initTestCase starts the
// emulators once and fills m_uid. transportFailure stops the emulators, so it must stay the last
// test before cleanup.
class TestAiService : public QObject
{
    Q_OBJECT

private:
    // The fixture function's echo: the caller's uid and the request data.
    static QJsonObject echoOf(const QString &reply) { return QJsonDocument::fromJson(reply.toUtf8()).object(); }

    // Shared by every test. It is stopped first in transportFailure and then again in
    // cleanupTestCase.
    velmorin::testing::FunctionsEmulator m_emulators;
    // Filled by startAssistantBackend in initTestCase. It is the uid the echo fixture must report
    // back for the caller.
    QString m_uid;

private slots:
    void initTestCase()
    {
        // Runs once for the whole case, so every later assist call goes out as this one account.
        velmorin::testing::startAssistantBackend(m_emulators, QStringLiteral("ia@example.com"), &m_uid);
    }

    void requestCarriesTheUserAndTheMode_data()
    {
        QTest::addColumn<QString>("mode");
        // target is what assist is given and sentTarget is what the function must receive. For
        // chat and summary no target is passed, yet the request still carries "inglês". For
        // translate, "francês" passes through unchanged.
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<QString>("sentTarget");
        QTest::newRow("chat") << "chat" << std::optional<QString>() << QStringLiteral("inglês");
        QTest::newRow("summary") << "summary" << std::optional<QString>() << QStringLiteral("inglês");
        QTest::newRow("translate") << "translate" << std::optional<QString>(QStringLiteral("francês")) << QStringLiteral("francês");
    }

    void requestCarriesTheUserAndTheMode()
    {
        QFETCH(QString, mode);
        QFETCH(std::optional<QString>, target);
        QFETCH(QString, sentTarget);
        // The fixture: prefix picks how the emulator function answers. The accented letters and
        // the decimal comma that follow check that the text arrives unchanged.
        const QString text = QStringLiteral("fixture:echo Olá, ação 1,5");
        const QString replyText = wait(app::AiService::assist(mode, target, text));
        const QJsonObject echo = echoOf(replyText);
        // The emulator runs a function also for a token it cannot verify: the uid is the proof.
        QCOMPARE(echo.value(QLatin1String("uid")).toString(), m_uid);
        const QJsonObject data = echo.value(QLatin1String("data")).toObject();
        // QJsonObject keeps its keys sorted, so this proves the map holds exactly these three
        // keys. target is among them even when the caller gave none.
        QCOMPARE(data.keys(), (QStringList{QStringLiteral("mode"), QStringLiteral("target"), QStringLiteral("text")}));
        QCOMPARE(data.value(QLatin1String("mode")).toString(), mode);
        QCOMPARE(data.value(QLatin1String("text")).toString(), text);
        QCOMPARE(data.value(QLatin1String("target")).toString(), sentTarget);
    }

    void emptyReplies_data()
    {
        // Three answers with no usable reply. Each must give an empty QString rather than an
        // exception, unlike the numeric reply tested next.
        QTest::addColumn<QString>("text");
        QTest::newRow("no reply") << "fixture:no-reply";
        QTest::newRow("null reply") << "fixture:null-reply";
        QTest::newRow("not a map") << "fixture:not-a-map";
    }

    void emptyReplies()
    {
        QFETCH(QString, text);
        QCOMPARE(wait(app::AiService::assist(QStringLiteral("chat"), std::nullopt, text)), QString());
    }

    void numericReplyIsATypeError()
    {
        try {
            // A reply key holding the number 42.5 is not turned into text. assist throws a
            // PlainError whose message names the kind and the value.
            wait(app::AiService::assist(QStringLiteral("chat"), std::nullopt, QStringLiteral("fixture:number-reply")));
            QFAIL("a number was taken as the reply");
        } catch (const app::PlainError &error) {
            // The number as the function sent it, in every locale.
            QCOMPARE(error.text(), QStringLiteral("A resposta \"reply\" da IA não é um texto, mas número: 42.5"));
        }
    }

    void functionErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("with message") << "fixture:error-message" << "invalid-argument"
                                      << std::optional<QString>(QStringLiteral("Texto recusado pelo teste"));
        // message is optional because a function error sent without a message must reach the
        // caller as an empty optional, not as an empty string.
        QTest::newRow("without message") << "fixture:error-no-message" << "failed-precondition" << std::optional<QString>();
    }

    void functionErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(std::optional<QString>, message);
        try {
            wait(app::AiService::assist(QStringLiteral("summary"), std::nullopt, text));
            QFAIL("the call succeeded");
        } catch (const app::FunctionsException &error) {
            // The error code the function chose passes through unchanged, for both rows.
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
        }
    }

    // Last: the emulators are gone afterwards.
    void transportFailure()
    {
        // With the emulators gone, the call itself cannot be made. assist must then throw a plain
        // std::exception, not a FunctionsException.
        m_emulators.stop();
        try {
            wait(app::AiService::assist(QStringLiteral("chat"), std::nullopt, QStringLiteral("fixture:echo")));
            QFAIL("the call succeeded");
        } catch (const app::FunctionsException &) {
            QFAIL("a transport failure came as a function error");
        } catch (const std::exception &error) {
            // Only the prefix naming aiAssist is fixed. QVERIFY2 prints the full what() text if it
            // does not match.
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Não foi possível chamar a função aiAssist: ")),
                     error.what());
        }
    }

    // Stops the emulators a second time, after transportFailure has already stopped them.
    void cleanupTestCase() { m_emulators.stop(); }
};

QTEST_MAIN(TestAiService)
#include "test_ai_service.moc"
