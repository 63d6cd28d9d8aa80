/*
 * Maps Material icon names to code points and draws icons with the icon font. A static table of
 * name/code-point pairs is loaded once into a hash; lookups turn a name into its glyph text,
 * falling back to the name itself, and the painter sizes the icon font to the target rect.
 */
#include "material_icons.h"

#include "fonts.h"

#include <QHash>
#include <QPainter>

namespace velmorin::toolkit {

namespace {

struct CodepointEntry
{
    const char *name;
    char32_t codepoint;
};

// The null entry ends the list, so the table is never empty; the loader skips it.
const CodepointEntry codepointTable[] = {
#include "material_icon_codepoints.inc"
    {nullptr, 0},
};

const QHash<QString, char32_t> &codepoints()
{
    // Built once on first use; C++ makes the initialisation of this local static run a single
    // time.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> map;
        for (const CodepointEntry &entry : codepointTable) {
            if (entry.name)
                map.insert(QString::fromLatin1(entry.name), entry.codepoint);
        }
        return map;
    }();
    return table;
}

} // namespace

std::optional<char32_t> materialIconCodepoint(QStringView name)
{
    const auto &table = codepoints();
    // The hash is keyed by QString, so the view is copied for the lookup.
    const auto it = table.constFind(name.toString());
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QString materialIconText(QStringView name)
{
    if (const auto codepoint = materialIconCodepoint(name)) {
        const char32_t ucs4[] = {*codepoint};
        return QString::fromUcs4(ucs4, 1);
    }
    // Unknown names are returned as they are, for the font's ligatures to resolve.
    return name.toString();
}

void paintMaterialIcon(QPainter *painter, const QRectF &rect, QStringView name, const QColor &color)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0 || name.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The font's pixel size follows the rect's smaller side, with 1 as the least.
    painter->setFont(Fonts::icons(qMax(1, qRound(side))));
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, materialIconText(name));
    painter->restore();
}

} // namespace velmorin::toolkit
