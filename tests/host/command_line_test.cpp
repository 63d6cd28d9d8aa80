// The command line as the application receives it: the process's arguments become a Windows
// command line, CommandLineToArgvW splits it, and each argument after the program's path arrives as
// UTF-8 (or as the empty string when it is not valid text).

#include "host/utils.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

#include <QByteArray>
#include <QList>
#include <QTest>

#include <string>
#include <vector>

using ByteList = QList<QByteArray>;
using namespace Qt::StringLiterals;

// Registers std::wstring as a metatype so that utf16ToUtf8_data can use it as a QTest column type.
Q_DECLARE_METATYPE(std::wstring)

namespace {

// Converts each QByteArray byte for byte, so arguments that are not valid UTF-8 reach
// setProcessArguments unchanged.
std::vector<std::string> toStrings(const ByteList &list)
{
    std::vector<std::string> result;
    for (const QByteArray &item : list)
        result.push_back(item.toStdString());
    return result;
}

// Converts the std::string results back into QByteArrays so they can be compared with the rows'
// expected ByteList.
ByteList toBytes(const std::vector<std::string> &list)
{
    ByteList result;
    for (const std::string &item : list)
        result.append(QByteArray::fromStdString(item));
    return result;
}

// Splits a command line with CommandLineToArgvW and returns each argument as a QString. A failed
// call gives a one-element marker list that no row expects, so the comparison fails with something
// readable.
QStringList split(const std::wstring &commandLine)
{
    // The count starts at -1 and is used only after the null check on the returned array, so a
    // failed call never reads it.
    int count = -1;
    LPWSTR *arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    QStringList result;
    if (!arguments)
        return {QStringLiteral("<failed>")};
    for (int index = 0; index < count; ++index)
        result.append(QString::fromWCharArray(arguments[index]));
    // The array must end with a null pointer after the last argument, and the test checks for it.
    // Without that pointer an extra marker is added, so the comparison shows the missing
    // terminator.
    if (arguments[count] != nullptr)
        result.append(QStringLiteral("<not null-terminated>"));
    // The whole array, strings included, comes from one allocation by CommandLineToArgvW and is
    // released with a single LocalFree.
    LocalFree(arguments);
    return result;
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryPointArguments_data()
    {
        QTest::addColumn<ByteList>("process");
        QTest::addColumn<ByteList>("expected");

        // The first process argument is the program path and is always dropped, so a process with
        // only its path gives an empty list.
        QTest::newRow("no arguments") << ByteList{"/opt/velmorin/velmorinpdf"} << ByteList{};
        QTest::newRow("program path excluded")
            << ByteList{"/opt/velmorin/velmorinpdf", "a.pdf", "b.pdf"} << ByteList{"a.pdf", "b.pdf"};
        QTest::newRow("program path with a space") << ByteList{"/my apps/velmorinpdf", "x"} << ByteList{"x"};
        QTest::newRow("argument with spaces")
            << ByteList{"velmorinpdf", "Meus documentos/relatório final.pdf"}
            << ByteList{"Meus documentos/relatório final.pdf"};
        QTest::newRow("non-ASCII letters")
            << ByteList{"velmorinpdf", "ação", "日本語", "😀"} << ByteList{"ação", "日本語", "😀"};
        // The middle argument becomes an empty string but keeps its slot, so "b" stays the third
        // argument and does not move up to second.
        QTest::newRow("not UTF-8 keeps positions")
            << ByteList{"velmorinpdf", "a", "caf\xe9", "b"} << ByteList{"a", "", "b"};
        QTest::newRow("overlong and surrogate encodings")
            << ByteList{"velmorinpdf", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok"}
            << ByteList{"", "", "", "ok"};
        QTest::newRow("truncated sequence") << ByteList{"velmorinpdf", "ab\xe2\x82"} << ByteList{""};
        // Building the command line has to quote and escape each argument so that
        // CommandLineToArgvW gives back exactly the original. This row covers embedded quotes, a
        // trailing backslash, and runs of backslashes before a quote.
        QTest::newRow("quotes and backslashes")
            << ByteList{"velmorinpdf", "say \"hi\"", "C:\\dir\\", "\\\\server\\\"x", "a\\\\\"b", "\"", "\\"}
            << ByteList{"say \"hi\"", "C:\\dir\\", "\\\\server\\\"x", "a\\\\\"b", "\"", "\\"};
        // An empty argument must still be written into the command line, or it would vanish and
        // shift the arguments that follow it.
        QTest::newRow("empty and blank arguments")
            << ByteList{"velmorinpdf", "", " ", "tab\there", "line\nbreak"}
            << ByteList{"", " ", "tab\there", "line\nbreak"};
        // Arguments that look like Qt's own options are passed through unchanged, none of them
        // consumed along the way.
        QTest::newRow("options are the application's")
            << ByteList{"velmorinpdf", "-platform", "xcb", "--style=fusion", "-reverse"}
            << ByteList{"-platform", "xcb", "--style=fusion", "-reverse"};
    }

    void entryPointArguments()
    {
        QFETCH(ByteList, process);
        QFETCH(ByteList, expected);
        // The testing hook sets the process's arguments, so CommandLineArgumentsUtf8 builds its
        // result from this row's list instead of the test runner's own arguments.
        velmorin::win32::testing::setProcessArguments(toStrings(process));
        // The result is turned back into a ByteList so that QCOMPARE can print both lists when
        // they differ.
        QCOMPARE(toBytes(CommandLineArgumentsUtf8()), expected);
    }

    // The rules of Windows for splitting a command line.
    void splitting_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("expected");

        // Builds each row from a UTF-8 literal, so the escapes below are C escapes first:
        // "a\\\\\\b" in the source is the command-line text a\\\b.
        auto row = [](const char *name, const char *line, const QStringList &expected) {
            QTest::newRow(name) << QString::fromUtf8(line) << expected;
        };
        row("quoted first argument", "p \"abc\" d e", {u"p"_s, u"abc"_s, u"d"_s, u"e"_s});
        // Backslashes not followed by a quote are kept literally, so a\\\b stays as it is. Each
        // quote toggles quoted mode without being kept, so d"e f"g joins into "de fg".
        row("backslashes without a quote", "p a\\\\\\b d\"e f\"g h",
            {u"p"_s, u"a\\\\\\b"_s, u"de fg"_s, u"h"_s});
        // Three backslashes and then a quote: each pair gives one backslash and the odd one makes
        // the quote literal, so a\\\"b becomes a\"b.
        row("odd backslashes before a quote", "p a\\\\\\\"b c d", {u"p"_s, u"a\\\"b"_s, u"c"_s, u"d"_s});
        // Four backslashes and then a quote give two backslashes, and the quote opens quoted mode.
        // So a\\\\"b c" becomes the single argument a\\b c.
        row("even backslashes before a quote", "p a\\\\\\\\\"b c\" d e",
            {u"p"_s, u"a\\\\b c"_s, u"d"_s, u"e"_s});
        row("quoted program path", "\"C:\\Program Files\\app.exe\" x",
            {u"C:\\Program Files\\app.exe"_s, u"x"_s});
        // In the program path only whitespace ends the argument. The backslashes and the quote
        // stay as written, so C:\a\"b is kept whole.
        row("program path takes no escapes", "C:\\a\\\"b c", {u"C:\\a\\\"b"_s, u"c"_s});
        // A pair of quotes with nothing between them yields an empty argument instead of being
        // skipped.
        row("empty quoted argument", "p \"\" x", {u"p"_s, QString(), u"x"_s});
        // A run of spaces and tabs is one separator, and blanks at the end add no argument.
        row("blanks around arguments", "p \t a \t b \t ", {u"p"_s, u"a"_s, u"b"_s});
        row("program only", "p", {u"p"_s});
        // A quote with no closing partner runs to the end of the line, keeping the blank inside.
        row("unterminated quote", "p \"a b", {u"p"_s, u"a b"_s});
    }

    void splitting()
    {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, expected);
        QCOMPARE(split(commandLine.toStdWString()), expected);
    }

    void emptyCommandLineIsTheProgram()
    {
        int count = 0;
        // For an empty command line the function returns one argument, the path of the running
        // executable, and not an empty array.
        LPWSTR *arguments = CommandLineToArgvW(L"", &count);
        QVERIFY(arguments);
        QCOMPARE(count, 1);
        QCOMPARE(QString::fromWCharArray(arguments[0]), QCoreApplication::applicationFilePath());
        LocalFree(arguments);
    }

    void utf16ToUtf8_data()
    {
        QTest::addColumn<std::wstring>("text");
        QTest::addColumn<QByteArray>("expected");

        // Every row with invalid UTF-16 expects an empty result, not partial output up to the bad
        // unit.
        QTest::newRow("empty") << std::wstring() << QByteArray();
        QTest::newRow("ASCII") << std::wstring(L"abc.pdf") << QByteArray("abc.pdf");
        QTest::newRow("letters") << std::wstring(L"ação") << QByteArray("ação");
        QTest::newRow("beyond the basic plane") << std::wstring(L"\U0001F600") << QByteArray("😀");
        // A high and a low surrogate written as two units must encode the same as the single code
        // point in the row above.
        QTest::newRow("surrogate pair") << std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)} << QByteArray("😀");
        QTest::newRow("unpaired low surrogate") << std::wstring{L'a', wchar_t(0xDCFF), L'b'} << QByteArray();
        QTest::newRow("unpaired high surrogate at the end") << std::wstring{L'a', wchar_t(0xD800)} << QByteArray();
        // The value is above U+10FFFF, so it is not a code point and the conversion gives nothing.
        QTest::newRow("beyond Unicode") << std::wstring{wchar_t(0x110000)} << QByteArray();
    }

    void utf16ToUtf8()
    {
        QFETCH(std::wstring, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(Utf16ToUtf8(text.c_str())), expected);
    }

    // A null pointer gives an empty string and no failure.
    void utf16ToUtf8OfNull() { QCOMPARE(Utf16ToUtf8(nullptr), std::string()); }

    void conversionReportsItsFailure()
    {
        const wchar_t invalid[] = {L'a', wchar_t(0xDC80), 0};
        // The last error is cleared first, so the value checked next can only have been set by
        // this conversion.
        SetLastError(0);
        // With WC_ERR_INVALID_CHARS a lone low surrogate makes the call fail with 0, even when it
        // only asks for the needed size.
        QCOMPARE(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, invalid, -1, nullptr, 0, nullptr, nullptr), 0);
        QCOMPARE(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
        // Without the flag the character is replaced.
        char buffer[16] = {};
        // A length of -1 includes the terminating null, so the count of 5 is the four bytes
        // QByteArray reads plus the null.
        QCOMPARE(WideCharToMultiByte(CP_UTF8, 0, invalid, -1, buffer, sizeof(buffer), nullptr, nullptr), 5);
        QCOMPARE(QByteArray(buffer), QByteArray("a\xef\xbf\xbd"));
        // A buffer that is too small fails instead of writing past its end.
        char small[2] = {'x', 'x'};
        // Three characters need three bytes but the buffer holds two, so the call returns 0 and
        // sets ERROR_INSUFFICIENT_BUFFER.
        QCOMPARE(WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, small, 2, nullptr, nullptr), 0);
        QCOMPARE(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
