/*
 * A press records the grab point. Once a move passes the platform drag distance, beginDrag renders
 * the content into a pixmap, puts a DragCopy of it in the overlay host and hides the content; each
 * later move places the copy. Release reads the copy's global top-left before endDrag deletes it
 * and shows the content again. m_copy is a QPointer, so deleting the copy nulls it and makes
 * isDragging() false.
 */
#include "draggable_item.h"

#include "overlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace velmorin::toolkit {

namespace {

// The copy under the pointer: a picture of the item taken as the drag began. It lets every press
// through, so the pointer keeps talking to the item that grabbed it.
class DragCopy : public QWidget
{
public:
    DragCopy(const QPixmap &picture, QWidget *host) : QWidget(host), m_picture(picture)
    {
        setObjectName(QStringLiteral("dragCopy"));
        // Transparent to the mouse, so the copy never takes the grab away from the item.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(picture.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

DraggableItem::DraggableItem(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    content->setParent(this);
    // Presses on the content come to the item.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->move(0, 0);
    content->resize(content->sizeHint());
    setCursor(Qt::OpenHandCursor);
    resize(sizeHint());
}

DraggableItem::~DraggableItem()
{
    // Deletes a copy still alive, since the copy belongs to the host rather than to the item.
    delete m_copy.data();
}

QSize DraggableItem::sizeHint() const
{
    return m_content->sizeHint();
}

bool DraggableItem::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // When the content's layout changes, both the content and the item follow its new size
        // hint.
        m_content->resize(m_content->sizeHint());
        resize(sizeHint());
    }
    return QWidget::event(event);
}

void DraggableItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressLocal = event->position();
    m_pressGlobal = event->globalPosition();
    event->accept();
}

void DraggableItem::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    if (!m_copy) {
        // Below the threshold nothing happens. If beginDrag finds no host, m_copy stays null and
        // each later move tries again.
        if ((event->globalPosition() - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return;
        beginDrag();
    }
    moveCopy(event->globalPosition());
    event->accept();
}

void DraggableItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    if (!m_copy)
        return;
    moveCopy(event->globalPosition());
    // Read before endDrag, which deletes the copy.
    const QPointF topLeft = m_copy->mapToGlobal(QPointF(0, 0));
    endDrag();
    emit dropped(topLeft);
}

void DraggableItem::hideEvent(QHideEvent *event)
{
    m_pressed = false;
    // Ends any drag in progress without emitting dropped().
    endDrag();
    QWidget::hideEvent(event);
}

void DraggableItem::beginDrag()
{
    QWidget *host = overlayHostFor(this);
    if (!host)
        return;
    // The content alone on a clear ground, so a translucent item keeps its look over what lies
    // beneath the copy.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels with the ratio set, so the copy stays sharp: 100x40 content at ratio
    // 2 gives 200x80 pixels.
    QPixmap picture(m_content->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    m_content->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    m_copy = new DragCopy(picture, host);
    m_copy->raise();
    m_copy->show();
    m_content->hide();
    emit dragStarted();
}

void DraggableItem::moveCopy(QPointF globalPointer)
{
    if (!m_copy)
        return;
    QWidget *host = m_copy->parentWidget();
    // Subtracting the grab offset keeps the grabbed point under the pointer: grabbed at (10,5)
    // with the pointer at host (200,100), the copy goes to (190,95).
    m_copy->move((host->mapFromGlobal(globalPointer) - m_pressLocal).toPoint());
}

void DraggableItem::endDrag()
{
    if (!m_copy)
        return;
    delete m_copy.data();
    m_content->show();
}

} // namespace velmorin::toolkit
