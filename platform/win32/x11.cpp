// The window's title and dark-theme hint on X11, set on the native window directly.

#include "platform/win32/win32_private.h"

#include <QGuiApplication>
#include <QWidget>

#if VELMORIN_WIN32_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

#if VELMORIN_WIN32_HAVE_XCB
// Returns the XCB connection only when the application runs on Qt's "xcb" platform, and null
// otherwise, so both apply functions below do nothing under any other platform.
xcb_connection_t *x11Connection()
{
    // qGuiApp is null until a QGuiApplication exists, so this check must come before any use of
    // the native interface.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // Passing 0 for only_if_exists makes the server create the atom if it does not exist yet; the
    // reply call waits for the server's answer.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // A failed request gives a null reply, and then the result is XCB_ATOM_NONE.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // XCB allocates the reply with malloc, so it is released with free; freeing a null reply does
    // nothing.
    std::free(reply);
    return atom;
}

// The X window of a top-level widget that has one already.
bool nativeWindow(QWidget *window, xcb_window_t *id)
{
    // Requiring WA_WState_Created skips widgets that have no native window yet, because calling
    // winId() on such a widget would create one.
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    *id = static_cast<xcb_window_t>(window->winId());
    // An id of zero means there is no window to write to.
    return *id != 0;
}
#endif

} // namespace

namespace velmorin::win32::detail {

void applyX11Title(QWidget *window, const QString &title)
{
#if VELMORIN_WIN32_HAVE_XCB
    xcb_connection_t *connection = x11Connection();
    xcb_window_t id = 0;
    if (!connection || !nativeWindow(window, &id))
        return;
    // Qt appends the application's display name to a window's title; the window's title is
    // exactly its text.
    const QByteArray utf8 = title.toUtf8();
    const xcb_atom_t utf8String = internAtom(connection, "UTF8_STRING");
    // The same UTF-8 bytes go into both _NET_WM_NAME and the older WM_NAME, each in 8-bit format.
    // The length is a byte count, not a character count: "não" is 4 bytes.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_NAME"), utf8String, 8,
                        static_cast<uint32_t>(utf8.size()), utf8.constData());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, utf8String, 8,
                        static_cast<uint32_t>(utf8.size()), utf8.constData());
    // XCB queues requests, so the flush sends them to the server now.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
    Q_UNUSED(title);
#endif
}

void applyX11ThemeVariant(QWidget *window, bool dark)
{
#if VELMORIN_WIN32_HAVE_XCB
    xcb_connection_t *connection = x11Connection();
    xcb_window_t id = 0;
    if (!connection || !nativeWindow(window, &id))
        return;
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    if (dark) {
        // sizeof minus one leaves out the terminating null: 5 − 1 = 4 bytes, "dark".
        static const char value[] = "dark";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, variant, internAtom(connection, "UTF8_STRING"), 8,
                            sizeof(value) - 1, value);
    } else {
        // A light window has the hint removed rather than given a second value.
        xcb_delete_property(connection, id, variant);
    }
    xcb_flush(connection);
#else
    Q_UNUSED(window);
    Q_UNUSED(dark);
#endif
}

} // namespace velmorin::win32::detail
