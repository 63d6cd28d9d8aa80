#pragma once

#include "toolkit_export.h"

#include "theme.h"

#include <QString>
#include <QWidget>

namespace velmorin::toolkit {

class Navigator;
class Page;
class SnackBarHost;

// The root view of an application: it carries the application's title and theme, shows the home page
// as the first page of its navigator and owns the window's snack bars and dialogs.
//
// The title is the application's own name; it is kept here and never becomes the window's title (the
// host alone sets that), nor the application display name that Qt would append to window titles.
class VELMORIN_TOOLKIT_EXPORT App : public QWidget
{
    Q_OBJECT
public:
    explicit App(QWidget *parent = nullptr);
    // Sets the theme (which becomes Theme::current()) and pushes home, which the app takes.
    App(const QString &title, const Theme &theme, Page *home, QWidget *parent = nullptr);

    // The App that holds widget, or null.
    static App *of(const QWidget *widget);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    const Theme &theme() const { return m_theme; }
    void setTheme(const Theme &theme);

    // The first page; only when the navigator is still empty.
    void setHome(Page *home);

    Navigator *navigator() const { return m_navigator; }
    SnackBarHost *snackBarHost() const { return m_snackBars; }

    QSize sizeHint() const override;

private:
    QString m_title;
    Theme m_theme;
    Navigator *m_navigator;
    SnackBarHost *m_snackBars;
};

} // namespace velmorin::toolkit
