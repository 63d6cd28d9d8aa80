#pragma once

#include "toolkit_export.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

class QPainter;

namespace velmorin::toolkit {

// The code point of a Material Icons glyph by its name ("menu_book", "help_outline"), or nullopt for a
// name the font's map does not list.
VELMORIN_TOOLKIT_EXPORT std::optional<char32_t> materialIconCodepoint(QStringView name);

// The text that draws the named icon in the icon font: its code point, or the name itself, which the
// font turns into the glyph through its ligatures.
VELMORIN_TOOLKIT_EXPORT QString materialIconText(QStringView name);

// Draws the named icon centred in rect, as large as the rect's smaller side, in color.
VELMORIN_TOOLKIT_EXPORT void paintMaterialIcon(QPainter *painter, const QRectF &rect, QStringView name,
                                               const QColor &color);

} // namespace velmorin::toolkit
