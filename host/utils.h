#pragma once

#include <string>
#include <vector>

// Opens a new console for the process and points standard output and standard error at it; the
// engine's output streams follow. Nothing happens when no console can be opened.
void AttachDebugConsole();

// The command-line arguments after the program's path, in order, as UTF-8; an argument that cannot
// be converted is an empty string in its place. Empty when the command line cannot be split.
std::vector<std::string> CommandLineArgumentsUtf8();

// A null-terminated UTF-16 string (may be null) as UTF-8; empty when it is not valid UTF-16.
std::string Utf16ToUtf8(const wchar_t *utf16String);
