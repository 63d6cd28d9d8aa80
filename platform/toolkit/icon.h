#pragma once

#include "toolkit_export.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

namespace velmorin::toolkit {

// A QIcon drawing the Material Icons glyph of that name at any size; the disabled mode dims it.
// An invalid color means the palette's text colour of the widget that paints it is not known, so the
// theme's onSurfaceVariant is used.
VELMORIN_TOOLKIT_EXPORT QIcon icon(const QString &materialName, int size = 24, const QColor &color = {});

// A widget showing one Material icon by its name, size × size logical pixels.
class VELMORIN_TOOLKIT_EXPORT Icon : public QWidget
{
    Q_OBJECT
public:
    explicit Icon(const QString &materialName, int size = 24, const QColor &color = {}, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &materialName);
    int iconSize() const { return m_size; }
    void setIconSize(int size);
    // Invalid: the theme's onSurfaceVariant.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    QColor m_color;
};

} // namespace velmorin::toolkit
