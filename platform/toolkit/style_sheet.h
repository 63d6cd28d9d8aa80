#pragma once

#include <QString>

namespace velmorin::toolkit {

class Theme;

// The style sheet that gives the plain Qt widgets inside toolkit widgets (line edits, combo box
// pop-ups, scroll bars, tooltips) the theme's Material look.
QString buildStyleSheet(const Theme &theme);

} // namespace velmorin::toolkit
