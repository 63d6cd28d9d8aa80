#pragma once

#include "toolkit_export.h"

#include <QAbstractButton>
#include <QColor>

namespace velmorin::toolkit {

// A round 40 × 40 button showing one Material icon (24 by default), with a tooltip.
class VELMORIN_TOOLKIT_EXPORT IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit IconButton(const QString &iconName, const QString &tooltip = {}, QWidget *parent = nullptr);

    const QString &iconName() const { return m_iconName; }
    void setIconName(const QString &iconName);
    // Invalid: the theme's onSurfaceVariant (or the enclosing top bar's foreground).
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int glyphSize() const { return m_glyphSize; }
    void setGlyphSize(int size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_iconName;
    QColor m_color;
    int m_glyphSize = 24;
};

} // namespace velmorin::toolkit
