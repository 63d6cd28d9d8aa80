#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace velmorin::components {

class SignatureController;

// The drawing area of a signature: draws the controller's strokes over its background colour and
// adds to them with the mouse, a pen (tablet) or a touch. Points outside the pad are not recorded.
// The pad does not own the controller; the controller outlives it or the pad stops showing strokes.
class SignaturePad : public QWidget
{
    Q_OBJECT
public:
    explicit SignaturePad(SignatureController *controller, QWidget *parent = nullptr);

    SignatureController *controller() const { return m_controller; }

    // Behind the strokes on screen only (never exported); transparent by default.
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    bool event(QEvent *event) override;

private:
    void press(QPointF point);
    void move(QPointF point);
    void release();

    QPointer<SignatureController> m_controller;
    QColor m_background = Qt::transparent;
    bool m_drawing = false;
};

} // namespace velmorin::components
