// The command line and UTF-16 to UTF-8 conversion, by the rules of Windows.

#include "platform/win32/win32.h"

#include "platform/win32/win32_testing.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Error reported by WideCharToMultiByte when flags holds any bit other than WC_ERR_INVALID_CHARS.
constexpr DWORD errorInvalidFlags = 1004;

std::vector<std::string> &storedArguments()
{
    // Allocated once and never deleted, so the vector is never destroyed at exit.
    static auto *arguments = new std::vector<std::string>;
    return *arguments;
}

// Set only by setProcessArguments; until then processArguments reads the arguments from the kernel
// instead of storedArguments.
bool g_argumentsSet = false;
std::wstring g_commandLine;
// Cache flag for g_commandLine; setProcessArguments clears it so the next GetCommandLineW rebuilds
// the line from the new arguments.
bool g_commandLineBuilt = false;

std::vector<std::string> processArguments()
{
    if (g_argumentsSet)
        return storedArguments();
    // Not started through runWinMain (a test): the kernel's record of the arguments.
    std::vector<std::string> arguments;
    // Reads the kernel's NUL-separated argument list; an argument is stored only when its
    // terminating NUL is reached, so bytes after the last NUL are dropped. If the file cannot be
    // opened the list is empty, and GetCommandLineW then yields an empty string.
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray all = file.readAll();
        qsizetype start = 0;
        for (qsizetype index = 0; index < all.size(); ++index) {
            if (all.at(index) == '\0') {
                arguments.emplace_back(all.constData() + start, static_cast<size_t>(index - start));
                start = index + 1;
            }
        }
    }
    return arguments;
}

// Strict UTF-8; every byte that is not part of a well-formed sequence becomes the unpaired
// surrogate U+DC00 + byte, so it cannot be mistaken for text.
std::wstring decodeArgument(const std::string &bytes)
{
    std::wstring text;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t size = bytes.size();
    size_t index = 0;
    while (index < size) {
        const unsigned char lead = data[index];
        size_t length = 0;
        char32_t codePoint = 0;
        char32_t minimum = 0;
        // ASCII passes through unchanged. The ranges below exclude the leads 0x80–0xC1 and
        // 0xF5–0xFF, so those always take the invalid path.
        if (lead < 0x80) {
            text.push_back(static_cast<wchar_t>(lead));
            ++index;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        // A sequence cut short by the end of the input is invalid, and so is an unknown lead,
        // whose length stays 0.
        bool valid = length > 0 && index + length <= size;
        for (size_t next = 1; valid && next < length; ++next) {
            const unsigned char continuation = data[index + next];
            valid = (continuation & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (continuation & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and encoded surrogates. For example, C3 A9
        // gives (0x03 << 6) | 0x29 = 0xE9, which is accepted, while E0 80 80 gives 0 < 0x800,
        // which is rejected.
        valid = valid && codePoint >= minimum && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        if (valid) {
            text.push_back(static_cast<wchar_t>(codePoint));
            index += length;
        } else {
            // Only the lead byte is replaced and the index moves by one, so the bytes after it are
            // decoded again as leads. E0 80 80 becomes U+DCE0, U+DC80, U+DC80.
            text.push_back(static_cast<wchar_t>(0xDC00 + lead));
            ++index;
        }
    }
    return text;
}

// Quotes an argument so that CommandLineToArgvW gives it back unchanged.
void appendQuoted(std::wstring &line, const std::wstring &argument)
{
    // An empty argument must be quoted, or it would vanish when the line is split.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        if (character == L'"') {
            // Backslashes before a quote are doubled and the quote is escaped.
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            line.append(backslashes, L'\\');
            line += character;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring buildCommandLine(const std::vector<std::string> &arguments)
{
    std::wstring line;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::wstring argument = decodeArgument(arguments[index]);
        // Only the first argument is treated as the program path; each later one is separated by a
        // single space.
        if (index == 0) {
            // The program's path follows rules of its own: quoted when it holds a space, and
            // never with backslash escapes.
            if (argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos)
                line += L'"' + argument + L'"';
            else
                line += argument;
            continue;
        }
        line += L' ';
        appendQuoted(line, argument);
    }
    return line;
}

bool isBlank(wchar_t character)
{
    return character == L' ' || character == L'\t';
}

std::vector<std::wstring> splitCommandLine(const wchar_t *text)
{
    std::vector<std::wstring> arguments;
    const wchar_t *s = text;

    // The program's path: up to the next quote when it starts with one, else up to a blank.
    std::wstring program;
    // Inside the program path a backslash is an ordinary character; the path runs to the next
    // quote, or to the end if no quote follows.
    if (*s == L'"') {
        ++s;
        while (*s && *s != L'"')
            program += *s++;
        if (*s == L'"')
            ++s;
    } else {
        while (*s && !isBlank(*s))
            program += *s++;
    }
    // The program entry is always present, even when it is empty.
    arguments.push_back(program);
    while (isBlank(*s))
        ++s;

    std::wstring current;
    // True while an argument has been started; trailing blanks therefore add no empty argument,
    // but "" still yields one.
    bool pending = *s != L'\0';
    int quotes = 0; // 1 inside a quoted part
    size_t backslashes = 0;
    while (*s) {
        if (isBlank(*s) && quotes == 0) {
            arguments.push_back(current);
            current.clear();
            backslashes = 0;
            while (isBlank(*s))
                ++s;
            pending = *s != L'\0';
        } else if (*s == L'\\') {
            current += L'\\';
            ++backslashes;
            ++s;
        } else if (*s == L'"') {
            if (backslashes % 2 == 0) {
                // 2n backslashes and a quote: n backslashes, and the quote toggles quoting.
                current.erase(current.size() - backslashes / 2);
                ++quotes;
            } else {
                // 2n+1 backslashes and a quote: n backslashes and a literal quote.
                current.erase(current.size() - backslashes / 2 - 1);
                current += L'"';
            }
            ++s;
            backslashes = 0;
            // Runs of quotes: every third one is literal.
            while (*s == L'"') {
                // Counts the quotes that follow the first one. Unquoted, """ gives quotes 1, 2, 3,
                // so one literal quote is added and quoting ends closed.
                if (++quotes == 3) {
                    current += L'"';
                    quotes = 0;
                }
                ++s;
            }
            // A count of 2 means a quote closed a quoted part, so the argument returns to
            // unquoted.
            if (quotes == 2)
                quotes = 0;
        } else {
            current += *s;
            backslashes = 0;
            ++s;
        }
    }
    if (pending)
        arguments.push_back(current);
    return arguments;
}

} // namespace

namespace velmorin::win32::testing {

// Replaces the arguments returned by processArguments and forces the next GetCommandLineW to
// rebuild its line.
void setProcessArguments(std::vector<std::string> arguments)
{
    storedArguments() = std::move(arguments);
    g_argumentsSet = true;
    g_commandLineBuilt = false;
}

} // namespace velmorin::win32::testing

LPWSTR GetCommandLineW()
{
    if (!g_commandLineBuilt) {
        g_commandLine = buildCommandLine(processArguments());
        g_commandLineBuilt = true;
    }
    // The pointer is into g_commandLine, which is reassigned on the first call after
    // setProcessArguments; a pointer held across that rebuild no longer points into the new line.
    return g_commandLine.data();
}

LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *argumentCount)
{
    if (!argumentCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::wstring> arguments;
    // The program path comes from Qt when an application object exists, and otherwise from the
    // /proc/self/exe link.
    if (!commandLine || !*commandLine) {
        // An empty command line stands for the program alone.
        const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                             : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        arguments.push_back(program.toStdWString());
    } else {
        arguments = splitCommandLine(commandLine);
    }

    // One block: the pointers, a null pointer, then the texts.
    size_t characters = 0;
    for (const std::wstring &argument : arguments)
        characters += argument.size() + 1;
    // The layout is argc + 1 pointers followed by every text with its NUL. For "a" and "bc" that
    // is 3 pointers and 2 + 3 = 5 characters. A single malloc means LocalFree's one free releases
    // it all.
    const size_t pointerBytes = (arguments.size() + 1) * sizeof(LPWSTR);
    void *block = std::malloc(pointerBytes + characters * sizeof(WCHAR));
    if (!block) {
        SetLastError(8); // ERROR_NOT_ENOUGH_MEMORY
        return nullptr;
    }
    auto *pointers = static_cast<LPWSTR *>(block);
    auto *texts = reinterpret_cast<WCHAR *>(static_cast<char *>(block) + pointerBytes);
    for (size_t index = 0; index < arguments.size(); ++index) {
        pointers[index] = texts;
        std::wmemcpy(texts, arguments[index].c_str(), arguments[index].size() + 1);
        texts += arguments[index].size() + 1;
    }
    pointers[arguments.size()] = nullptr;
    *argumentCount = static_cast<int>(arguments.size());
    return pointers;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideText, int wideCount, LPSTR text, int byteCount,
                        LPCCH defaultChar, LPBOOL usedDefaultChar)
{
    // byteCount 0 with a null text is the size query. A count of -1 means the input is
    // NUL-terminated; any other negative count, or 0, fails.
    if (codePage != CP_UTF8 || !wideText || wideCount == 0 || wideCount < -1 || byteCount < 0 || defaultChar ||
        usedDefaultChar || (byteCount > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
        SetLastError(errorInvalidFlags);
        return 0;
    }
    // With -1 the terminator is counted, so it is converted and included in the result.
    const size_t count = wideCount == -1 ? std::wcslen(wideText) + 1 : static_cast<size_t>(wideCount);

    std::string out;
    out.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        char32_t codePoint = static_cast<char32_t>(wideText[index]);
        const bool high = codePoint >= 0xD800 && codePoint <= 0xDBFF;
        if (high && index + 1 < count) {
            const auto next = static_cast<char32_t>(wideText[index + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
                // surrogate without a following low one stays unpaired.
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (next - 0xDC00);
                ++index;
            }
        }
        // Values above U+10FFFF can only come from a wide character wider than 16 bits.
        const bool invalid = (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF;
        if (invalid) {
            if (flags & WC_ERR_INVALID_CHARS) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            codePoint = 0xFFFD;
        }
        // For example, U+00E9 becomes 0xC0 | 0x03 = C3 followed by 0x80 | 0x29 = A9.
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    if (out.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(out.size());
    // A size query returns the byte count without writing anything.
    if (byteCount == 0)
        return needed;
    if (byteCount < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Only the converted bytes are copied; a terminator is written only when it was part of the
    // counted input.
    std::memcpy(text, out.data(), out.size());
    return needed;
}
