/*
 * Paints Material Icons glyphs by name, both as a QIcon through a private QIconEngine and as a
 * widget. Both paths use the given colour, or the current theme's onSurfaceVariant when it is
 * invalid. They dim that colour to 0.38 opacity when disabled and leave the drawing to
 * paintMaterialIcon. The engine makes pixmaps by painting into a transparent buffer at the
 * requested scale.
 */
#include "icon.h"

#include "material_icons.h"
#include "theme.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace velmorin::toolkit {

namespace {

class MaterialIconEngine : public QIconEngine
{
public:
    MaterialIconEngine(QString name, int size, QColor color)
        : m_name(std::move(name)), m_size(size), m_color(std::move(color))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color.isValid() ? m_color : rgba(Theme::current().colorScheme.onSurfaceVariant);
        if (mode == QIcon::Disabled)
            color = withOpacity(color, 0.38);
        paintMaterialIcon(painter, rect, m_name, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Delegates with scale 1, so both pixmap paths share one rendering.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The buffer holds device pixels but painting uses logical ones: size 24 at scale 2 gives
        // a 48 × 48 buffer that paint() fills through a 24 × 24 rectangle.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Glyphs are square, so the engine reports the largest square inside the requested size.
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QIconEngine *clone() const override { return new MaterialIconEngine(m_name, m_size, m_color); }
    QString key() const override { return QStringLiteral("velmorin.material"); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
    int m_size;
    QColor m_color;
};

} // namespace

QIcon icon(const QString &materialName, int size, const QColor &color)
{
    return QIcon(new MaterialIconEngine(materialName, size, color));
}

Icon::Icon(const QString &materialName, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_name(materialName), m_size(size), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Icon::setName(const QString &materialName)
{
    if (m_name == materialName)
        return;
    m_name = materialName;
    update();
}

void Icon::setIconSize(int size)
{
    if (m_size == size)
        return;
    m_size = size;
    // The size hint depends on m_size, so layouts are told before the repaint.
    updateGeometry();
    update();
}

void Icon::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize Icon::sizeHint() const
{
    return {m_size, m_size};
}

void Icon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = m_color.isValid() ? m_color : rgba(Theme::current().colorScheme.onSurfaceVariant);
    if (!isEnabled())
        color = withOpacity(color, 0.38);
    // The glyph is drawn no larger than the icon size and centred: a 40 × 30 widget with size 24
    // draws at (8, 3).
    const int side = qMin(m_size, qMin(width(), height()));
    const QRect square(QPoint((width() - side) / 2, (height() - side) / 2), QSize(side, side));
    paintMaterialIcon(&painter, square, m_name, color);
}

} // namespace velmorin::toolkit
