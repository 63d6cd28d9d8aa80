#pragma once

#include "toolkit_export.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace velmorin::toolkit {

// A Material circular progress indicator: indeterminate (a spinning arc that grows and shrinks) until
// a value is set, determinate (an arc of value × 360°) after. 36 × 36 by default, stroke width 4.
class VELMORIN_TOOLKIT_EXPORT CircularProgress : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgress(QWidget *parent = nullptr);
    CircularProgress(int size, qreal strokeWidth, QWidget *parent = nullptr);
    ~CircularProgress() override;

    // nullopt: indeterminate. Otherwise clamped to 0..1.
    std::optional<qreal> value() const { return m_value; }
    void setValue(std::optional<qreal> value);
    bool isIndeterminate() const { return !m_value.has_value(); }

    int diameter() const { return m_size; }
    void setDiameter(int size);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    // Invalid: the theme's primary.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Track behind a determinate arc; invalid: none.
    void setTrackColor(const QColor &color);

    // True while the indeterminate animation runs (it runs only while the widget is visible).
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    std::optional<qreal> m_value;
    int m_size = 36;
    qreal m_strokeWidth = 4;
    QColor m_color;
    QColor m_trackColor;
    QVariantAnimation *m_animation;
};

} // namespace velmorin::toolkit
