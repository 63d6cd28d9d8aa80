/*
 * Registers bundled font files with QFontDatabase and builds QFont values for the text, icon and
 * emoji families. A static hash from absolute path to font id lets repeated loadFromAssets calls
 * skip files that were already added. text() lists Roboto and then the emoji family, so characters
 * that Roboto lacks fall to the emoji face. icons() disables font merging, so no other face stands
 * in for icon glyphs.
 */
#include "fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>

namespace velmorin::toolkit {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "velmorin.toolkit.fonts")

QHash<QString, int> &loadedFiles()
{
    static QHash<QString, int> files;
    return files;
}

} // namespace

int Fonts::loadFromAssets(const QString &assetsDir)
{
    const QDir dir(QDir(assetsDir).filePath(QStringLiteral("fonts")));
    const QStringList names = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        qCWarning(lcFonts) << "no fonts in" << dir.path();
    int registered = 0;
    for (const QString &name : names) {
        const QString path = dir.absoluteFilePath(name);
        // Already registered by an earlier call, so it is neither added nor counted again.
        if (loadedFiles().contains(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcFonts) << "cannot load font" << path;
            continue;
        }
        loadedFiles().insert(path, id);
        ++registered;
    }
    // Only a GUI application has a default font to set; in a core application the files are still
    // registered.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setFont(text());
    return registered;
}

bool Fonts::hasIconFont()
{
    return QFontDatabase::families().contains(iconFamily());
}

QString Fonts::textFamily()
{
    return QStringLiteral("Roboto");
}

QString Fonts::iconFamily()
{
    return QStringLiteral("Material Icons");
}

QString Fonts::emojiFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

QFont Fonts::text(int pixelSize, int weight)
{
    QFont font;
    font.setFamilies({textFamily(), emojiFamily()});
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont Fonts::icons(int pixelSize)
{
    QFont font(iconFamily());
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace velmorin::toolkit
