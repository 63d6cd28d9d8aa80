#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmorin::pdf {

// One of the standard fonts every PDF reader carries, written in WinAnsi encoding (single bytes),
// with the font's real glyph widths for measuring and wrapping.
class PdfStandardFont
{
public:
    enum class Family { Helvetica };
    enum class Style { Regular };

    explicit PdfStandardFont(Family family = Family::Helvetica, double size = 14, Style style = Style::Regular);

    Family family() const { return m_family; }
    Style style() const { return m_style; }
    double size() const { return m_size; }

    // Distance from the top of a line's box to its baseline, and from one baseline to the next.
    double ascent() const;
    double lineHeight() const;

    // The text as the font writes it: every character beyond Latin-1 (U+0100 and up, the euro sign
    // among them) and every control character is dropped; '\n' stays as the line break.
    static QByteArray encode(const QString &text);

    // Width in points of a line of encoded text.
    double width(const QByteArray &line) const;

    // The lines of encoded text broken at spaces so that none is wider than `width` points (a word
    // wider than that is broken between letters); no breaking at all when `width` is not positive.
    QList<QByteArray> wrap(const QByteArray &encoded, double width) const;

private:
    Family m_family;
    Style m_style;
    double m_size;
};

} // namespace velmorin::pdf
