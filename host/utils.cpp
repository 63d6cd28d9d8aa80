/*
 * Helpers for the Windows host: a debug console whose streams reach the engine's output, and the
 * command line split into UTF-8 strings. Utf16ToUtf8 converts each argument.
 */
#include "host/utils.h"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#else
#include "platform/win32/win32.h"
#endif

#include "platform/engine/engine.h"

#include <cstdio>
#include <cwchar>
#include <iostream>

void AttachDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE *stream = nullptr;
    // If reopening stdout on the new console fails, stdout's own descriptor is duplicated onto
    // descriptor 1.
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    // If reopening stderr fails, descriptor 2 becomes a copy of stdout's descriptor.
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // Once the C streams point at the console, the C++ streams are synced with them, and then the
    // engine's streams are resynced.
    std::ios::sync_with_stdio(true);
    velmorin::engine::Engine::resyncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};

    std::vector<std::string> result;
    // Index 0 is the program's path.
    for (int index = 1; index < count; ++index)
        result.push_back(Utf16ToUtf8(arguments[index]));

    // Frees the array that CommandLineToArgvW allocated. The strings were already copied into
    // `result`.
    LocalFree(arguments);
    return result;
}

std::string Utf16ToUtf8(const wchar_t *utf16String)
{
    if (!utf16String)
        return std::string();
    // With no output buffer and a length of -1, the call returns the bytes needed including the
    // terminating null. WC_ERR_INVALID_CHARS makes an unpaired surrogate fail here with 0.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16String, -1, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return std::string();
    // The size counts the terminating null.
    const int length = size - 1;
    if (length == 0)
        return std::string();
    std::string utf8String(static_cast<size_t>(length), '\0');
    // The explicit wcslen length makes this call write no terminator, so the `length` bytes fit
    // exactly. For L"ab", size is 3 and length is 2, and two bytes are written.
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16String,
                                              static_cast<int>(std::wcslen(utf16String)), utf8String.data(), length,
                                              nullptr, nullptr);
    if (converted == 0)
        return std::string();
    return utf8String;
}
