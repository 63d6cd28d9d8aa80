/*
 * Measures and lays out text for a standard font. encode turns a QString into single-byte codes,
 * width adds up table advances scaled by the size, and wrap splits encoded text into lines that
 * fit a width, so wrap and width expect encode's output. ascent and lineHeight come from the font
 * box. The metrics read Helvetica's table whatever family or style was stored.
 */
#include "platform/pdf/pdf_font.h"

#include <array>

namespace velmorin::pdf {

namespace {

// Helvetica's advance widths (1/1000 em) for the WinAnsi codes of Latin-1 (0x20-0x7E, 0xA0-0xFF).
constexpr std::array<short, 256> helveticaWidths = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    278,  278,  355,  556,  556,  889,  667,  191,  333,  333,  389,  584,  278,  333,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  278,  278,  584,  584,  584,  556,
    1015, 667,  667,  722,  722,  667,  611,  778,  722,  278,  500,  667,  556,  833,  722,  778,
    667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  278,  278,  278,  469,  556,
    333,  556,  556,  500,  556,  556,  278,  556,  556,  222,  222,  500,  222,  833,  556,  556,
    556,  556,  333,  500,  278,  556,  500,  722,  500,  500,  500,  334,  260,  334,  584,  0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    278,  333,  556,  556,  556,  556,  260,  556,  333,  737,  370,  556,  584,  333,  737,  333,
    400,  584,  333,  333,  333,  556,  537,  278,  333,  333,  365,  556,  834,  834,  834,  611,
    667,  667,  667,  667,  667,  667,  1000, 722,  667,  667,  667,  667,  278,  278,  278,  278,
    722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
    556,  556,  556,  556,  556,  556,  889,  500,  556,  556,  556,  556,  278,  278,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  584,  611,  556,  556,  556,  556,  500,  556,  500,
};

// The font box of Helvetica (FontBBox top and bottom), which sets the height of a line.
constexpr double boxTop = 931;
// The bottom is negative, so top minus bottom adds the parts above and below the baseline.
constexpr double boxBottom = -225;

} // namespace

PdfStandardFont::PdfStandardFont(Family family, double size, Style style)
    : m_family(family)
    , m_style(style)
    , m_size(size)
{
}

double PdfStandardFont::ascent() const
{
    // At size 10: 931 / 1000 * 10 = 9.31 points above the baseline.
    return boxTop / 1000 * m_size;
}

double PdfStandardFont::lineHeight() const
{
    // At size 10: (931 + 225) / 1000 * 10 = 11.56 points per line.
    return (boxTop - boxBottom) / 1000 * m_size;
}

QByteArray PdfStandardFont::encode(const QString &text)
{
    QByteArray out;
    // At most one byte per UTF-16 unit; dropped characters make the result shorter.
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Newlines are kept so that wrap can split paragraphs on them. Each half of a surrogate
        // pair falls outside both ranges and is dropped.
        if (u == u'\n')
            out.append('\n');
        else if (u == u'\t')
            out.append(' ');
        else if ((u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF))
            out.append(static_cast<char>(u));
        // Everything else has no glyph in the single-byte encoding (or would show another one).
    }
    return out;
}

double PdfStandardFont::width(const QByteArray &line) const
{
    double units = 0;
    for (const char c : line)
        units += helveticaWidths[static_cast<unsigned char>(c)];
    return units / 1000 * m_size;
}

QList<QByteArray> PdfStandardFont::wrap(const QByteArray &encoded, double width) const
{
    QList<QByteArray> lines;
    // "a\n\nb" splits into three paragraphs; the empty middle one still yields an empty line, as
    // does a trailing newline.
    const QList<QByteArray> paragraphs = encoded.split('\n');
    for (const QByteArray &paragraph : paragraphs) {
        if (width <= 0) {
            lines.append(paragraph);
            continue;
        }
        QByteArray line;
        qsizetype i = 0;
        const qsizetype n = paragraph.size();
        // Each pass takes a run of spaces and then the word after it, so a paragraph's leading
        // spaces go in front of its first word.
        while (i < n) {
            const qsizetype spaceStart = i;
            while (i < n && paragraph[i] == ' ')
                ++i;
            const QByteArray spaces = paragraph.mid(spaceStart, i - spaceStart);
            const qsizetype wordStart = i;
            while (i < n && paragraph[i] != ' ')
                ++i;
            const QByteArray word = paragraph.mid(wordStart, i - wordStart);
            if (word.isEmpty()) { // trailing spaces
                if (this->width(line + spaces) <= width)
                    line += spaces;
                break;
            }
            const QByteArray candidate = line + spaces + word;
            // A word always goes onto an empty line, even when it is too wide. When a word starts
            // a new line, the spaces before it are dropped.
            if (line.isEmpty() || this->width(candidate) <= width) {
                line = candidate;
            } else {
                lines.append(line);
                line = word;
            }
            // A word wider than the whole line is broken between letters.
            while (this->width(line) > width && line.size() > 1) {
                // fit starts at 1, so each pass moves at least one letter even when that letter
                // alone is wider than the line. For example, if 4 of "abcdef" fit, "abcd" becomes
                // a line and "ef" stays open for the next words.
                qsizetype fit = 1;
                double w = helveticaWidths[static_cast<unsigned char>(line[0])] / 1000.0 * m_size;
                while (fit < line.size()) {
                    const double next = w + helveticaWidths[static_cast<unsigned char>(line[fit])] / 1000.0 * m_size;
                    if (next > width)
                        break;
                    w = next;
                    ++fit;
                }
                // The per-letter sum found that everything fits, so stop here instead of looping.
                if (fit == line.size())
                    break;
                lines.append(line.left(fit));
                line = line.mid(fit);
            }
        }
        // The last line of each paragraph is appended even when empty, which keeps blank
        // paragraphs as blank lines.
        lines.append(line);
    }
    return lines;
}

} // namespace velmorin::pdf
