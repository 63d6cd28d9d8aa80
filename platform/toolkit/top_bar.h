#pragma once

#include "app_bar_base.h"

namespace velmorin::toolkit {

// The standard top bar of a page. It keeps the theme's top-bar settings (white title and controls),
// and, because the theme's bar background is transparent, paints a background of its own: a diagonal
// gradient (by default the brand's 0xFFFF5FA2 to 0xFF7048E8), on which white stays legible.
class VELMORIN_TOOLKIT_EXPORT TopBar : public AppBarBase
{
    Q_OBJECT
public:
    explicit TopBar(const QString &title = {}, QWidget *parent = nullptr);

    QColor gradientStart() const { return m_start; }
    QColor gradientEnd() const { return m_end; }
    void setGradient(const QColor &start, const QColor &end);

    // The gradient of bars made from now on.
    static void setDefaultGradient(const QColor &start, const QColor &end);

protected:
    void paintBackground(QPainter &painter, const QRect &rect) override;

private:
    QColor m_start;
    QColor m_end;
};

// Fills rect with a linear gradient from its top-left to its bottom-right corner, clamped beyond the ends.
VELMORIN_TOOLKIT_EXPORT void paintDiagonalGradient(QPainter &painter, const QRect &rect, const QColor &start,
                                                   const QColor &end);

} // namespace velmorin::toolkit
