// Errors, modules, the colour-scheme registry value, the title-bar attribute, console, COM, the
// program's start-up, and the record of calls for tests.

#include "platform/win32/win32.h"

#include "platform/win32/win32_private.h"
#include "platform/win32/win32_testing.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QObject>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One value per thread: each thread reads back only what its own calls set.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// --- record of calls ---

std::vector<velmorin::win32::testing::Call> &recordedCalls()
{
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static auto *calls = new std::vector<velmorin::win32::testing::Call>;
    return *calls;
}

std::function<void(const velmorin::win32::testing::Call &)> &callObserver()
{
    static auto *observer = new std::function<void(const velmorin::win32::testing::Call &)>;
    return *observer;
}

// --- the desktop's colour-scheme preference ---

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

enum class ThemeSource { Desktop, Missing, Value };
// In Desktop mode the portal is asked on every read; Missing and Value come from
// setAppsUseLightTheme.
ThemeSource g_themeSource = ThemeSource::Desktop;
DWORD g_themeValue = 1;

QVariant unwrap(QVariant value)
{
    // Settings.Read answers a variant holding the variant of the value.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Whether the process can have a session bus at all: an address, the well-known socket of the
// user's runtime directory, or a display for D-Bus to start one on. Without one QtDBus is not woken.
bool sessionBusConceivable()
{
    // An address or a display is enough on its own. Otherwise XDG_RUNTIME_DIR must be set and
    // contain a "bus" entry.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus"));
}

// 0 no preference, 1 prefers dark, 2 prefers light; nullopt without a portal.
std::optional<uint> readColorScheme()
{
    if (!sessionBusConceivable())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // Waits up to 2000 ms. A timeout, an error reply or an empty reply all give nullopt.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    // Any value that does not convert to an unsigned integer counts as no portal answer.
    const uint scheme = unwrap(reply.arguments().constFirst()).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return scheme;
}

std::optional<DWORD> appsUseLightTheme()
{
    switch (g_themeSource) {
    case ThemeSource::Missing:
        return std::nullopt;
    case ThemeSource::Value:
        return g_themeValue;
    case ThemeSource::Desktop:
        break;
    }
    const std::optional<uint> scheme = readColorScheme();
    if (!scheme)
        return std::nullopt;
    // Converts the portal's scale to the registry's. Only 1 (prefers dark) gives 0; 0 and 2 give
    // 1. For example, portal 2 gives AppsUseLightTheme 1.
    return *scheme == 1 ? DWORD(0) : DWORD(1);
}

class ColorSchemeWatcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public Q_SLOTS:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
    {
        Q_UNUSED(value);
        // The new value is ignored: readers query the portal again after the broadcast.
        if (nameSpace == appearanceNamespace && key == colorSchemeKey)
            velmorin::win32::testing::notifyColorSchemeChanged();
    }
};

// --- the process's arguments and the console ---

bool isTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

const char *consolePath(const char *name)
{
    if (!name)
        return nullptr;
    // Windows console device names map to their Linux counterparts, and other names pass through
    // unchanged. For example, "CONOUT$" becomes /dev/tty.
    if (std::strcmp(name, "CONOUT$") == 0 || std::strcmp(name, "CONIN$") == 0 || std::strcmp(name, "CON") == 0)
        return "/dev/tty";
    if (std::strcmp(name, "NUL") == 0)
        return "/dev/null";
    return name;
}

// Only its address is used: it is the handle GetModuleHandleW(nullptr) returns, and GetProcAddress
// and FreeLibrary recognise the program by it.
char g_programModule;

} // namespace

namespace velmorin::win32 {

namespace detail {

void record(const char *function, HWND window, std::initializer_list<std::intptr_t> arguments)
{
    testing::Call call{function, window, std::vector<std::intptr_t>(arguments)};
    // The call is in the record before the observer sees it, so an observer that reads calls()
    // finds it there.
    recordedCalls().push_back(call);
    if (callObserver())
        callObserver()(call);
}

QString fromWide(LPCWSTR text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

void watchColorScheme()
{
    // Not while a test gives the value: the session bus stays untouched then.
    static bool watching = false;
    // It returns without setting the flag when there is no application, a test value or no
    // conceivable bus, so a later call may still start watching. Once set, the flag prevents a
    // second watcher even if the bus failed to connect.
    if (watching || !qApp || g_themeSource != ThemeSource::Desktop || !sessionBusConceivable())
        return;
    watching = true;
    // The signal's value is a variant; QtDBus relays it to the slot only as a registered type.
    qRegisterMetaType<QDBusVariant>();
    // Parented to qApp, so it is deleted with the application.
    auto *watcher = new ColorSchemeWatcher(qApp);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), watcher,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

} // namespace detail

int runWinMain(int argc, char **argv, WinMainFunction entry)
{
    std::vector<std::string> arguments;
    for (int index = 0; index < argc; ++index)
        arguments.emplace_back(argv[index]);
    // The full argument list is stored before Qt is created, so the program reads its own
    // arguments from there.
    testing::setProcessArguments(arguments);

    // Qt sees the program's name only: an argument such as "-style" or "--platform" is the
    // application's, not Qt's.
    static std::string programName = argc > 0 && argv[0] ? argv[0] : "velmorinpdf";
    static char *qtArguments[] = {programName.data(), nullptr};
    static int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, qtArguments);
    // Closing the last window does not end the event loop; the process's result is whatever entry
    // returns.
    QApplication::setQuitOnLastWindowClosed(false);
    // Arguments follow WinMain's order: this program's module handle, no previous instance, the
    // command line and SW_SHOWDEFAULT.
    return entry(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
}

namespace testing {

const std::vector<Call> &calls()
{
    return recordedCalls();
}

void resetCalls()
{
    // Only the record is cleared; an observer set through setCallObserver stays.
    recordedCalls().clear();
}

std::vector<Call> callsOf(std::string_view function, HWND window)
{
    std::vector<Call> result;
    for (const Call &call : recordedCalls()) {
        // A null window matches every window. For example, callsOf("DwmSetWindowAttribute",
        // nullptr) returns every such call.
        if (call.function == function && (!window || call.window == window))
            result.push_back(call);
    }
    return result;
}

int countCalls(std::string_view function, HWND window)
{
    return static_cast<int>(callsOf(function, window).size());
}

void setCallObserver(std::function<void(const Call &call)> observer)
{
    callObserver() = std::move(observer);
}

void setAppsUseLightTheme(std::optional<DWORD> value)
{
    g_themeSource = value ? ThemeSource::Value : ThemeSource::Missing;
    // With nullopt, later reads report the value as missing, and the stored 1 is then unused.
    g_themeValue = value.value_or(1);
}

void clearAppsUseLightTheme()
{
    // Returns to asking the desktop; watchColorScheme may start watching after this.
    g_themeSource = ThemeSource::Desktop;
}

void notifyColorSchemeChanged()
{
    // The D-Bus watcher calls this as well, so desktop changes and test notifications reach the
    // windows the same way.
    detail::broadcastToTopLevels(WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
}

} // namespace testing
} // namespace velmorin::win32

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

// --- modules ---

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    // Only the program itself has a module handle; any named module fails with
    // ERROR_MOD_NOT_FOUND.
    if (!moduleName)
        return reinterpret_cast<HMODULE>(&g_programModule);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so unresolved ones fail here rather than at first
    // use. RTLD_LOCAL keeps the library's symbols out of the global search.
    void *library = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(library);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (!module || !procName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The program's own handle searches the global symbol scope through RTLD_DEFAULT.
    void *library = module == reinterpret_cast<HMODULE>(&g_programModule) ? RTLD_DEFAULT : static_cast<void *>(module);
    void *symbol = ::dlsym(library, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    // The program's own handle cannot be freed.
    if (!module || module == reinterpret_cast<HMODULE>(&g_programModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A failing dlclose returns FALSE without setting a last error.
    return ::dlclose(static_cast<void *>(module)) == 0 ? TRUE : FALSE;
}

// --- registry ---

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD dataSize)
{
    // Only one value exists: AppsUseLightTheme under HKCU's Personalize key, with both names
    // compared without regard to case. Every other query reports ERROR_FILE_NOT_FOUND.
    const bool known =
        key == HKEY_CURRENT_USER && subKey && value &&
        QString::fromWCharArray(subKey).compare(
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"), Qt::CaseInsensitive) == 0 &&
        QString::fromWCharArray(value).compare(QStringLiteral("AppsUseLightTheme"), Qt::CaseInsensitive) == 0;
    if (!known)
        return ERROR_FILE_NOT_FOUND;
    // The checks run in order: unknown key, then data without a size, then a missing value, then a
    // type without the DWORD flag. Each returns its own error before any output is written.
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    const std::optional<DWORD> light = appsUseLightTheme();
    if (!light)
        return ERROR_FILE_NOT_FOUND;
    if (!(flags & RRF_RT_REG_DWORD))
        return ERROR_UNSUPPORTED_TYPE;
    if (type)
        *type = REG_DWORD;
    if (data) {
        // A buffer smaller than 4 bytes gets the needed size 4 and ERROR_MORE_DATA, and no data is
        // written.
        if (*dataSize < sizeof(DWORD)) {
            *dataSize = sizeof(DWORD);
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, &*light, sizeof(DWORD));
    }
    // A size-only query, with data null, gets the size 4 and ERROR_SUCCESS.
    if (dataSize)
        *dataSize = sizeof(DWORD);
    return ERROR_SUCCESS;
}

// --- title bar ---

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    constexpr DWORD useImmersiveDarkMode = 20;
    // Only the immersive dark-mode attribute (20) with a BOOL-sized value is accepted; anything
    // else returns E_INVALIDARG without being recorded.
    if (attribute != useImmersiveDarkMode || !value || size != sizeof(BOOL))
        return E_INVALIDARG;
    BOOL dark = FALSE;
    std::memcpy(&dark, value, sizeof(BOOL));
    // The call is recorded before it is applied, so a call on a bad handle still shows in the
    // record.
    velmorin::win32::detail::record("DwmSetWindowAttribute", window, {static_cast<std::intptr_t>(attribute), dark});
    if (!velmorin::win32::detail::setThemeVariant(window, dark != FALSE))
        return static_cast<HRESULT>(0x80070006u); // E_HANDLE
    return S_OK;
}

// --- console and debugger ---

BOOL AttachConsole(DWORD processId)
{
    // Attaching to the parent's console succeeds when any of stdin, stdout or stderr is a
    // terminal. Nothing is redirected.
    if (processId == ATTACH_PARENT_PROCESS && (isTerminal(0) || isTerminal(1) || isTerminal(2)))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL AllocConsole()
{
    // This only checks that the controlling terminal can be opened for writing; the descriptor is
    // closed again at once.
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ::close(fd);
    return TRUE;
}

BOOL IsDebuggerPresent()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return FALSE;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

errno_t freopen_s(FILE **stream, const char *fileName, const char *mode, FILE *oldStream)
{
    if (!stream || !mode || !oldStream)
        return EINVAL;
    *stream = nullptr;
    // A null name gives a null path, and freopen with a null path changes the mode of the existing
    // stream, as standard C defines.
    const char *path = consolePath(fileName);
    if (path) {
        // freopen closes the old stream even when the new file cannot be opened; a stream that
        // cannot be reopened stays as it was.
        const bool writing = std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
        const int fd = ::open(path, (writing ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
    FILE *reopened = std::freopen(path, mode, oldStream);
    if (!reopened)
        return errno ? errno : EINVAL;
    *stream = reopened;
    return 0;
}

int _dup2(int fd1, int fd2)
{
    // Follows the C runtime's convention of 0 on success instead of returning the new descriptor.
    return ::dup2(fd1, fd2) < 0 ? -1 : 0;
}

int _fileno(FILE *stream)
{
    return stream ? ::fileno(stream) : -1;
}

// --- COM ---

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit)
{
    Q_UNUSED(reserved);
    Q_UNUSED(coInit);
    // Nothing is initialised, so every call succeeds and CoUninitialize has nothing to undo.
    return S_OK;
}

void CoUninitialize()
{
}

#include "system.moc"
