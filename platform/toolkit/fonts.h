#pragma once

#include "toolkit_export.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace velmorin::toolkit {

// The fonts that ship with the program in the assets folder (assets/fonts): Roboto as the text face,
// Material Icons for icons and Noto Color Emoji for emoji. Loading them makes the program independent
// of the fonts installed on the system.
class VELMORIN_TOOLKIT_EXPORT Fonts
{
public:
    // Registers every font file of assetsDir/fonts with QFontDatabase (once per file) and makes Roboto,
    // followed by the emoji face, the application's default font. Returns the number of files
    // registered by this call; files that fail to load are logged. Call on the UI thread.
    static int loadFromAssets(const QString &assetsDir);

    // True once the icon font is known to the font database (from the assets or the system).
    static bool hasIconFont();

    static QString textFamily();  // "Roboto"
    static QString iconFamily();  // "Material Icons"
    static QString emojiFamily(); // "Noto Color Emoji"

    // A text font of the given pixel size and weight (QFont::Weight numbers, 100..900), falling back to
    // the emoji face for characters that Roboto lacks.
    static QFont text(int pixelSize = 14, int weight = QFont::Normal);
    // The icon font at the given pixel size.
    static QFont icons(int pixelSize);
};

} // namespace velmorin::toolkit
