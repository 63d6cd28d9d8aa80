/*
 * Paints the top bar's background as a diagonal gradient, then calls AppBarBase's background
 * painting on top of it. Each bar copies the file-level default colours at construction, so
 * setDefaultGradient affects only bars made afterwards.
 */
#include "top_bar.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmorin::toolkit {

namespace {

QColor defaultStart = QColor::fromRgba(0xFFFF5FA2);
QColor defaultEnd = QColor::fromRgba(0xFF7048E8);

} // namespace

void paintDiagonalGradient(QPainter &painter, const QRect &rect, const QColor &start, const QColor &end)
{
    // QRect::bottomRight lies one pixel inside the rectangle, so the end point is pushed one pixel
    // out. Pad spread keeps the end colours beyond the line.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight() + QPoint(1, 1));
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0.0, start);
    gradient.setColorAt(1.0, end);
    painter.fillRect(rect, gradient);
}

TopBar::TopBar(const QString &title, QWidget *parent)
    : AppBarBase(title, parent), m_start(defaultStart), m_end(defaultEnd)
{
}

void TopBar::setGradient(const QColor &start, const QColor &end)
{
    m_start = start;
    m_end = end;
    update();
}

void TopBar::setDefaultGradient(const QColor &start, const QColor &end)
{
    defaultStart = start;
    defaultEnd = end;
}

void TopBar::paintBackground(QPainter &painter, const QRect &rect)
{
    paintDiagonalGradient(painter, rect, m_start, m_end);
    // The base class paints after the gradient, so anything it draws lies over it.
    AppBarBase::paintBackground(painter, rect);
}

} // namespace velmorin::toolkit
