/*
 * Builds one Qt style sheet from the theme's colour scheme, covering scroll areas, scroll bars,
 * menus and combo-box pop-ups, text selection and tooltips. Each block is a template whose %n
 * placeholders are filled with colours that css() writes out as CSS rgba() values.
 */
#include "style_sheet.h"

#include "theme.h"

namespace velmorin::toolkit {

namespace {

// Channels are written as 0–255 integers and alpha as a fraction with three decimals. For example,
// opaque red becomes "rgba(255, 0, 0, 1.000)".
QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

} // namespace

QString buildStyleSheet(const Theme &theme)
{
    const auto &s = theme.colorScheme;
    QString sheet;
    // Scroll areas are transparent over the page; their bars are slim and rounded.
    sheet += QStringLiteral("QScrollArea { background: transparent; border: none; }\n"
                            "QScrollArea > QWidget > QWidget { background: transparent; }\n");
    // Every %1 takes the first argument and every %2 the second, so the vertical and horizontal
    // handles share colours: onSurfaceVariant at 35 % of its alpha, and 60 % on hover. Zero-sized
    // add-line and sub-line hide the arrow buttons.
    sheet += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
                            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }\n"
                            "QScrollBar::handle:vertical:hover { background: %2; }\n"
                            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
                            "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }\n"
                            "QScrollBar::handle:horizontal:hover { background: %2; }\n"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
                 .arg(css(withOpacity(rgba(s.onSurfaceVariant), 0.35)), css(withOpacity(rgba(s.onSurfaceVariant), 0.6)));
    // Menus and the pop-up lists of drop-downs.
    sheet += QStringLiteral("QMenu, QComboBox QAbstractItemView { background: %1; color: %2; border: none;"
                            " border-radius: 4px; padding: 8px 0; outline: 0; selection-background-color: %3;"
                            " selection-color: %2; }\n"
                            "QMenu::item, QComboBox QAbstractItemView::item { min-height: 48px; padding: 0 12px; }\n"
                            "QMenu::item:selected, QComboBox QAbstractItemView::item:selected,"
                            " QComboBox QAbstractItemView::item:hover { background: %3; }\n")
                 .arg(css(rgba(s.surfaceContainer)), css(rgba(s.onSurface)), css(withOpacity(rgba(s.onSurface), 0.10)));
    // Text selection in line edits and text views.
    sheet += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { selection-background-color: %1; selection-color: %2; }\n")
                 .arg(css(withOpacity(rgba(s.primary), 0.30)), css(rgba(s.onSurface)));
    // The tooltip colours match the ToolTipBase and ToolTipText roles that Theme::palette sets, so
    // a tooltip looks the same whichever of the two applies.
    sheet += QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: 4px; padding: 4px 8px; }\n")
                 .arg(css(rgba(s.inverseSurface)), css(rgba(s.inverseOnSurface)));
    // The result depends only on theme.colorScheme. Theme::styleSheet returns it and
    // Theme::applyTo sets it on a root widget.
    return sheet;
}

} // namespace velmorin::toolkit
