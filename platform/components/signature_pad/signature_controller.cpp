/*
 * Keeps a signature as a list of point lists, edited through beginStroke, extendStroke and
 * endStroke. m_open marks whether the last stroke still accepts points. Every mutation except
 * endStroke emits changed. One paint routine serves both the on-screen pad (paintStrokes) and the
 * export; render also crops the drawing to its bounding box. exportPng captures the strokes and
 * pen settings into a Snapshot on the calling thread, so the worker encodes that snapshot while
 * the UI keeps editing.
 */
#include "signature_controller.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace velmorin::components {

// Holds by value everything render needs, so the worker thread reads no member of the controller.
struct SignatureController::Snapshot
{
    QList<Stroke> strokes;
    QColor pen;
    qreal width = 3.0;
    QColor background;
};

namespace {

void paint(QPainter &painter, const QList<SignatureController::Stroke> &strokes, const QColor &color, qreal width)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Flat caps end each line exactly at its end points; that is why single points need the dot
    // below.
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const SignatureController::Stroke &stroke : strokes) {
        if (stroke.isEmpty())
            continue;
        // The radius is width / 2, so a width of 3 gives a dot 3 pixels across.
        if (stroke.size() == 1) {
            // A tap: flat ends would leave nothing, so it is a dot of the stroke's width.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(stroke.first(), width / 2, width / 2);
            continue;
        }
        // The path joins the points in recorded order and is stroked with no brush, so a closed
        // loop is not filled.
        QPainterPath path(stroke.first());
        for (qsizetype i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke[i]);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

QImage render(const QList<SignatureController::Stroke> &strokes, const QColor &color, qreal width,
              const QColor &background)
{
    // The bounding box covers every point of every stroke; any records whether the first point has
    // been seen yet.
    qreal minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const SignatureController::Stroke &stroke : strokes) {
        for (const QPointF &p : stroke) {
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
                continue;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    if (!any)
        return {};
    // For points from (10,20) to (110,60) at width 3: w = int(100 + 6) = 106 and h = int(40 + 6) =
    // 46.
    const int w = static_cast<int>(maxX - minX + 2 * width);
    const int h = static_cast<int>(maxY - minY + 2 * width);
    // A single point with zero width, for example, gives a size of 0, and so a null image.
    if (w <= 0 || h <= 0)
        return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Set to 1 so that each image pixel is one logical pixel.
    image.setDevicePixelRatio(1.0);
    image.fill(background);
    QPainter painter(&image);
    // This moves the box's corner to (width, width): with the numbers above, (10,20) is drawn at
    // (3,3).
    painter.translate(width - minX, width - minY);
    paint(painter, strokes, color, width);
    painter.end();
    return image;
}

} // namespace

SignatureController::SignatureController(QObject *parent)
    : QObject(parent)
{
}

void SignatureController::setPenColor(const QColor &color)
{
    m_penColor = color;
    emit changed();
}

void SignatureController::setStrokeWidth(qreal width)
{
    m_strokeWidth = width;
    emit changed();
}

void SignatureController::setExportBackgroundColor(const QColor &color)
{
    m_exportBackground = color;
    emit changed();
}

void SignatureController::setDrawingEnabled(bool enabled)
{
    // Disabling also closes an open stroke, so extendStroke is ignored until the next beginStroke;
    // enabling does not reopen it.
    m_drawingEnabled = enabled;
    if (!enabled)
        m_open = false;
    emit changed();
}

bool SignatureController::isEmpty() const
{
    // A list holding only empty strokes still counts as empty.
    return std::none_of(m_strokes.cbegin(), m_strokes.cend(), [](const Stroke &s) { return !s.isEmpty(); });
}

void SignatureController::clear()
{
    m_strokes.clear();
    m_open = false;
    emit changed();
}

void SignatureController::beginStroke(QPointF point)
{
    if (!m_drawingEnabled)
        return;
    // Each call adds a new stroke, even while the previous one is still open.
    m_strokes.append(Stroke{point});
    m_open = true;
    emit changed();
}

void SignatureController::extendStroke(QPointF point)
{
    if (!m_open || m_strokes.isEmpty())
        return;
    Stroke &stroke = m_strokes.last();
    // A repeated point is dropped, with no changed signal, so a pointer reporting the same spot
    // twice adds nothing.
    if (!stroke.isEmpty() && stroke.last() == point)
        return;
    stroke.append(point);
    emit changed();
}

void SignatureController::endStroke()
{
    // No changed signal is emitted, since no point changes.
    m_open = false;
}

SignatureController::Snapshot SignatureController::snapshot() const
{
    return Snapshot{m_strokes, m_penColor, m_strokeWidth, m_exportBackground};
}

QImage SignatureController::toImage() const
{
    return render(m_strokes, m_penColor, m_strokeWidth, m_exportBackground);
}

QFuture<QByteArray> SignatureController::exportPng() const
{
    // The snapshot is taken in the capture, on the calling thread, before the worker starts.
    return QtConcurrent::run([s = snapshot()] {
        const QImage image = render(s.strokes, s.pen, s.width, s.background);
        if (image.isNull())
            return QByteArray();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return QByteArray();
        return bytes;
    });
}

void SignatureController::paintStrokes(QPainter &painter) const
{
    // Draws in stored coordinates, unlike render, which shifts them to its cropped image.
    paint(painter, m_strokes, m_penColor, m_strokeWidth);
}

} // namespace velmorin::components
