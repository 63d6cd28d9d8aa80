/*
 * Takes the seed-generated theme and overrides only the screen background and four top-bar fields;
 * the rest stays as fromSeed made it.
 */
#include "brand.h"

namespace velmorin::app {

toolkit::Theme Brand::theme()
{
    toolkit::Theme theme = toolkit::Theme::fromSeed(seed);
    theme.scaffoldBackground = QColor::fromRgba(screenBackground);
    theme.appBar.background = QColor(0, 0, 0, 0);
    theme.appBar.foreground = QColor(Qt::white);
    theme.appBar.elevation = 0;
    theme.appBar.centerTitle = false;
    return theme;
}

} // namespace velmorin::app
