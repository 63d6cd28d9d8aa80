#include "app.h"

#include "fonts.h"
#include "navigator.h"
#include "page.h"
#include "snack_bar_host.h"

#include "platform/engine/binding.h"

#include <QApplication>
#include <QVBoxLayout>

namespace velmorin::toolkit {

App::App(QWidget *parent) : QWidget(parent), m_theme(Theme::current()), m_navigator(new Navigator(this)), m_snackBars(nullptr)
{
    setObjectName(QStringLiteral("velmorinApp"));
    // Dialogs and snack bars of every widget inside go onto this widget.
    setProperty("velmorinOverlayHost", true);
    const QString assets = engine::Binding::assetsDirectory();
    if (!assets.isEmpty())
        Fonts::loadFromAssets(assets);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_snackBars = new SnackBarHost(this);
    setTheme(m_theme);
}

App::App(const QString &title, const Theme &theme, Page *home, QWidget *parent) : App(parent)
{
    m_title = title;
    setTheme(theme);
    setHome(home);
}

App *App::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *app = qobject_cast<const App *>(w))
            return const_cast<App *>(app);
    }
    return nullptr;
}

void App::setTheme(const Theme &theme)
{
    m_theme = theme;
    Theme::setCurrent(theme);
    theme.applyTo(this);
    // Under the App's style sheet Qt polishes every widget inside from the application's palette,
    // not from its parent's, so the theme's palette is the application's too.
    QApplication::setPalette(theme.palette());
    update();
}

void App::setHome(Page *home)
{
    if (!home)
        return;
    if (m_navigator->depth() > 0) {
        qWarning("velmorin::toolkit::App::setHome: the app already has its home page");
        home->deleteLater();
        return;
    }
    m_navigator->push(home);
}

QSize App::sizeHint() const
{
    return {1280, 720};
}

} // namespace velmorin::toolkit
