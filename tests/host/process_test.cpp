// The host program as a process: its exit codes, the arguments its application receives and the
// functions it exports.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A bundle of its own: the host program next to data/, as it ships.
class Bundle
{
public:
    // HOST_EXECUTABLE is copied as velmorinpdf beside an empty data/ directory. data/app.so is
    // left out, so each test decides which application, if any, the host finds.
    Bundle()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        m_host = m_dir.filePath(QStringLiteral("velmorinpdf"));
        QFile::copy(QStringLiteral(HOST_EXECUTABLE), m_host);
    }

    // False when the temporary directory could not be made or the executable copy failed.
    bool isValid() const { return m_dir.isValid() && QFile::exists(m_host); }
    QString host() const { return m_host; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // QFile::copy does not overwrite an existing file, so only the first application copied into a
    // bundle takes effect.
    void setApp(const QString &source) const { QFile::copy(source, filePath(QStringLiteral("data/app.so"))); }
    void writeApp(const QByteArray &bytes) const
    {
        QFile file(filePath(QStringLiteral("data/app.so")));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Runs the host through the shell, so that arguments can be any bytes (printf escapes).
    int run(const QByteArray &shellArguments = {}, const QByteArray &mode = {}) const
    {
        // The host path reaches the shell through $HOST, and exec replaces the shell, so the exit
        // code is the host's own. The mode and the output path reach the test application through
        // its environment.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOST"), m_host);
        environment.insert(QStringLiteral("VELMORIN_TEST_APP_MODE"), QString::fromLatin1(mode));
        environment.insert(QStringLiteral("VELMORIN_TEST_APP_OUTPUT"), filePath(QStringLiteral("arguments.txt")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$HOST\" ") + QString::fromUtf8(shellArguments)});
        // A host still running after 120 s is killed and reported as -1, and a crash is reported
        // as -2, so neither can look like a real exit code.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    // Each line is one hex-encoded argument. Empty lines are skipped only before the first
    // argument, because an empty argument encodes to an empty line. Example: "78\n\n79\n" splits
    // into "78", "", "79", "", decodes to x, "", y, "", and the trailing element is dropped. A
    // missing file gives a marker list, so the comparison fails visibly.
    QList<QByteArray> receivedArguments() const
    {
        QFile file(filePath(QStringLiteral("arguments.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {QByteArray("<no output>")};
        QList<QByteArray> arguments;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty() || !arguments.isEmpty())
                arguments.append(QByteArray::fromHex(line));
        }
        if (!arguments.isEmpty())
            arguments.removeLast(); // after the last newline
        return arguments;
    }

private:
    QTemporaryDir m_dir;
    QString m_host;
};

} // namespace

class ProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingTheWindowExitsWithZero()
    {
        Bundle bundle;
        QVERIFY(bundle.isValid());
        bundle.setApp(QStringLiteral(HOST_TEST_APP));
        // In "close" mode with no arguments, the host exits 0 once the application closes its
        // window, and the recorded list is empty.
        QCOMPARE(bundle.run({}, "close"), 0);
        QCOMPARE(bundle.receivedArguments(), QList<QByteArray>{});
    }

    void unusableApplicationExitsWithOne_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("not a library") << QStringLiteral("garbage");
        QTest::newRow("no entry function") << QStringLiteral("no-entry");
    }

    void unusableApplicationExitsWithOne()
    {
        QFETCH(QString, kind);
        Bundle bundle;
        QVERIFY(bundle.isValid());
        // For "missing" nothing is written, so data/app.so does not exist. For "garbage" the file
        // starts with the ELF magic byte and text but is no library.
        if (kind == QLatin1String("garbage"))
            bundle.writeApp("\x7f" "ELF but not really");
        else if (kind == QLatin1String("no-entry"))
            bundle.setApp(QStringLiteral(HOST_TEST_NO_ENTRY_APP));
        QCOMPARE(bundle.run({}, "close"), 1);
        // The application never ran, so arguments.txt was never written.
        QVERIFY(!QFile::exists(bundle.filePath(QStringLiteral("arguments.txt"))));
    }

    void applicationReceivesTheArguments_data()
    {
        QTest::addColumn<QByteArray>("shellArguments");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("none") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("two, in order") << QByteArray("b.pdf a.pdf") << QList<QByteArray>{"b.pdf", "a.pdf"};
        QTest::newRow("with spaces and quotes")
            << QByteArray("'Meus documentos/relatório final.pdf' 'say \"hi\"' 'C:\\dir\\'")
            << QList<QByteArray>{"Meus documentos/relatório final.pdf", "say \"hi\"", "C:\\dir\\"};
        // printf produces bytes that are not valid UTF-8. The expected list has that argument
        // arriving empty while the arguments around it keep their places.
        QTest::newRow("not UTF-8 keeps positions")
            << QByteArray("x \"$(printf 'caf\\351')\" y") << QList<QByteArray>{"x", "", "y"};
        // Options that QApplication itself would parse are expected to reach the application
        // unchanged.
        QTest::newRow("Qt options are the application's")
            << QByteArray("-platform xcb -style fusion --reverse")
            << QList<QByteArray>{"-platform", "xcb", "-style", "fusion", "--reverse"};
    }

    void applicationReceivesTheArguments()
    {
        QFETCH(QByteArray, shellArguments);
        QFETCH(QList<QByteArray>, expected);
        Bundle bundle;
        QVERIFY(bundle.isValid());
        bundle.setApp(QStringLiteral(HOST_TEST_APP));
        QCOMPARE(bundle.run(shellArguments, "close"), 0);
        QCOMPARE(bundle.receivedArguments(), expected);
    }

    // Among the plugins' functions, exactly the registration functions of the document database,
    // authentication and cloud app core plugins are exported.
    void exportsThreeRegistrationFunctions()
    {
        QProcess nm;
        // -D --defined-only lists only the dynamic symbols the executable defines, and -C
        // demangles them.
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral("-C"),
                                        QStringLiteral(HOST_EXECUTABLE)});
        QVERIFY(nm.waitForFinished(60000));
        QCOMPARE(nm.exitCode(), 0);
        QSet<QString> exported;
        for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
            // The section from the third space-separated field on drops the address and type
            // columns. Cutting at '(' then removes a demangled parameter list.
            const QString symbol = QString::fromUtf8(line).section(QLatin1Char(' '), 2);
            // The filter keeps any name containing Plugin or RegisterWithRegistrar, so any
            // additional matching export enlarges the set and fails the comparison.
            if (symbol.contains(QLatin1String("RegisterWithRegistrar")) || symbol.contains(QLatin1String("Plugin")))
                exported.insert(symbol.section(QLatin1Char('('), 0, 0));
        }
        QCOMPARE(exported, (QSet<QString>{QStringLiteral("DocumentDatabasePluginRegisterWithRegistrar"),
                                          QStringLiteral("AuthenticationPluginRegisterWithRegistrar"),
                                          QStringLiteral("AppCorePluginRegisterWithRegistrar")}));
    }
};

QTEST_GUILESS_MAIN(ProcessTest)
#include "process_test.moc"
