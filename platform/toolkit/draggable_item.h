#pragma once

#include "toolkit_export.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace velmorin::toolkit {

// An item of an overlay (a label on a canvas, say) that the user drags with the pointer. It shows
// one content widget, which it owns, at the content's size hint. A press on it followed by a
// movement of at least the platform's drag distance starts a drag: the item's own place turns empty
// (the item keeps its geometry but paints nothing) and a copy of the same look, in the window's
// overlay host above every page, follows the pointer with the offset at which the item was grabbed.
// Releasing the pointer anywhere ends the drag and emits dropped() with the copy's top-left corner;
// nothing accepts or refuses the drop, and the item itself does not move: its owner places it.
// Built on press, move and release events (not on a drag-and-drop session), so synthetic mouse
// events drive it. A drag cut off (the item hidden while dragging) ends without dropped().
class VELMORIN_TOOLKIT_EXPORT DraggableItem : public QWidget
{
    Q_OBJECT
public:
    explicit DraggableItem(QWidget *content, QWidget *parent = nullptr);
    ~DraggableItem() override;

    QWidget *content() const { return m_content; }
    bool isDragging() const { return m_copy != nullptr; }
    // The copy that follows the pointer while dragging, else null.
    QWidget *dragCopy() const { return m_copy; }

    QSize sizeHint() const override;

signals:
    void dragStarted();
    // The copy's top-left corner in global coordinates when the pointer was released; map it into
    // the widget the item is placed on with QWidget::mapFromGlobal.
    void dropped(QPointF globalTopLeft);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void beginDrag();
    void moveCopy(QPointF globalPointer);
    void endDrag();

    QWidget *m_content;
    QPointer<QWidget> m_copy;
    bool m_pressed = false;
    QPointF m_pressLocal;  // where the item was grabbed, in its own coordinates
    QPointF m_pressGlobal;
};

} // namespace velmorin::toolkit
