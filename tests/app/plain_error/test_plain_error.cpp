// PlainError as it travels from a worker thread to a screen, and errorText as screens read a failure.

#include "app/plain_error.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

using velmorin::app::errorText;
using velmorin::app::PlainError;

class PlainErrorTest : public QObject
{
    Q_OBJECT

private slots:
    void arrivesFromAWorkerWithItsText();
    void errorTextOfAFailure_data();
    void errorTextOfAFailure();
};

// A PlainError thrown inside QtConcurrent::run is stored in the future and rethrown by
// waitForFinished on the test thread.
void PlainErrorTest::arrivesFromAWorkerWithItsText()
{
    // The accented characters check that the text survives the UTF-8 trip through what().
    const QString text = QStringLiteral("Não foi possível gerar a assinatura");
    QFuture<void> future = QtConcurrent::run([text] { throw PlainError(text); });
    QString received;
    try {
        future.waitForFinished();
    } catch (const PlainError &error) {
        received = error.text();
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }
    // received stays empty if nothing was thrown, so this comparison also fails when no exception
    // arrives.
    QCOMPARE(received, text);
}

void PlainErrorTest::errorTextOfAFailure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain error") << 0 << QStringLiteral("não foi possível ler a imagem ç.png");
    QTest::newRow("standard exception") << 1 << QStringLiteral("sem memória");
    QTest::newRow("not an exception class") << 2 << QStringLiteral("falha desconhecida");
}

// kind picks what is thrown: 0 a PlainError, 1 a std::runtime_error, 2 a plain int. errorText must
// give the error's text, what(), or the fallback text, in that order.
void PlainErrorTest::errorTextOfAFailure()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    std::exception_ptr failure;
    try {
        if (kind == 0)
            throw PlainError(expected);
        if (kind == 1)
            throw std::runtime_error(expected.toStdString());
        throw 42;
    } catch (...) {
        // The failure is kept as an exception_ptr so that errorText receives it outside any catch
        // block.
        failure = std::current_exception();
    }
    QCOMPARE(errorText(failure, QStringLiteral("falha desconhecida")), expected);
}

QTEST_GUILESS_MAIN(PlainErrorTest)
#include "test_plain_error.moc"
