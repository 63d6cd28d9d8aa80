#pragma once

#include "tap_target.h"

#include <QColor>

class QVBoxLayout;

namespace velmorin::toolkit {

// A Material card: a rounded container (radius 12, the theme's surfaceContainerLow, a soft shadow at
// elevation 1) with an outer margin of 4 on every side, as the toolkit's cards have. Children go into
// contentLayout(). A tappable card shows hover and press layers clipped to its rounded shape.
class VELMORIN_TOOLKIT_EXPORT Card : public TapTarget
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    // Puts widget as the card's only content (the card owns it).
    void setContent(QWidget *widget);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // Invalid colour: the theme's surfaceContainerLow.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const;
    // A border of that colour and width (0: none).
    void setBorder(const QColor &color, qreal width = 1.0);
    QColor borderColor() const { return m_borderColor; }
    qreal borderWidth() const { return m_borderWidth; }
    // 0: flat.
    void setElevation(qreal elevation);
    qreal elevation() const { return m_elevation; }
    // Space outside the shape, 4 by default.
    void setMargin(int margin);
    int margin() const { return m_margin; }
    // Inner padding between the shape and the content, 0 by default.
    void setPadding(int padding);

    // The rounded shape in widget coordinates.
    QRectF shapeRect() const;
    QPainterPath focusShape() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMargins();

    QVBoxLayout *m_layout;
    qreal m_radius = 12;
    QColor m_background;
    QColor m_borderColor;
    qreal m_borderWidth = 0;
    qreal m_elevation = 1;
    int m_margin = 4;
    int m_padding = 0;
};

} // namespace velmorin::toolkit
