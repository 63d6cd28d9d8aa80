#pragma once

#include "toolkit_export.h"

#include <QColor>
#include <QWidget>

namespace velmorin::toolkit {

// Where window-wide layers (dialogs, snack bars) go for a widget: the App that holds it, else its
// top-level window; for no widget, the active window (or null).
VELMORIN_TOOLKIT_EXPORT QWidget *overlayHostFor(const QWidget *widget);

// A layer that covers its host entirely (following its size), above the host's children that existed
// when it was made. Painted with a colour (transparent by default); a press on the layer itself, not on a
// child, emits tappedOutside().
class VELMORIN_TOOLKIT_EXPORT OverlayLayer : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *host, const QColor &color = Qt::transparent);

    void setColor(const QColor &color);

signals:
    void tappedOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor m_color;
};

} // namespace velmorin::toolkit
