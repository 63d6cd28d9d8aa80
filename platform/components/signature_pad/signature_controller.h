#pragma once

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>

namespace velmorin::components {

// The strokes of a signature pad and how they are drawn and exported. Points are in the pad's logical
// pixels. Drawn with a pen of penColor and strokeWidth, flat line ends and mitred joins; a stroke of
// a single point is a round dot of that diameter. Use from the UI thread; the export works on a copy.
class SignatureController : public QObject
{
    Q_OBJECT
public:
    using Stroke = QList<QPointF>;

    explicit SignatureController(QObject *parent = nullptr);

    QColor penColor() const { return m_penColor; }
    void setPenColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    // Behind the strokes in the exported image; transparent by default.
    QColor exportBackgroundColor() const { return m_exportBackground; }
    void setExportBackgroundColor(const QColor &color);
    // While off, the pad takes no input.
    bool isDrawingEnabled() const { return m_drawingEnabled; }
    void setDrawingEnabled(bool enabled);

    // True when no point has been drawn.
    bool isEmpty() const;
    // Removes every point.
    void clear();

    const QList<Stroke> &strokes() const { return m_strokes; }
    // Drawing: a new stroke at the point, further points of the open stroke, the end of it.
    void beginStroke(QPointF point);
    void extendStroke(QPointF point);
    void endStroke();
    bool isStrokeOpen() const { return m_open; }

    // The drawing as an image of the points' bounding box plus strokeWidth on every side, one image
    // pixel per logical pixel whatever the screen's device pixel ratio: its size is the truncated
    // (max x - min x + 2 x strokeWidth) by (max y - min y + 2 x strokeWidth). Null when empty.
    QImage toImage() const;
    // The same image encoded as PNG, made on a worker thread from the drawing as it is at the call;
    // empty bytes when there is nothing to export or the encoding gives nothing.
    QFuture<QByteArray> exportPng() const;

    // Paints the strokes with this controller's pen (coordinates as stored) on painter.
    void paintStrokes(QPainter &painter) const;

signals:
    // After every change of the points or the drawing settings.
    void changed();

private:
    struct Snapshot;
    Snapshot snapshot() const;

    QList<Stroke> m_strokes;
    bool m_open = false;
    QColor m_penColor = Qt::black;
    qreal m_strokeWidth = 3.0;
    QColor m_exportBackground = Qt::transparent;
    bool m_drawingEnabled = true;
};

} // namespace velmorin::components
