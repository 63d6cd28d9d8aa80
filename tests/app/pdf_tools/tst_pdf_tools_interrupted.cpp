// A split killed while it writes its results: every file under a result's name is complete (it
// checks, has its one page and renders as its source page), the named results are the first chunks
// in page order, and the temporary files it left are removed by the next run once they are stale.

#include "tests/support/pdf_test_support.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

constexpr int sourcePages = 200;

// `count` pages, each with its number in large type and a bar whose length follows the number,
// so that a page cannot pass for another.
QByteArray numberedPagesPdf(int count)
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>"
            << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < count; ++i) {
        const QByteArray content = "BT /F1 48 Tf 72 600 Td (Page " + QByteArray::number(i + 1) + ") Tj ET 0 0 1 rg 72 500 "
                                   + QByteArray::number(1 + i * 400 / count) + " 20 re f";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents "
                       + QByteArray::number(5 + 2 * i) + " 0 R >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    return pdfOf(objects);
}

struct Folder
{
    QMap<int, QString> results; // by page number: VelmorinPDF_paginas_N_a_N_<ms>.pdf
    QStringList temporaries;    // .velmorinpdf-*.tmp
    QStringList others;
};

Folder listFolder(const QString &dir)
{
    static const QRegularExpression result(u"^VelmorinPDF_paginas_(\\d+)_a_(\\d+)_(\\d+)\\.pdf$"_s);
    static const QRegularExpression temporary(u"^\\.velmorinpdf-[A-Za-z0-9]{6}\\.tmp$"_s);
    Folder folder;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const auto match = result.match(name);
        if (match.hasMatch() && match.captured(1) == match.captured(2))
            folder.results.insert(match.captured(1).toInt(), dir + u'/' + name);
        else if (temporary.match(name).hasMatch())
            folder.temporaries << dir + u'/' + name;
        else
            folder.others << name;
    }
    return folder;
}

qint64 millisecondOf(const QString &path)
{
    const QString name = QFileInfo(path).completeBaseName();
    return name.mid(name.lastIndexOf(u'_') + 1).toLongLong();
}

} // namespace

class TestPdfToolsInterrupted : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_fixtures;
    QString m_source;

    // Each of `results` is one complete page: with `all` every one, else `rendered` of them spread
    // over the list, passes qpdf's check, and `rendered` of them (the last among them) render as
    // the source page of their number.
    void checkResults(const QMap<int, QString> &results, int rendered, bool all)
    {
        int index = 0;
        const int every = std::max<int>(1, int(results.size()) / std::max(1, rendered));
        for (auto it = results.cbegin(); it != results.cend(); ++it, ++index) {
            const bool sampled = index % every == 0 || std::next(it) == results.cend();
            if (all || sampled)
                QVERIFY2(passesCheck(it.value()), qPrintable(it.value()));
            if (sampled) {
                QCOMPARE(qpdfPageCount(it.value()), qint64(1));
                const QImage page = render(it.value(), 1);
                QVERIFY2(!page.isNull(), qPrintable(it.value()));
                QVERIFY2(page == render(m_source, it.key()), qPrintable(it.value()));
            }
        }
    }

private slots:
    void initTestCase()
    {
        m_source = m_fixtures.filePath(u"numbered.pdf"_s);
        QFile file(m_source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(numberedPagesPdf(sourcePages));
        file.close();
        QCOMPARE(qpdfPageCount(m_source), qint64(sourcePages));
    }

    void killedSplitLeavesNoPartialResult()
    {
        Home home;
        QVERIFY(QDir().mkpath(home.documents()));
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        auto closeWatch = qScopeGuard([&] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(home.documents()).constData(), IN_CREATE | IN_MOVED_TO)
                >= 0);

        // Killed when a temporary file is made after the first result got its name: some chunks are
        // named then, and the next ones are being written.
        QProcess split;
        split.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        split.start(QStringLiteral(VELMORIN_SPLIT_RUN), {m_source, u"1"_s});
        QVERIFY2(split.waitForStarted(10000), qPrintable(split.errorString()));
        bool named = false;
        bool killed = false;
        QDeadlineTimer deadline(120000);
        while (!killed && !deadline.hasExpired() && split.state() == QProcess::Running) {
            pollfd ready {watch, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            alignas(inotify_event) char buffer[16384];
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; length > 0 && at < length && !killed;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                const QByteArray name(event->len ? event->name : "");
                if ((event->mask & IN_MOVED_TO) && name.startsWith("VelmorinPDF_"))
                    named = true;
                else if ((event->mask & IN_CREATE) && named && name.startsWith(".velmorinpdf-")) {
                    ::kill(pid_t(split.processId()), SIGKILL);
                    killed = true;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (!killed) {
            split.kill();
            split.waitForFinished(10000);
            QFAIL(deadline.hasExpired() ? "no result was named within 120 s"
                                        : "the split ended before a second group of results was begun");
        }
        QVERIFY2(split.waitForFinished(10000), "the killed split did not end within 10 s");
        QCOMPARE(split.exitStatus(), QProcess::CrashExit);

        const Folder left = listFolder(home.documents());
        QCOMPARE(left.others, QStringList());
        QVERIFY2(!left.temporaries.isEmpty(), "the kill left no temporary file behind");
        QVERIFY(!left.results.isEmpty());
        QVERIFY(left.results.size() < sourcePages);
        // The named results are the first chunks, named in page order.
        QCOMPARE(left.results.firstKey(), 1);
        QCOMPARE(left.results.lastKey(), int(left.results.size()));
        qint64 previous = 0;
        for (const QString &path : left.results) {
            QVERIFY(millisecondOf(path) >= previous);
            previous = millisecondOf(path);
        }
        checkResults(left.results, 4, true);

        // A day later the next run removes what the killed one left, and writes every chunk.
        const timespec twoDaysAgo {::time(nullptr) - 2 * 24 * 60 * 60, 0};
        const timespec times[2] {twoDaysAgo, twoDaysAgo};
        for (const QString &temporary : left.temporaries)
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(temporary).constData(), times, 0), 0);
        QProcess again;
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        again.start(QStringLiteral(VELMORIN_SPLIT_RUN), {m_source, u"1"_s});
        QVERIFY2(again.waitForFinished(300000), "the second split did not end within 300 s");
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        const QStringList printed = QString::fromLocal8Bit(again.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), sourcePages);

        const Folder after = listFolder(home.documents());
        QCOMPARE(after.others, QStringList());
        QCOMPARE(after.temporaries, QStringList());
        QMap<int, QString> written;
        for (const QString &path : printed) {
            const QString name = QFileInfo(path).fileName();
            QVERIFY2(name.startsWith(u"VelmorinPDF_paginas_"_s), qPrintable(path));
            const int page = name.section(u'_', 2, 2).toInt();
            QVERIFY2(!written.contains(page), qPrintable(path));
            written.insert(page, path);
        }
        QCOMPARE(written.size(), sourcePages);
        QCOMPARE(written.firstKey(), 1);
        QCOMPARE(written.lastKey(), sourcePages);
        // The earlier results stay as they were, beside the new ones.
        QCOMPARE(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden).size(),
                 qsizetype(left.results.size() + sourcePages));
        checkResults(written, 4, false);
    }
};

QTEST_GUILESS_MAIN(TestPdfToolsInterrupted)
#include "tst_pdf_tools_interrupted.moc"
