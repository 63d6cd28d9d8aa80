#pragma once

#include "toolkit_export.h"

#include <QWidget>

namespace velmorin::toolkit {

// A Material continuous slider over a range of doubles (e.g. 0.2 to 0.6): a track with the part up to
// the value in primary and a round handle. Press or drag anywhere on it to set the value; arrows move
// by a hundredth of the range, Page Up/Down by a tenth. With divisions > 0 the value snaps to
// that many equal steps.
class VELMORIN_TOOLKIT_EXPORT Slider : public QWidget
{
    Q_OBJECT
public:
    explicit Slider(double minimum = 0.0, double maximum = 1.0, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Clamped to the range (and snapped with divisions).
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double minimum, double maximum);
    int divisions() const { return m_divisions; }
    void setDivisions(int divisions);

    // The handle's centre for a value, in widget coordinates (for tests and tooltips).
    QPointF handlePosition(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The value changed (by the user or the program).
    void valueChanged(double value);
    // The user let go of the handle.
    void changeEnded(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double valueAt(qreal x) const;
    double normalised(double value) const;
    QRectF trackRect() const;

    double m_minimum;
    double m_maximum;
    double m_value;
    int m_divisions = 0;
    bool m_dragging = false;
};

} // namespace velmorin::toolkit
