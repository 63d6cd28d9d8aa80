#pragma once

#include "toolkit_export.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>

namespace velmorin::toolkit {

// A tile that is a button as a whole: a white card with rounded corners of radius 16 and a 1 px
// border, laid over with the tint colour while the mouse is over it (6 %) or it is pressed (12 %),
// clipped to the rounded corners. Its content goes into a layout of the subclass; children that should
// not take the tap ignore the mouse (Qt::WA_TransparentForMouseEvents).
class VELMORIN_TOOLKIT_EXPORT TileButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr qreal radius = 16;
    static constexpr qreal hoverOpacity = 0.06;
    static constexpr qreal pressOpacity = 0.12;

    TileButton(const QColor &tint, const QColor &border, QWidget *parent = nullptr);

    // The rounded card in the tile's own coordinates, half a pixel inside so the border stays sharp.
    QPainterPath tileShape() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_tint;
    QColor m_border;
};

} // namespace velmorin::toolkit
