// The callable-function client against a local HTTP server standing in for Cloud Functions: the
// request it sends, how it reads each kind of answer, the emulator rule, transport failures and the
// time-out. The real Functions emulator is exercised by the AI assistant's tests.

#include "platform/components/callable_functions/callable_functions.h"
#include "platform/engine/run_to_end.h"
#include "tests/platform/authentication/fake_http_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace velmorin;
using namespace velmorin::components;
using velmorin::testing::SilentServer;
using velmorin::testing::FakeHttpServer;
using velmorin::testing::HttpRequest;
using velmorin::testing::HttpResponse;

namespace {

// Each case points FUNCTIONS_EMULATOR_HOST at a local server through pointAt, builds a
// CallableFunctions client with a fixed or failing token source, and runs one call to its end with
// engine::runToEnd. It then checks the returned QVariant, the thrown error, or what the server
// recorded. The environment variable is the only state the cases share: it is saved before the
// first case and put back after the last. The demo- project id is what lets a loopback host be
// used without the build switch. timeOut shows that the host is read at each call, since one
// client reaches two servers in turn.
const QString project = QStringLiteral("demo-velmorin-test");
const QString region = QStringLiteral("southamerica-east1");

// The coroutine yields the same optional on every call. An empty optional stands for nobody signed
// in, which must send no Bearer value.
IdTokenSource fixedToken(std::optional<QString> token)
{
    return [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
}

// Only status and body are set; contentType and headers keep HttpResponse's defaults unless a case
// overrides them.
HttpResponse json(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

// How a call ended, for the cases that must not wait for it without a limit.
struct CallEnd
{
    // Set only after the awaited call has finished, whether it returned or threw.
    bool done = false;
    // Stays null after a successful call; otherwise holds the exception the call threw.
    std::exception_ptr failure;
};

// Awaits the call and records its outcome in CallEnd, so the test can poll with a limit instead of
// blocking in runToEnd. The coroutine keeps its own copy of the shared pointer, so CallEnd lives
// as long as its frame.
QCoro::Task<> drive(QCoro::Task<QVariant> call, std::shared_ptr<CallEnd> end)
{
    try {
        co_await std::move(call);
    } catch (...) {
        end->failure = std::current_exception();
    }
    // Placed after the catch so that done becomes true on both outcomes.
    end->done = true;
}

} // namespace

class TestCallableFunctions : public QObject
{
    Q_OBJECT

private:
    // The variable's value before any case ran, written back by cleanupTestCase.
    QByteArray m_savedHost;

    // The client takes the emulator host from this variable, so each case that must reach a local
    // server calls this before calling.
    void pointAt(const QString &host) { qputenv("FUNCTIONS_EMULATOR_HOST", host.toUtf8()); }

private slots:
    void initTestCase() { m_savedHost = qgetenv("FUNCTIONS_EMULATOR_HOST"); }
    void cleanupTestCase() { qputenv("FUNCTIONS_EMULATOR_HOST", m_savedHost); }

    void functionUrl_data()
    {
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("buildEnables");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ignored");
        const QString demoCloud = QStringLiteral("https://southamerica-east1-demo-x.cloudfunctions.net/aiAssist");
        const QString realCloud = QStringLiteral("https://southamerica-east1-velmorin-prod.cloudfunctions.net/aiAssist");
        // An empty host is not an ignored host: there was nothing to ignore.
        QTest::newRow("no host") << "demo-x" << "" << false << demoCloud << false;
        QTest::newRow("demo, IPv4 loopback") << "demo-x" << "127.0.0.1:5001" << false
                                             << "http://127.0.0.1:5001/demo-x/southamerica-east1/aiAssist" << false;
        QTest::newRow("demo, other loopback address") << "demo-x" << "127.1.2.3:5001" << false
                                                      << "http://127.1.2.3:5001/demo-x/southamerica-east1/aiAssist" << false;
        QTest::newRow("demo, localhost") << "demo-x" << "localhost:5001" << false
                                         << "http://localhost:5001/demo-x/southamerica-east1/aiAssist" << false;
        QTest::newRow("demo, IPv6 loopback") << "demo-x" << "[::1]:5001" << false
                                             << "http://[::1]:5001/demo-x/southamerica-east1/aiAssist" << false;
        QTest::newRow("demo, with scheme and slash") << "demo-x" << " http://127.0.0.1:5001/ " << false
                                                     << "http://127.0.0.1:5001/demo-x/southamerica-east1/aiAssist" << false;
        QTest::newRow("demo, private address") << "demo-x" << "10.0.0.5:5001" << false << demoCloud << true;
        QTest::newRow("demo, named host") << "demo-x" << "emulators.example:5001" << false << demoCloud << true;
        QTest::newRow("demo, loopback name as prefix") << "demo-x" << "localhost.example:5001" << false << demoCloud << true;
        QTest::newRow("demo, more than host and port") << "demo-x" << "user@127.0.0.1:5001" << false << demoCloud << true;
        QTest::newRow("real project") << "velmorin-prod" << "127.0.0.1:5001" << false << realCloud << true;
        QTest::newRow("real project, build enables emulators")
            << "velmorin-prod" << "127.0.0.1:5001" << true
            << "http://127.0.0.1:5001/velmorin-prod/southamerica-east1/aiAssist" << false;
        QTest::newRow("real project, build enables, remote host")
            << "velmorin-prod" << "192.168.1.9:5001" << true << realCloud << true;
    }

    void functionUrl()
    {
        QFETCH(QString, projectId);
        QFETCH(QString, host);
        QFETCH(bool, buildEnables);
        QFETCH(QString, url);
        QFETCH(bool, ignored);
        // Starts as the opposite of the expected value, so the comparison proves functionUrl wrote
        // the flag rather than leaving it as it was.
        bool wasIgnored = !ignored;
        QCOMPARE(CallableFunctions::functionUrl(projectId, region, QStringLiteral("aiAssist"), host, buildEnables, &wasIgnored)
                     .toString(),
                 url);
        QCOMPARE(wasIgnored, ignored);
    }

    void requestCarriesDataAndToken_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("signed in") << std::optional<QString>(QStringLiteral("id-token-1")) << QByteArray("Bearer id-token-1");
        QTest::newRow("nobody signed in") << std::optional<QString>() << QByteArray();
    }

    void requestCarriesDataAndToken()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QByteArray, authorization);
        // Answers every request with a result map; the test then inspects the single request it
        // recorded.
        FakeHttpServer server([](const HttpRequest &) { return json(200, R"({"result":{"reply":"ok"}})"); });
        pointAt(server.host());
        CallableFunctions functions(project, region, fixedToken(token));
        QVariantMap data;
        data.insert(QStringLiteral("mode"), QStringLiteral("chat"));
        // The accented text checks that the body carries UTF-8 intact.
        data.insert(QStringLiteral("text"), QStringLiteral("Olá, ç ã"));
        const QVariant result = engine::runToEnd(functions.httpsCallable(QStringLiteral("aiAssist")).call(data));
        QCOMPARE(result.toMap().value(QStringLiteral("reply")).toString(), QStringLiteral("ok"));

        QCOMPARE(server.requests().size(), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target.path(), QStringLiteral("/demo-velmorin-test/southamerica-east1/aiAssist"));
        // startsWith lets a charset parameter follow the media type.
        QVERIFY(request.headers.value("content-type").startsWith("application/json"));
        // For the nobody-signed-in row the expected value is empty: no Bearer value may be sent.
        QCOMPARE(request.headers.value("authorization"), authorization);
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // The body must have exactly one key, data, and it must hold the argument map unchanged.
        QCOMPARE(body.keys(), QStringList{QStringLiteral("data")});
        QCOMPARE(body.value(QLatin1String("data")).toObject().toVariantMap(), data);
    }

    // A JSON null result must come back as a QVariant holding nullptr, not as an invalid QVariant.
    // The wrapped integers carry their value as a string. -9007199254740993 is one past 2^53 and
    // would round to -9007199254740992 as a double. 18446744073709551615 does not fit qlonglong,
    // so it must come back as qulonglong.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("result");
        QVariantMap reply;
        reply.insert(QStringLiteral("reply"), QStringLiteral("Olá"));
        QTest::newRow("map") << 200 << QByteArray(R"({"result":{"reply":"Olá"}})") << QVariant(reply);
        QTest::newRow("null") << 200 << QByteArray(R"({"result":null})") << QVariant::fromValue(nullptr);
        QTest::newRow("text") << 200 << QByteArray(R"({"result":"solto"})") << QVariant(QStringLiteral("solto"));
        QTest::newRow("fraction") << 200 << QByteArray(R"({"result":42.5})") << QVariant(42.5);
        QTest::newRow("wrapped 64-bit integer")
            << 200 << QByteArray(R"({"result":{"@type":"type.googleapis.com/google.protobuf.Int64Value","value":"-9007199254740993"}})")
            << QVariant(qlonglong(-9007199254740993LL));
        QTest::newRow("wrapped unsigned 64-bit integer")
            << 200 << QByteArray(R"({"result":{"@type":"type.googleapis.com/google.protobuf.UInt64Value","value":"18446744073709551615"}})")
            << QVariant(qulonglong(18446744073709551615ULL));
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QVariant, result);
        FakeHttpServer server([&](const HttpRequest &) { return json(status, body); });
        pointAt(server.host());
        CallableFunctions functions(project, region, fixedToken(QStringLiteral("t")));
        // Calls by name, without httpsCallable, and sends an invalid QVariant as data.
        const QVariant answer = engine::runToEnd(functions.call(QStringLiteral("aiAssist"), QVariant()));
        QCOMPARE(answer, result);
        // QVariant equality compares numbers across types, so the type id pins the exact type,
        // such as qlonglong rather than double.
        QCOMPARE(answer.typeId(), result.typeId());
    }

    // An upper-case status such as FAILED_PRECONDITION maps to the code failed-precondition. An
    // empty or absent message gives std::nullopt, and what() then falls back to the code. The last
    // row shows an error body counts even under HTTP 200.
    void functionErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("what");
        QTest::newRow("with message") << 400 << QByteArray(R"({"error":{"status":"INVALID_ARGUMENT","message":"Texto vazio"}})")
                                      << "invalid-argument" << std::optional<QString>(QStringLiteral("Texto vazio"))
                                      << "Texto vazio";
        QTest::newRow("empty message") << 400 << QByteArray(R"({"error":{"status":"FAILED_PRECONDITION","message":""}})")
                                       << "failed-precondition" << std::optional<QString>() << "failed-precondition";
        QTest::newRow("no message") << 401 << QByteArray(R"({"error":{"status":"UNAUTHENTICATED"}})") << "unauthenticated"
                                    << std::optional<QString>() << "unauthenticated";
        QTest::newRow("error with status 200") << 200 << QByteArray(R"({"error":{"status":"INTERNAL","message":"INTERNAL"}})")
                                               << "internal" << std::optional<QString>(QStringLiteral("INTERNAL"))
                                               << "INTERNAL";
    }

    void functionErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, what);
        FakeHttpServer server([&](const HttpRequest &) { return json(status, body); });
        pointAt(server.host());
        CallableFunctions functions(project, region, fixedToken(QStringLiteral("t")));
        try {
            engine::runToEnd(functions.call(QStringLiteral("aiAssist"), QVariant()));
            // Reached only if runToEnd returned without throwing.
            QFAIL("the call succeeded");
        } catch (const FunctionsException &error) {
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
            QCOMPARE(QString::fromUtf8(error.what()), what);
        }
    }

    // Every row must end in a FunctionsCallError naming the HTTP status. The rows cover a non-JSON
    // body, JSON with neither result nor error, a top-level array, truncated JSON, and an error
    // without status. The last row shows a result under a 5xx status is refused, unlike an error
    // under 200.
    void answersNotOfTheProtocol_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("HTML page") << 404 << QByteArray("<html>Not Found</html>") << QByteArray("text/html");
        QTest::newRow("server error without body") << 500 << QByteArray() << QByteArray("text/plain");
        QTest::newRow("map without result") << 200 << QByteArray(R"({"data":1})") << QByteArray("application/json");
        QTest::newRow("list") << 200 << QByteArray("[1,2]") << QByteArray("application/json");
        QTest::newRow("cut short") << 200 << QByteArray("{\"result\":{\"reply\":\"Ol") << QByteArray("application/json");
        QTest::newRow("error without status") << 400 << QByteArray(R"({"error":{"message":"x"}})") << QByteArray("application/json");
        QTest::newRow("result with status 500") << 500 << QByteArray(R"({"result":1})") << QByteArray("application/json");
    }

    void answersNotOfTheProtocol()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        FakeHttpServer server([&](const HttpRequest &) {
            HttpResponse response = json(status, body);
            // Set per row, so bodies sent as application/json that still break the protocol are
            // tested apart from HTML and plain text.
            response.contentType = contentType;
            return response;
        });
        pointAt(server.host());
        CallableFunctions functions(project, region, fixedToken(QStringLiteral("t")));
        try {
            engine::runToEnd(functions.call(QStringLiteral("aiAssist"), QVariant()));
            QFAIL("the call succeeded");
        } catch (const FunctionsCallError &error) {
            // For the list row this reads "(HTTP 200)": the status is reported even when it is a
            // success.
            QCOMPARE(error.text(), QStringLiteral("A resposta da função aiAssist não é a de uma função chamável (HTTP %1).")
                                       .arg(status));
        }
    }

    void refusedConnection()
    {
        // Port 0 makes the system pick a free port. The probe closes at the end of the block, so
        // connecting to that port is refused while nothing else takes it.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        pointAt(QStringLiteral("127.0.0.1:%1").arg(port));
        CallableFunctions functions(project, region, fixedToken(QStringLiteral("t")));
        try {
            engine::runToEnd(functions.call(QStringLiteral("aiAssist"), QVariant()));
            QFAIL("the call succeeded");
        } catch (const FunctionsCallError &error) {
            // Only the prefix is fixed; the rest carries the transport's own message, which
            // varies.
            QVERIFY2(error.text().startsWith(QStringLiteral("Não foi possível chamar a função aiAssist: ")),
                     qPrintable(error.text()));
        }
    }

    // A server that takes the request and never answers: the call ends after its time-out, and the
    // client serves the next call. The wait has its own limit, so a client without a time-out fails
    // here rather than at the test runner's.
    void timeOut()
    {
        // Kept past a failed case: a call still under way uses them.
        static auto *silent = new SilentServer;
        // Static as well, so the same client makes the second call below after its first one timed
        // out.
        static auto *functions = new CallableFunctions(project, region, fixedToken(QStringLiteral("t")));
        pointAt(silent->host());
        CallableOptions options;
        // The error text formats 0.3 with QLocale, so the decimal separator follows the running
        // locale, for example "0,3".
        options.timeout = std::chrono::milliseconds(300);
        auto end = std::make_shared<CallEnd>();
        // The driver task is held but never awaited; QTRY below processes events while it runs.
        QCoro::Task<> driver = drive(functions->httpsCallable(QStringLiteral("aiAssist"), options).call(QVariant()), end);
        // Polls end->done for up to 10000 ms.
        QTRY_VERIFY2_WITH_TIMEOUT(end->done, "the call did not end within 10 s of its 0.3 s time-out", 10000);
        // Exactly one connection: the client did not retry after the time-out.
        QCOMPARE(silent->connections(), 1);
        QVERIFY(end->failure);
        // Rethrown only to check its type and text; an exception of another type escapes and fails
        // the case.
        try {
            std::rethrow_exception(end->failure);
        } catch (const FunctionsCallError &error) {
            QCOMPARE(error.text(), QStringLiteral("A função aiAssist não respondeu em %1 s.").arg(QLocale().toString(0.3)));
        }

        // A fresh server on another port; the same client must reach it and succeed.
        FakeHttpServer server([](const HttpRequest &) { return json(200, R"({"result":"depois"})"); });
        pointAt(server.host());
        QCOMPARE(engine::runToEnd(functions->call(QStringLiteral("aiAssist"), QVariant())), QVariant(QStringLiteral("depois")));
    }

    // The request carries the user's token and text: a redirect to another host is not followed,
    // whatever its kind; the other host gets nothing.
    void redirectIsRefused_data()
    {
        // All five redirect statuses, including 307 and 308, which would resend the POST body.
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }

    void redirectIsRefused()
    {
        QFETCH(int, status);
        // Serves the same path on a second loopback address; if the client followed the redirect,
        // this answer would come back as the result.
        FakeHttpServer elsewhere([](const HttpRequest &) { return json(200, R"({"result":"de outro lugar"})"); },
                                 QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY2(elsewhere.isListening(), "no server on 127.0.0.2");
        const QUrl target = elsewhere.url(QStringLiteral("/%1/%2/aiAssist").arg(project, region));
        FakeHttpServer server([&](const HttpRequest &) {
            HttpResponse response = json(status, QByteArray());
            // An absolute URL to the other address, fully encoded as the header needs.
            response.headers.append({"Location", target.toString(QUrl::FullyEncoded).toLatin1()});
            return response;
        });
        pointAt(server.host());
        CallableFunctions functions(project, region, fixedToken(QStringLiteral("segredo-do-token")));
        try {
            engine::runToEnd(functions.call(QStringLiteral("aiAssist"), QVariantMap{{QStringLiteral("text"), QStringLiteral("oi")}}));
            QFAIL("the call succeeded");
        } catch (const FunctionsCallError &error) {
            QCOMPARE(error.text(), QStringLiteral("A função aiAssist não foi chamada: o servidor mandou o pedido para outro "
                                                  "endereço (HTTP %1), e um pedido com as credenciais do usuário não segue "
                                                  "redirecionamentos.")
                                       .arg(status));
        }
        // The first server saw only the original request.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void defaultTimeOutIsOneMinute()
    {
        CallableFunctions functions(project, region, fixedToken(std::nullopt));
        // With no CallableOptions given, the time-out is 60000 ms.
        QCOMPARE(functions.httpsCallable(QStringLiteral("aiAssist")).options().timeout, std::chrono::milliseconds(60000));
    }

    // The token source is asked for every call (it refreshes an expired token) and its failure
    // reaches the caller unchanged, with no request sent.
    void tokenFailureReachesCaller()
    {
        FakeHttpServer server([](const HttpRequest &) { return json(200, R"({"result":null})"); });
        pointAt(server.host());
        // The unreachable co_return makes the lambda a coroutine, so the throw happens inside the
        // task and surfaces when it is awaited.
        CallableFunctions functions(project, region, []() -> QCoro::Task<std::optional<QString>> {
            throw FunctionsCallError(QStringLiteral("sem token"));
            co_return std::nullopt;
        });
        try {
            engine::runToEnd(functions.call(QStringLiteral("aiAssist"), QVariant()));
            QFAIL("the call succeeded");
        } catch (const FunctionsCallError &error) {
            QCOMPARE(error.text(), QStringLiteral("sem token"));
        }
        // The token failure stopped the call before any request was sent.
        QVERIFY(server.requests().isEmpty());
    }
};

// QTEST_MAIN builds the application object whose event loop the calls and QTRY polling need.
QTEST_MAIN(TestCallableFunctions)
#include "test_callable_functions.moc"
