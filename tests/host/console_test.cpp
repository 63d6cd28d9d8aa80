// The console shims the debug console uses: a stream that cannot be reopened stays usable, and
// descriptors are duplicated with the Windows result convention.

#include "platform/win32/win32.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

class ConsoleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedReopenKeepsTheStream()
    {
        FILE *stream = std::tmpfile();
        QVERIFY(stream);
        FILE *reopened = stream;
        // The target is in a directory that does not exist, so the reopen fails. reopened was
        // first set to the stream so the test can see freopen_s set it to null.
        QVERIFY(freopen_s(&reopened, "/nonexistent/directory/console", "w", stream) != 0);
        QCOMPARE(reopened, nullptr);
        // Output still goes where it went.
        QVERIFY(std::fputs("still here", stream) >= 0);
        QCOMPARE(std::fflush(stream), 0);
        // Rewinds so that fgets reads from the start of the text just written and flushed.
        std::rewind(stream);
        char text[16] = {};
        QVERIFY(std::fgets(text, sizeof(text), stream));
        QCOMPARE(QByteArray(text), QByteArray("still here"));
        std::fclose(stream);
    }

    void reopenGoesToTheNamedFile()
    {
        QTemporaryFile target;
        QVERIFY(target.open());
        FILE *stream = std::tmpfile();
        FILE *reopened = nullptr;
        // On success the stream is returned through reopened as the same FILE pointer that was
        // passed in.
        QCOMPARE(freopen_s(&reopened, target.fileName().toLocal8Bit().constData(), "w", stream), 0);
        QCOMPARE(reopened, stream);
        std::fputs("console", reopened);
        // Closing flushes the written text to the named file before the QTemporaryFile reads it
        // back.
        std::fclose(reopened);
        QCOMPARE(target.readAll(), QByteArray("console"));
    }

    void dup2ReturnsZero()
    {
        FILE *first = std::tmpfile();
        FILE *second = std::tmpfile();
        // Like the Windows CRT, _dup2 returns 0 on success and not the target descriptor; an
        // invalid source gives -1.
        QCOMPARE(_dup2(_fileno(first), _fileno(second)), 0);
        QCOMPARE(_dup2(-1, _fileno(second)), -1);
        QCOMPARE(_fileno(nullptr), -1);
        std::fclose(first);
        std::fclose(second);
    }
};

QTEST_GUILESS_MAIN(ConsoleTest)
#include "console_test.moc"
